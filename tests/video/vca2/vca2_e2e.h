#pragma once
// Shared checks of this folder's end-to-end tests.

#include "tests/support/web_e2e.h"

// The JSON error answer, whose text is not JSON itself.
inline void expect_json_error(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, R"({status:"CGI ERROR"})");
}

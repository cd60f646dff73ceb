#pragma once
// Helpers of the camera-side settings' end-to-end tests.

#include <cstring>
#include <string>

#include "tests/support/web_e2e.h"
#include "webcgi/camera/params/cam_param_handlers.h"

class CamParam : public WebE2E {
protected:
    // Answers only the next request of code (a later answer of the same code replaces it).
    void answer(int code, const std::string &payload)
    {
        fc_rule r = fc_answer(code, payload);
        r.nth = static_cast<int32_t>(requests(code).size()) + 1;
        rule(r);
    }
};

// The JSON error answer, which is not JSON that parses.
inline void expect_json_error(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
}

// The int at byte off of a request's payload.
inline int32_t int_at(const fc_request &r, size_t off)
{
    int32_t v = 0;
    EXPECT_LE(off + 4, r.payload.size());
    if (off + 4 <= r.payload.size())
        std::memcpy(&v, r.payload.data() + off, 4);
    return v;
}

// The NUL-terminated text at byte off (bounded by n).
inline std::string text_at(const fc_request &r, size_t off, size_t n)
{
    if (off + n > r.payload.size())
        return "<short>";
    const char *p = r.payload.data() + off;
    return std::string(p, strnlen(p, n));
}

// bytes_of(record): the shared fixture's record builder (tests/support/web_e2e.h).

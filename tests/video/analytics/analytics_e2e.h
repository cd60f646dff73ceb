#pragma once
// Shared pieces of the analytics end-to-end tests.

#include <cstring>
#include <string>

#include "tests/support/web_e2e.h"

class AnalyticsE2E : public WebE2E {
protected:
    // Answers request code with the one 32-bit word.
    void answer_word(int code, int32_t word) { answer(code, bytes(word)); }

    // Answers request code with payload when its first word is the channel.
    void answer_channel(int code, int32_t chn, const std::string &payload)
    {
        fc_rule r = fc_answer(code, payload);
        r.match = bytes(chn);
        rule(r);
    }

    template <class T>
    static std::string bytes(const T &rec)
    {
        return std::string(reinterpret_cast<const char *>(&rec), sizeof rec);
    }
};

// The JSON error answer, whose key is not quoted.
inline void expect_json_error(const CgiAnswer &a)
{
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, R"({status:"CGI ERROR"})");
}

// The answer of an error kind: 0 text, 1 JSON, -1 none.
inline void expect_error(const CgiAnswer &a, int kind)
{
    if (kind == 0)
        expect_text(a, "CGI ERROR");
    else if (kind == 1)
        expect_json_error(a);
    else
        expect_silent(a);
}

#pragma once
// The playback module's end-to-end tests run on the shared fixture.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/web_e2e.h"
#include "webcgi/frontend/answer.h"
#include "tests/playback/records.h"

class PlaybackE2E : public WebE2E {
protected:
    // Answers request code under answer_code (code + 5000 unless given).
    void answer_as(int code, int answer_code, const std::string &payload)
    {
        fc_rule r = fc_answer(code, payload);
        r.replies[0].code = answer_code;
        r.replies[0].code_set = 1;
        rule(r);
    }
    // The codes of the requests that arrived, in order.
    std::vector<int> codes()
    {
        std::vector<int> out;
        for (const fc_request &r : requests())
            out.push_back(r.code);
        return out;
    }
};

inline const std::string kJsonErrorBody = "{status:\"CGI ERROR\"}";

inline void expect_json_error(const CgiAnswer &a)
{
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, kJsonErrorBody);
}

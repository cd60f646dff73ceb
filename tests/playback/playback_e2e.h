#pragma once
// The playback module's end-to-end tests run on the shared fixture.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/session.h"
#include "webcgi/frontend/webres.h"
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
    // Logs in as an operator who may play back and view the channels the texts mark, with
    // the rights given.
    void become_operator(const char *playback, const char *liveview, std::initializer_list<web_right> rights)
    {
        user_info u;
        std::memset(&u, 0, sizeof u);
        u.id = 4;
        u.enable = 1;
        u.type = 1;
        qv_copy_text(u.name, "op");
        qv_copy_text(u.remoteplayback, playback);
        qv_copy_text(u.remoteliveview, liveview);
        for (web_right r : rights)
            u.remote_rights[static_cast<int>(r)] = 1;
        ASSERT_EQ(write_user(qvpath::kDatabase, &u), 0);
        char id[CGI_SESSION_ID_LEN + 1];
        ASSERT_EQ(cgi_session_create(root->path(qvpath::kSessionStore).c_str(), "op", 4, 1, 0, id), 0);
        sid = id;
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

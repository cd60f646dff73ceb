#pragma once
// End-to-end runs of the system module: requests with any user's cookie, seeded user rows,
// and the runtime stores aged as if time had passed.

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/json.h"

constexpr const char kAdminMd5[] = "21232f297a57a5a743894a0e4a801fc3";
constexpr const char kUserMd5[] = "0123456789abcdef0123456789abcdef";

class SystemE2E : public WebE2E {
protected:
    void SetUp() override;

    struct Call {
        std::string method = "GET";
        std::string path;
        std::string data;    // query of a GET, body of a POST
        std::string cookie;  // none when empty
        std::string host = "127.0.0.1:8080";
        std::string addr = "192.0.2.7";
        std::vector<std::pair<std::string, std::string>> env;
    };
    CgiAnswer send(const Call &c);
    // A POST of body with the session sid (none when empty).
    CgiAnswer post_as(const std::string &sid, const std::string &path, const std::string &body);
    CgiAnswer get_as(const std::string &sid, const std::string &path, const std::string &query = "");

    // Stores an enabled user row; remote lists the indexes of its non-zero remote rights.
    user_info seed_user(int id, const std::string &name, int type, const std::vector<int> &remote = {},
                        const char *md5 = kUserMd5);
    user_info user(int id);
    // Logs in and returns the session id of the cookie ("" when none came).
    std::string login(const std::string &name, const std::string &md5, CgiAnswer *answer = nullptr,
                      const std::string &addr = "192.0.2.7");
    // Moves every time in the session store and the login guard store seconds back.
    void age_stores(int64_t seconds);
};

// The value of the cookie name in the answer's Set-Cookie headers ("" when none sets it).
std::string cookie_of(const CgiAnswer &a, const std::string &name);
// Every Set-Cookie line of the answer, in order.
std::vector<std::string> set_cookie_lines(const CgiAnswer &a);

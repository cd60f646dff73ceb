// Login, logout and the mail-link login end to end.

#include <sys/stat.h>

#include <cstring>

#include "tests/support/text_like.h"
#include "tests/system/system_e2e.h"
#include "webcgi/system/system_records.h"

namespace {

using Login = SystemE2E;

// The value -99 marks a body that is not JSON. No test here expects it, so a plain text answer
// fails the comparison instead of passing for a type.
int type_of(const CgiAnswer &a)
{
    JsonPtr o(json_tokener_parse(a.body.c_str()));
    return o ? qv_json_get_int(o.get(), "type") : -99;
}

TEST_F(Login, TableOfRefusals)
{
    // The third argument is the type that a successful login answers: viewer is seeded with 2 and
    // the matching row below expects 2.
    seed_user(3, "viewer", 2, {0});
    seed_user(4, "noweb", 3);
    user_info bad = seed_user(5, "baddigest", 1);
    qv_copy_text(bad.password, "");  // stored empty: an empty md5 must not match it
    ASSERT_EQ(write_user(qvpath::kDatabase, &bad), 0);
    // A negative type means a refusal, and a positive one is the type of the user who got in. The
    // loop derives everything else it checks from that sign.
    struct Case {
        const char *name, *md5;
        int type;
    } cases[] = {
        {"nobody", kUserMd5, -1},
        {"viewer", kAdminMd5, -1},
        {"viewer", "0123456789ABCDEF0123456789ABCDEF", 2},  // upper case matches
        {"viewer", "0123456789abcdef0123456789abcdef0", -1},  // longer: not a digest
        {"viewer", "0123456789abcdef0123456789abcdeg", -1},
        {"noweb", kUserMd5, -2},
        {"noweb", kAdminMd5, -1},  // -2 only for whom knows the password
        {"baddigest", "", -1},
        {"", "", -1},  // free rows hold empty names
    };
    for (const Case &c : cases) {
        CgiAnswer a;
        std::string sid = login(c.name, c.md5, &a);
        // The headers are compared whole, so a refusal that also set a cookie would fail here.
        if (c.type < 0) {
            EXPECT_EQ(a.headers, kTextHeader) << c.name;
        }
        EXPECT_EQ(type_of(a), c.type) << c.name << " " << c.md5 << ": " << a.body;
        EXPECT_EQ(sid.empty(), c.type < 0) << c.name;
        if (c.type < 0) {
            // The body holds the type and nothing more. An unknown name and a wrong digest both
            // give {"type":-1}, so the answer does not tell which names exist.
            EXPECT_EQ(a.body, "{\"type\":" + std::to_string(c.type) + "}");
        }
    }
    // Only the successful login is logged, with the row's name.
    auto log = one_request<op_log_info>(requests(), REQ_OP_LOG_ADD);
    EXPECT_EQ(log.sub_type, OP_LOG_SUB_LOGIN);
    EXPECT_EQ(log.param_type, OP_LOG_PARAM_LOGIN);
    EXPECT_STREQ(log.user, "viewer");
    // A body that is not JSON gets no answer at all, unlike wrong credentials, which get type -1.
    expect_silent(send({"POST", "/1000", "{", "", "127.0.0.1:8080", "192.0.2.7", {}}));
}

TEST_F(Login, AnswerCookieAndSession)
{
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "same_channel_exist", 2), 0);
    CgiAnswer a;
    // The digest goes in upper case here and in lower case in the HTTPS call below; both must open
    // a session.
    std::string sid = login("admin", "21232F297A57A5A743894A0E4A801FC3", &a);
    ASSERT_EQ(sid.size(), 32u);
    // Without HTTPS in the environment the cookie must not carry Secure. The exact comparison
    // checks that as well as the order of the attributes.
    EXPECT_EQ(a.headers, "Set-Cookie: sessionId=" + sid + "; Path=/; HttpOnly; SameSite=Strict\r\n" + kTextHeader);
    JsonPtr o(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(o);
    std::vector<std::string> keys;
    json_object_object_foreach(o.get(), k, v)
    {
        (void)v;
        // json-c walks an object in the order its keys were added, so this vector records the
        // order of the answer and not just its set of keys.
        keys.push_back(k);
    }
    // Order, spelling and case all count: localLiveView and localliveview are two separate keys,
    // and both must be present.
    const std::vector<std::string> want = {
        "type", "userName", "permission", "localLiveView", "localPlayback", "localRetrieve", "localSmartAnalysis",
        "localEvent", "localCamera", "localStorage", "localSettings", "localStatus", "localShutdown", "localliveview",
        "localplayback", "remotePermisson", "remoteLiveView", "remotePlayback", "remoteRetrieve", "remoteSmartAnalysis",
        "remoteEvent", "remoteCamera", "remoteStorage", "remoteSettings", "remoteStatus", "remoteShutdown",
        "remoteliveview", "remoteplayback", "sessionId", "failoverMode", "sameChannel", "hardwareVersion",
        "softwareVersion", "model"};
    EXPECT_EQ(keys, want);
    EXPECT_STREQ(qv_json_get_string(o.get(), "sessionId"), sid.c_str());
    // The database holds 2 for this parameter but the answer says 1, so the stored number is not
    // passed through as it is.
    EXPECT_EQ(qv_json_get_int(o.get(), "sameChannel"), 1);
    EXPECT_STREQ(qv_json_get_string(o.get(), "hardwareVersion"), "V1.1");
    EXPECT_STREQ(qv_json_get_string(o.get(), "softwareVersion"), "7x.7.0.9");
    EXPECT_STREQ(qv_json_get_string(o.get(), "model"), "");
    struct stat st;
    EXPECT_EQ(::stat(root->path(qvpath::kSslTmpDir).c_str(), &st), 0) << "certificate folders made";
    // The mask drops the file type bits and leaves the permissions: the owner has full access,
    // group and others have none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Over HTTPS the cookie is also Secure; every login gets its own id.
    Call c{"POST", "/1000", R"({"userName":"admin","md5":"21232f297a57a5a743894a0e4a801fc3"})", "", "127.0.0.1:8080",
           "192.0.2.7", {{"HTTPS", "on"}}};
    CgiAnswer s = send(c);
    EXPECT_NE(s.headers.find("; HttpOnly; SameSite=Strict; Secure\r\n"), std::string::npos) << s.headers;
    EXPECT_NE(cookie_of(s, "sessionId"), sid);

    // The session works and is the user's: logout ends it and clears the cookie.
    CgiAnswer out = get_as(sid, "/1014");
    // Max-Age=0 with an empty value makes the browser drop the cookie at once.
    EXPECT_EQ(out.headers, "Set-Cookie: sessionId=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict\r\n" + kTextHeader);
    EXPECT_EQ(out.body, "OK");
    // The same id is sent a second time. Being refused shows that the session itself has ended,
    // not just that the browser was told to forget the cookie.
    EXPECT_EQ(get_as(sid, "/1014").body, "Unauthorized");
    bool logged_out = false;
    // The two logins above go out under the same request code, so the logout record has to be
    // searched for by its sub type.
    for (const fc_request &r : requests(REQ_OP_LOG_ADD)) {
        op_log_info log;
        ASSERT_TRUE(payload_as(r, &log));
        if (log.sub_type == OP_LOG_SUB_LOGOUT) {
            logged_out = true;
            EXPECT_STREQ(log.user, "admin");
        }
    }
    EXPECT_TRUE(logged_out);
}

TEST_F(Login, LockoutAfterFailuresAndItsEnd)
{
    seed_user(3, "viewer", 1);
    // Each of the five failures still answers -1. The lock shows from the sixth try on, which is
    // why the next login carries the right digest and is refused all the same.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(type_of([&] { CgiAnswer a; login("viewer", kAdminMd5, &a); return a; }()), -1);
    CgiAnswer locked;
    EXPECT_EQ(login("viewer", kUserMd5, &locked), "") << "locked even with the right password";
    // The wait is matched by a pattern because its number of seconds is not fixed; header and body
    // both have to give one.
    EXPECT_TRUE(qv_like(locked.headers, "Status: 429 Too Many Requests\r\nRetry-After: +\r\n" + kTextHeader))
        << locked.headers;
    EXPECT_TRUE(qv_like(locked.body, "{\"type\":-3,\"retryAfter\":+}")) << locked.body;
    // Another address, or another name from this one, is not locked by this pair.
    EXPECT_EQ(login("viewer", kUserMd5, nullptr, "192.0.2.8").size(), 32u);
    EXPECT_EQ(login("admin", kAdminMd5).size(), 32u);
    // The stores are aged by 900 seconds instead of waiting, which is enough for the lock on this
    // pair to end.
    age_stores(15 * 60);
    EXPECT_EQ(login("viewer", kUserMd5).size(), 32u);

    // Twenty failures from one address lock every name there.
    for (int i = 0; i < 20; ++i)
        login("nobody" + std::to_string(i), kUserMd5, nullptr, "192.0.2.9");
    // Every one of the twenty names failed just once, so no pair came near five failures. The
    // refusal of admin with the right digest can therefore only come from the count kept per
    // address.
    CgiAnswer a;
    EXPECT_EQ(login("admin", kAdminMd5, &a, "192.0.2.9"), "");
    EXPECT_EQ(type_of(a), -3);

    // A success clears the pair's failures.
    for (int i = 0; i < 4; ++i)
        login("viewer", kAdminMd5);
    EXPECT_EQ(login("viewer", kUserMd5).size(), 32u);
    // With the four before it this makes eight failures, more than the five that lock. The login
    // after this loop works only if the success in between set the count back to zero.
    for (int i = 0; i < 4; ++i)
        login("viewer", kAdminMd5);
    EXPECT_EQ(login("viewer", kUserMd5).size(), 32u);
}

// --- mail link

TEST_F(Login, MailLinkOpensAShortSessionOnce)
{
    // Four zero bytes are the core's word for an accepted link; the refusal tests send 01 00 00 00
    // instead.
    answer(REQ_MAIL_LINK_LOGIN, std::string(4, '\0'));
    Call c{"GET", "/1018", "token=abc&x=1", "", "192.0.2.1:8080", "192.0.2.7", {}};
    CgiAnswer a = send(c);
    std::vector<std::string> cookies = set_cookie_lines(a);
    ASSERT_EQ(cookies.size(), 5u) << a.headers;
    // The expiry date depends on the clock, so it is matched by a wildcard while the rest of the
    // line is fixed.
    EXPECT_TRUE(qv_like(cookies[0], "Set-Cookie: userName=temp; domain=192.0.2.1; expires=*; path=/")) << cookies[0];
    EXPECT_TRUE(qv_like(cookies[1], "Set-Cookie: userType=2; domain=192.0.2.1; expires=*; path=/"));
    EXPECT_TRUE(qv_like(cookies[2], "Set-Cookie: permission=0; domain=192.0.2.1; expires=*; path=/"));
    std::string sid = cookie_of(a, "sessionId");
    ASSERT_EQ(sid.size(), 32u);
    // The session cookie is compared exactly: it lasts 600 seconds, is HttpOnly and, unlike the
    // other four, names no domain.
    EXPECT_EQ(cookies[3], "Set-Cookie: sessionId=" + sid + "; Path=/; Max-Age=600; HttpOnly; SameSite=Strict");
    EXPECT_TRUE(qv_like(cookies[4], "Set-Cookie: language=en-US; domain=192.0.2.1; expires=*; path=/"));
    EXPECT_EQ(header_value(a.headers, "Location"), "../../html/index.html");
    auto link = one_request<mail_link_request>(requests(), REQ_MAIL_LINK_LOGIN);
    // The text reaches the core whole, with the part after the ampersand, and is not split into
    // parameters first.
    EXPECT_STREQ(link.text, "token=abc&x=1");

    // The temporary user views video but manages nothing.
    EXPECT_EQ(get_as(sid, "/1014").body, "OK");
    // The very same link is sent again. The exact header comparison also shows that no cookie
    // comes with the redirect to the home page.
    a = send(c);
    EXPECT_EQ(a.headers, "Location: ../../html/home.html") << "a link works once";
    EXPECT_EQ(requests(REQ_MAIL_LINK_LOGIN).size(), 1u) << "a repeat does not reach the core";
}

TEST_F(Login, MailLinkSessionEndsAfterTenMinutes)
{
    answer(REQ_MAIL_LINK_LOGIN, std::string(4, '\0'));
    CgiAnswer a = send({"GET", "/1018", "t=1", "", "nvr", "192.0.2.7", {}});
    std::string sid = cookie_of(a, "sessionId");
    ASSERT_EQ(sid.size(), 32u);
    // Forbidden means that the session is known but lacks the right, Unauthorized that there is no
    // session. The steps below use this difference to see whether the session is still alive.
    EXPECT_EQ(get_as(sid, "/6070").body, "Forbidden");
    // Real seconds pass between the steps too: keep a margin below the end.
    age_stores(590);
    EXPECT_NE(get_as(sid, "/6070").body, "Unauthorized");
    // 590 and 10 make the full 600 seconds. The requests made in between must not have extended
    // the session.
    age_stores(10);
    EXPECT_EQ(get_as(sid, "/6070").body, "Unauthorized") << "used or not, it ends 600 s after it began";
}

TEST_F(Login, MailLinkRefusalsAndHostileHost)
{
    // The length is given because a string built from the bare literal would stop at the first
    // zero byte and hold one byte instead of four.
    std::string refused("\x01\x00\x00\x00", 4);
    fc_rule r = fc_answer(REQ_MAIL_LINK_LOGIN, refused);
    // This limits the refusal to the first such request, so the accepting answer added further
    // down serves the second one.
    r.nth = 1;
    rule(r);
    CgiAnswer a = send({"GET", "/1018", "t=bad", "", "nvr", "192.0.2.7", {}});
    EXPECT_EQ(a.headers, "Location: ../../html/home.html");
    EXPECT_TRUE(set_cookie_lines(a).empty());

    answer(REQ_MAIL_LINK_LOGIN, std::string(4, '\0'));
    // If this host were copied into Set-Cookie, its semicolon would start an attribute chosen by
    // the sender. The login must still work, with the domain left out of every cookie.
    a = send({"GET", "/1018", "t=good", "", "evil\"; domain=.x.example", "192.0.2.7", {}});
    for (const std::string &line : set_cookie_lines(a))
        EXPECT_EQ(line.find("domain"), std::string::npos) << line;
    // This also proves that the loop above had cookie lines to look at; with none it would have
    // passed without checking anything.
    EXPECT_EQ(cookie_of(a, "userName"), "temp");
    EXPECT_EQ(header_value(a.headers, "Location"), "../../html/index.html");

    // No text: no answer; no answer from the core: the text error.
    expect_silent(send({"GET", "/1018", "", "", "nvr", "192.0.2.7", {}}));
    fake_core_stop(core);
    // The new core starts without any rules, so the link request gets no reply and the text error
    // must come back.
    core = fake_core_start(root->path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    expect_text(send({"GET", "/1018", "t=late", "", "nvr", "192.0.2.7", {}}), "CGI ERROR");
}

TEST_F(Login, MailLinkLockoutPerAddress)
{
    answer(REQ_MAIL_LINK_LOGIN, std::string("\x01\x00\x00\x00", 4));
    // Each try uses a different text, because a repeated link could be turned away before the core
    // and would not show up in the count below.
    for (int i = 0; i < 10; ++i)
        send({"GET", "/1018", "t=" + std::to_string(i), "", "nvr", "192.0.2.7", {}});
    CgiAnswer a = send({"GET", "/1018", "t=x", "", "nvr", "192.0.2.7", {}});
    EXPECT_TRUE(qv_like(a.headers, "Status: 429 Too Many Requests\r\nRetry-After: +\r\n" + kTextHeader)) << a.headers;
    // The count stays at ten, so the eleventh request was stopped by the lock before it reached
    // the core.
    EXPECT_EQ(requests(REQ_MAIL_LINK_LOGIN).size(), 10u);
}

} // namespace

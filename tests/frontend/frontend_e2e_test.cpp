// The front end end to end: webcgi_echo_sim started like a web server starts it, its
// handlers answering what the front end gave them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "common/fileio.h"
#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/cgi_runner.h"
#include "tests/support/multipart_builder.h"
#include "tests/support/sim_programs.h"
#include "tests/support/test_root.h"
#include "tests/support/text_like.h"
#include "webcgi/frontend/session.h"

namespace {

const std::string kText = "Content-type: text/plain\r\n\r\n";
const std::string kUnauthorized = "Status: 401 Unauthorized\r\nContent-type: text/plain\r\n\r\nUnauthorized";
const std::string kForbidden = "Status: 403 Forbidden\r\nContent-type: text/plain\r\n\r\nForbidden";

class FrontEnd : public ::testing::Test {
protected:
    TestRoot root;
    std::string sid;

    void SetUp() override
    {
        // A session of an enabled administrator, as the access gate requires.
        ASSERT_EQ(qvdb_init_file(db().c_str()), 0);
        ASSERT_EQ(write_admin_user(db().c_str(), "admin", "21232f297a57a5a743894a0e4a801fc3"), 0);
        char id[CGI_SESSION_ID_LEN + 1];
        ASSERT_EQ(cgi_session_create(store().c_str(), "admin", 0, 0, 0, id), 0);
        sid = id;
    }
    void TearDown() override { qvdb_close_all(); }
    std::string store() const { return root.path(qvpath::kSessionStore); }
    std::string db() const { return root.path(qvpath::kDatabase); }
    // An enabled user row of type 1.
    void add_user_row(int id, const char *name)
    {
        user_info row;
        std::memset(&row, 0, sizeof row);
        row.id = id;
        row.enable = 1;
        row.type = 1;
        qv_copy_text(row.name, name);
        ASSERT_EQ(write_user(db().c_str(), &row), 0);
    }

    // A request of the logged-in user, unless the test sets its own cookie.
    CgiResult run(CgiRequest req, CgiOptions opt = {})
    {
        if (req.cookie.empty())
            req.cookie = "lang=en; sessionId=" + sid;
        if (req.cookie == "-")
            req.cookie.clear();
        opt.program = "webcgi_echo_sim";
        CgiResult r = run_cgi(root, req, opt);
        EXPECT_FALSE(r.timed_out) << req.method << " " << req.path;
        EXPECT_TRUE(r.err.empty()) << r.err;
        return r;
    }
    CgiResult get(const std::string &path, const std::string &query = "")
    {
        CgiRequest req;
        req.path = path;
        req.query = query;
        return run(req);
    }
    CgiResult post(const std::string &path, const std::string &type, const std::string &body)
    {
        CgiRequest req;
        req.method = "POST";
        req.path = path;
        req.content_type = type;
        req.body = body;
        return run(req);
    }
    CgiResult upload(const std::string &path, const std::vector<MultipartPart> &parts,
                     const std::string &query = "")
    {
        CgiRequest req;
        req.method = "POST";
        req.path = path;
        req.query = query;
        req.content_type = multipart_content_type("XyZb0und");
        req.body = multipart_body("XyZb0und", parts);
        return run(req);
    }
    std::vector<std::string> tmp_files() const { return qv_list_dir(root.path("/tmp")); }
    std::string tmp(const std::string &name) const { return root.path("/tmp/" + name); }
};

TEST_F(FrontEnd, GetPassesTheQueryWithOnlyQuotesDecoded)
{
    struct Case {
        std::string query, want;
    } cases[] = {
        {"a=%22x%22&b=c%20d", "a=\"x\"&b=c%20d"},
        {"", ""},
        {std::string(1500, 'q'), std::string(1023, 'q')},
        {"%2222%22", "\"22\""},
    };
    for (const Case &c : cases) {
        CgiResult r = get("/echo", c.query);
        EXPECT_EQ(r.out, kText + c.want) << c.query;
        EXPECT_EQ(r.exit_status, 0);
    }
}

TEST_F(FrontEnd, RequestsThatReachNoHandlerAnswerNothing)
{
    struct Case {
        const char *method, *path, *type;
    } cases[] = {
        {"POST", "/echo", "text/plain"},  {"PUT", "/echo", nullptr},      {"DELETE", "/echo", nullptr},
        {"GET", "", nullptr},             {"GET", "/9999", nullptr},      {"GET", "/echo/", nullptr},
        {"GET", "/echo?", nullptr},       {"GET", "/ECHO", nullptr},      {"POST", "", "application/json"},
        {"POST", "/echo", "application/jsonx"},
    };
    for (const Case &c : cases) {
        CgiRequest req;
        req.method = c.method;
        req.path = c.path;
        if (c.type)
            req.content_type = c.type;
        req.body = "x=1";
        CgiResult r = run(req);
        EXPECT_EQ(r.out, "") << c.method << " " << c.path;
        EXPECT_EQ(r.exit_status, 0) << c.method << " " << c.path;
    }
}

// A body reaches its handler whole, or no handler runs: a CONTENT_LENGTH that is no count,
// or an input that ends before it, is answered 400.
TEST_F(FrontEnd, PostBodyIsPassedAsReadOrRefusedWhenItsLengthIsWrong)
{
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "l" + std::to_string(i) + "\n";
    const std::string bad = "Status: 400 Bad Request\r\nContent-type: text/plain\r\n\r\n";

    struct Case {
        std::string name, body;
        std::optional<std::string> length;
        bool no_length;
        std::string want;  // the whole output
    } cases[] = {
        {"form", "a=1&b=%22", {}, false, kText + "a=1&b=%22"},
        // Lines are not counted and not cut: the body arrives whole.
        {"200 lines, length given", lines, {}, false, kText + lines},
        {"200 lines, no length", lines, {}, true, kText + lines},
        {"long line", std::string(40000, 'z'), {}, false, kText + std::string(40000, 'z')},
        {"NUL cuts its line", std::string("ab\0cd\nef\n", 9), {}, false, kText + "abef\n"},
        {"stops at the length", "hello world", "5", false, kText + "hello"},
        {"length 0", "hello", "0", false, kText},
        {"blank length reads to the end", "hello", " ", false, kText + "hello"},
        {"body shorter than its length", "hello", "6", false, bad},
        {"empty body, length given", "", "5", false, bad},
        {"negative length", "hello", "-5", false, bad},
        {"text length", "hello", "5x", false, bad},
        {"hexadecimal length", "hello", "0x5", false, bad},
        {"length past int", "hello", "99999999999", false, bad},
    };
    for (const Case &c : cases) {
        CgiRequest req;
        req.method = "POST";
        req.path = "/echo";
        req.content_type = "application/x-www-form-urlencoded";
        req.body = c.body;
        req.content_length = c.length;
        req.no_length = c.no_length;
        EXPECT_EQ(run(req).out, c.want) << c.name;
    }
    // The gate still answers first: the body of a request it refuses is never looked at.
    CgiRequest req;
    req.method = "POST";
    req.path = "/echo";
    req.content_type = "application/json";
    req.body = "{}";
    req.content_length = "-1";
    req.cookie = "-";
    EXPECT_EQ(run(req).out, kUnauthorized);
    req.cookie.clear();
    req.origin = "http://evil.example";
    EXPECT_EQ(run(req).out, kForbidden);
}

// The largest body (10,000 URL-encoded plates fit) reaches its handler whole; one byte more
// is refused before any handler runs, with or without a length.
TEST_F(FrontEnd, BodiesUpToFourMebibytesArriveWholeLongerOnesGet413)
{
    const size_t max = 4u << 20;
    std::string body = "{\"a\":\"" + std::string(max - 8, 'p') + "\"}";
    ASSERT_EQ(body.size(), max);
    const std::string refused = "Status: 413 Payload Too Large\r\nContent-type: text/plain\r\n\r\n";
    for (bool no_length : {false, true}) {
        SCOPED_TRACE(no_length ? "no length" : "length given");
        CgiRequest req;
        req.method = "POST";
        req.path = "/echo";
        req.content_type = "application/json";
        req.no_length = no_length;
        req.body = body;
        CgiResult r = run(req);
        EXPECT_TRUE(r.out == kText + body) << r.out.size() << " bytes out";
        req.body = body + " ";
        EXPECT_EQ(run(req).out, refused);
    }
    // A length over the cap is refused without reading the body.
    CgiRequest req;
    req.method = "POST";
    req.path = "/echo";
    req.content_type = "application/json";
    req.body = "{}";
    req.content_length = std::to_string(max + 1);
    EXPECT_EQ(run(req).out, refused);
}

TEST_F(FrontEnd, PostWithLengthDoesNotWaitForTheEndOfInput)
{
    CgiRequest req;
    req.method = "POST";
    req.path = "/echo";
    req.content_type = "application/json";
    req.body = "{\"a\":1}";
    CgiOptions opt;
    opt.close_stdin = false;
    opt.timeout_ms = 10000;
    EXPECT_EQ(run(req, opt).out, kText + "{\"a\":1}");
}

TEST_F(FrontEnd, JsonMediaTypeIgnoresCaseAndParameters)
{
    CgiResult r = post("/json", "APPLICATION/JSON; charset=utf-8", "{\"chnid\": 5}");
    EXPECT_EQ(r.out, "Content-type: application/json\r\n\r\n0 5");
    r = post("/json", "application/json", "{\"chn\": 5}");
    EXPECT_EQ(r.out, "Content-type: application/json\r\n\r\n-1 -99");
}

// --- access gate

TEST_F(FrontEnd, GateRefusesRequestsWithoutALiveSession)
{
    char old_id[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(store().c_str(), "old", 2, 1, time(nullptr) - CGI_SESSION_IDLE_SECONDS - 5, old_id), 0);
    const std::string cookies[] = {
        "-",                                       // none at all
        "userName=admin",                          // the old cookie alone proves nothing
        "sessionId=" + std::string(old_id),        // idle too long
        "sessionId=12345678901234567890123456789012",  // never issued
        "sessionId=" + sid + "0",                  // not an id
        "xsessionId=" + sid,                       // another cookie's name
    };
    for (const std::string &cookie : cookies) {
        CgiRequest req;
        req.path = "/echo";
        req.query = "a";
        req.cookie = cookie;
        CgiResult r = run(req);
        EXPECT_EQ(r.out, kUnauthorized) << cookie;
        EXPECT_EQ(r.exit_status, 0);
    }
}

TEST_F(FrontEnd, GateLetsOpenPathsAndLiveSessionsThrough)
{
    for (const char *path : {"/1000", "/1018"}) {
        CgiRequest req;
        req.path = path;
        req.query = "q";
        req.cookie = "-";
        EXPECT_EQ(run(req).out, kText + "q") << path;
    }
    // A session near its idle limit is live, and using it starts the idle time anew.
    char id[CGI_SESSION_ID_LEN + 1];
    add_user_row(3, "op");
    int64_t before = time(nullptr) - CGI_SESSION_IDLE_SECONDS + 60;
    ASSERT_EQ(cgi_session_create(store().c_str(), "op", 3, 1, before, id), 0);
    CgiRequest req;
    req.path = "/echo";
    req.query = "q";
    req.cookie = "sessionId=" + std::string(id) + "; userName=x";
    EXPECT_EQ(run(req).out, kText + "q");
    cgi_session s;
    ASSERT_EQ(cgi_session_validate(store().c_str(), id, 0, &s), 0);
    EXPECT_GT(s.last_use, before);
}

TEST_F(FrontEnd, ProgramOfTheModulesAnswersNothingForUnknownPaths)
{
    CgiRequest req;
    req.path = "/zzzz";
    req.cookie = "sessionId=" + sid;
    CgiResult r = run_cgi(root, req, CgiOptions{});  // webcgi_sim
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(FrontEnd, SessionToolCreatesUsableSessions)
{
    CgiOptions opt;
    opt.program = "qv_session";
    opt.args = {"operator", "1", "5"};
    EXPECT_EQ(run_cgi(root, CgiRequest{}, opt).exit_status, 1);  // no such user yet
    add_user_row(5, "operator");
    CgiResult made = run_cgi(root, CgiRequest{}, opt);
    ASSERT_EQ(made.exit_status, 0) << made.err;
    ASSERT_TRUE(qv_like(made.out, std::string(32, '#') + "\n")) << made.out;
    CgiRequest req;
    req.path = "/user";
    req.cookie = "sessionId=" + made.out.substr(0, 32);
    EXPECT_EQ(run(req).out, kText + "0 operator");

    opt.args = {"operator", "0"};  // not its type
    EXPECT_EQ(run_cgi(root, CgiRequest{}, opt).exit_status, 1);
    opt.args = {};
    EXPECT_EQ(run_cgi(root, CgiRequest{}, opt).exit_status, 2);
}

TEST_F(FrontEnd, UnknownPathAnswersNothingEvenWithoutSession)
{
    CgiRequest req;
    req.path = "/7777";
    req.cookie = "-";
    EXPECT_EQ(run(req).out, "");
}

// Whatever the method: a GET carries its JSON in the query and changes state as a POST does.
TEST_F(FrontEnd, RequestFromAnotherSiteIsForbiddenWhateverTheMethod)
{
    struct Case {
        std::string origin, referer, fetch_site, path;
        bool refused;
    } cases[] = {
        {"http://evil.example", "", "", "/echo", true},
        {"http://127.0.0.1:8081", "", "", "/echo", true},
        {"null", "", "", "/echo", true},
        {"http://127.0.0.1:8080@evil.example", "", "", "/echo", true},
        {"", "http://evil.example/page.html", "", "/echo", true},
        {"http://127.0.0.1:8080", "http://evil.example/", "", "/echo", true},  // either names another host
        {"", "", "cross-site", "/echo", true},
        {"", "", "Cross-Site", "/echo", true},
        {"http://evil.example", "", "", "/1000", true},  // no login from a foreign page either
        {"http://evil.example", "", "cross-site", "/1018", false},  // the mail link comes from a mail page
        {"", "http://127.0.0.1:8080/index.html", "same-origin", "/echo", false},
        {"HTTP://127.0.0.1:8080", "", "", "/echo", false},
        {"", "", "none", "/echo", false},
        {"", "", "", "/echo", false},  // tools name no origin
    };
    for (const char *method : {"GET", "POST"}) {
        for (const Case &c : cases) {
            CgiRequest req;
            req.method = method;
            req.path = c.path;
            if (req.method == "POST") {
                req.content_type = "application/json";
                req.body = "{}";
            } else {
                req.query = "{}";
            }
            req.origin = c.origin;
            req.referer = c.referer;
            if (!c.fetch_site.empty())
                req.env.push_back({"HTTP_SEC_FETCH_SITE", c.fetch_site});
            EXPECT_EQ(run(req).out, c.refused ? kForbidden : kText + "{}")
                << method << " " << c.path << " " << c.origin << " " << c.referer << " " << c.fetch_site;
        }
    }
}

TEST_F(FrontEnd, UploadWithoutSessionIsRefusedBeforeTheBodyIsRead)
{
    CgiRequest req;
    req.method = "POST";
    req.path = "/upload";
    req.cookie = "-";
    req.content_type = multipart_content_type("B");
    req.body = multipart_body("B", {{"file", "a.txt", "data", "", ""}});
    EXPECT_EQ(run(req).out, kUnauthorized);
    EXPECT_TRUE(tmp_files().empty());
}

TEST_F(FrontEnd, ActingUserComesFromTheSession)
{
    CgiRequest req;
    req.path = "/user";
    req.cookie = "userName=mallory; sessionId=" + sid;
    EXPECT_EQ(run(req).out, kText + "0 admin");
}

TEST_F(FrontEnd, OperationLogRecordNamesSessionUserAndAddress)
{
    CgiRequest req;
    req.path = "/oplog";
    req.remote_addr = "2001:db8::1234:5678:9abc:def0";
    EXPECT_EQ(run(req).out, kText + "main=4 remote=1 chn=0 ip=2001:db8::1234:5678:9abc:def0 user=admin");
}

TEST_F(FrontEnd, ProgramsRunByHandlersReportTheirExitStatus)
{
    // Started with SIGCHLD ignored, a child's status would be lost without the reset.
    CgiRequest req;
    req.path = "/spawn";
    CgiOptions opt;
    opt.ignore_sigchld = true;
    provide_stub(root, "false", "exit 1");
    EXPECT_EQ(run(req, opt).out, kText + "1");
}

// The simulation never runs a host program: a call without a stub fails and is logged; a
// stub gets the call's argument vector as it stands.
TEST_F(FrontEnd, HandlerProgramsRunOnlyAsStubsOfTheRoot)
{
    std::string target = root.dir + "/touched file";
    EXPECT_EQ(get("/run", target).out, kText + "-1 -1 -1 ");
    EXPECT_FALSE(std::filesystem::exists(target)) << "a host program ran";
    EXPECT_EQ(command_log(root), (std::vector<std::string>{"nostub touch " + root.dir + "/touched\\x20file",
                                                           "nostub true -f", "nostub /usr/bin/uname -a"}));

    provide_recording_stub(root, "touch", 0);
    provide_recording_stub(root, "true", 3);
    provide_stub(root, "uname", "echo stubbed \"$@\"");
    EXPECT_EQ(get("/run", target).out, kText + "0 -1 0 stubbed -a\n");
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(stub_arguments(root, "touch"), (std::vector<std::string>{target}));
    EXPECT_EQ(stub_arguments(root, "true"), (std::vector<std::string>{"-f"}));
    EXPECT_EQ(command_log(root).size(), 3u) << "calls that found their stub are not logged";
}

TEST_F(FrontEnd, DebugLogLinesAreWholeAndFormatted)
{
    post("/log", "application/json", "first\r\nsecond");
    post("/log", "application/json", "third");
    std::string log = qv_slurp(root.path(qvpath::kCgiLog));
    std::vector<std::string> messages;
    for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        std::vector<std::string> runs;
        if (qv_like(std::string_view(log).substr(at, end - at),
                    "[oran debug] ####-##-## ##:##:##  *echo_module.cpp:+ in : *", &runs))
            messages.push_back(runs[1]);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"first  second", "third"})) << log;
}

TEST_F(FrontEnd, CookieAndRedirectWritersRefuseHeaderInjection)
{
    CgiRequest req;
    req.method = "POST";
    req.path = "/cookie";
    req.content_type = "application/x-www-form-urlencoded";
    req.host = "nvr.example:8080";
    req.body = "1234";
    CgiResult r = run(req);
    CgiAnswer a = split_answer(r.out);
    ASSERT_TRUE(a.complete) << r.out;
    std::string cookie = header_value(a.headers, "Set-Cookie");
    EXPECT_TRUE(qv_like(cookie, "sessionId=1234; domain=nvr.example; expires=@@@, ##-@@@-#### ##:##:## GMT; path=/"))
        << cookie;
    EXPECT_EQ(header_value(a.headers, "Location"), "/index.html");
    EXPECT_EQ(a.body, "cookie=0 location=0");

    for (std::string body : {"1\r\nSet-Cookie: admin=1", "1; domain=evil", "1,2"}) {
        req.body = body;
        r = run(req);
        EXPECT_EQ(r.out.find("Set-Cookie"), std::string::npos) << body;
        EXPECT_NE(r.out.find("cookie=-1"), std::string::npos) << body;
    }
    req.body = "1";
    req.host = "evil.example/x";
    EXPECT_NE(run(req).out.find("cookie=-1"), std::string::npos);
}

// --- uploads

TEST_F(FrontEnd, UploadIsStoredUnderACleanedNameForItsHandler)
{
    std::string stamp = "upload_+";
    struct Case {
        std::string client, stored;  // a pattern of the stored name
    } cases[] = {
        {"a.txt", "a.txt"},
        {"C:\\Users\\me\\pic.png", "pic.png"},
        {"dir/sub/x.cfg", "x.cfg"},
        {"..\\name.wav", "name.wav"},
        {"a..b.wav", stamp + ".wav"},
        {".profile", stamp + ".profile"},
        {"my file & more;$(id).sh", "my_file___more___id_.sh"},
        {"caf\xc3\xa9.bin", "caf__.bin"},
        {"x.t$t", "x.t_t"},
        {"a..b.w&v", stamp + ".w_v"},
    };
    std::string data = "hello\r\nworld\r\n--XyZb0un\r\n--XyZb0unx\r\n-";
    for (const Case &c : cases) {
        CgiResult r = upload("/upload", {{"file", c.client, data, "application/octet-stream", ""}});
        std::vector<std::string> m;  // the stored name, the file's content
        ASSERT_TRUE(qv_like(r.out, qv_like_literal(kText + root.path("/tmp/")) + "*\n[file 384 *]", &m))
            << c.client << "\n" << r.out;
        EXPECT_TRUE(qv_like(m[0], c.stored)) << c.client << ": " << m[0];
        EXPECT_EQ(m[1], data) << c.client;
        EXPECT_EQ(tmp_files(), std::vector<std::string>{m[0]}) << c.client;
        ::unlink(tmp(m[0]).c_str());
    }
}

TEST_F(FrontEnd, UploadNeverReplacesAnExistingFile)
{
    ASSERT_EQ(qv_write_file(tmp("cgilockfile").c_str(), "keep", 4), 0);
    CgiResult r = upload("/upload", {{"file", "cgilockfile", "new", "", ""}});
    std::vector<std::string> m;
    ASSERT_TRUE(qv_like(r.out, qv_like_literal(kText + root.path("/tmp/")) + "*\n[file 384 new]", &m)) << r.out;
    EXPECT_TRUE(qv_like(m[0], "upload_+_+")) << m[0];
    EXPECT_EQ(qv_slurp(tmp("cgilockfile")), "keep");
    EXPECT_EQ(tmp_files(), (std::vector<std::string>{"cgilockfile", m[0]}));
}

TEST_F(FrontEnd, UploadDataStringCarriesTheParam)
{
    CgiResult r = upload("/upload", {{"file", "p.bin", "x", "", ""}}, "k=1&param:abc&more=2");
    EXPECT_EQ(split_answer(r.out).body, tmp("p.bin") + " & abc\n[file 384 x]");
    r = upload("/upload", {{"file", "q.bin", "x", "", ""}}, "k=1");
    EXPECT_EQ(split_answer(r.out).body, tmp("q.bin") + "\n[file 384 x]");
}

TEST_F(FrontEnd, UploadWithoutUsableFilePartAnswersNothing)
{
    std::vector<std::vector<MultipartPart>> forms = {
        {{"other", "a.txt", "x", "", ""}},
        {{"file", "", "x", "", ""}},
        {{"file", {}, "x", "", ""}},
        {},
    };
    for (const auto &parts : forms) {
        CgiResult r = upload("/upload", parts);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_TRUE(tmp_files().empty());
    }
}

TEST_F(FrontEnd, TemporaryUploadPathsAreRemovedAfterTheirHandler)
{
    for (const char *path : {"/oem", "/1019"}) {
        CgiResult r = upload(path, {{"file", "pkg.zip", "ZIP", "", ""}}, "key=k1");
        // The temporary file of the request's own root, under its "cgic" name.
        ASSERT_TRUE(qv_like(r.out, qv_like_literal(kText + root.path("/tmp/cgic")) + "@@@@@@ & key=k1\n[file 384 ZIP]"))
            << r.out;
        EXPECT_TRUE(tmp_files().empty()) << path;
    }
}

TEST_F(FrontEnd, RawUploadPathsGetTempAndTheQuery)
{
    // "/1010": the web server stored the image; the body is neither read nor parsed.
    CgiRequest req;
    req.method = "POST";
    req.path = "/1010";
    req.query = "size=3";
    req.content_type = multipart_content_type("B");
    req.body = "not multipart at all";
    EXPECT_EQ(run(req).out, kText + "temp & size=3");
    req.query = "";
    EXPECT_EQ(run(req).out, kText + "temp & ");

    for (const char *path : {"/6082", "/2079"}) {
        CgiResult r = upload(path, {{"file", "fw.bin", "FIRMWARE", "", ""}}, "a=b");
        EXPECT_EQ(r.out, kText + "temp & a=b") << path;
        EXPECT_TRUE(tmp_files().empty()) << path;
    }
}

TEST_F(FrontEnd, BrokenMultipartBodyEndsWithoutOutputOrFiles)
{
    CgiRequest req;
    req.method = "POST";
    req.path = "/upload";
    req.content_type = multipart_content_type("XyZb0und");
    // A complete first part, then a file part that stops before its boundary.
    req.body = multipart_body("XyZb0und", {{"a", {}, "1", "", ""}}, false) +
               "--XyZb0und\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.bin\"\r\n\r\nstops here";
    CgiResult r = run(req);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_status, 255);
    EXPECT_TRUE(tmp_files().empty());
}

TEST_F(FrontEnd, MultipartHeaderVariantsAreRead)
{
    struct Case {
        std::string content_type, body_boundary, disposition;
    } cases[] = {
        {"multipart/form-data; boundary=\"quoted b\"", "quoted b", ""},
        {"Multipart/Form-Data;boundary=plain", "plain", "form-data; name=file; filename=u.txt"},
        {"multipart/form-data; charset=x; boundary=later", "later", "form-data; name=\"file\"; size=3; filename=\"u.txt\""},
    };
    for (const Case &c : cases) {
        MultipartPart p{"file", std::string("u.txt"), "abc", "text/plain; charset=utf-8", c.disposition};
        CgiRequest req;
        req.method = "POST";
        req.path = "/upload";
        req.content_type = c.content_type;
        req.body = multipart_body(c.body_boundary, {p});
        CgiResult r = run(req);
        EXPECT_EQ(r.out, kText + tmp("u.txt") + "\n[file 384 abc]") << c.content_type;
        ::unlink(tmp("u.txt").c_str());
    }
}

TEST_F(FrontEnd, MultipartWithoutValidLengthIsAnEmptyForm)
{
    for (const char *length : {"-1", "abc", "4294967296"}) {
        CgiRequest req;
        req.method = "POST";
        req.path = "/6082";
        req.query = "q";
        req.content_type = multipart_content_type("B");
        req.body = multipart_body("B", {{"file", "f", "data", "", ""}});
        req.content_length = length;
        EXPECT_EQ(run(req).out, kText + "temp & q") << length;
        req.path = "/upload";
        EXPECT_EQ(run(req).out, "") << length;
        EXPECT_TRUE(tmp_files().empty());
    }
}

} // namespace

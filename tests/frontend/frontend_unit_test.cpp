// The front end's pieces in process: registry, writers, user name, operation-log record,
// JSON readers, multipart reader, upload names, session store, debug log.

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"
#include "tests/support/multipart_builder.h"
#include "tests/support/test_root.h"
#include "tests/support/text_like.h"
#include "webcgi/frontend/acting_user.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/multipart.h"
#include "webcgi/frontend/schedule.h"
#include "webcgi/frontend/session.h"
#include "webcgi/frontend/upload.h"
#include "webcgi/frontend/webres.h"

namespace {

// One root for the whole program: the simulation hooks read QV_SIM_ROOT once.
const TestRoot &unit_root()
{
    static TestRoot root;
    static bool set = (setenv("QV_SIM_ROOT", root.dir.c_str(), 1), true);
    (void)set;
    return root;
}

std::string log_text() { return qv_slurp(unit_root().path(qvpath::kCgiLog)); }

// Output of the writers, caught through cgiOut.
struct Capture {
    char *buf = nullptr;
    size_t len = 0;
    FILE *saved = cgiOut;
    Capture() { cgiOut = open_memstream(&buf, &len); }
    std::string text()
    {
        std::fflush(cgiOut);
        return std::string(buf, len);
    }
    ~Capture()
    {
        std::fclose(cgiOut);
        std::free(buf);
        cgiOut = saved;
    }
};

// --- registry

int g_called;
void handler_a(char *) { g_called = 1; }
void handler_b(char *) { g_called = 2; }

struct Registry : ::testing::Test {
    std::vector<WebResEntry> big;
    void SetUp() override
    {
        unit_root();
        ASSERT_EQ(WebResCount(), 0);
    }
    void TearDown() override
    {
        // Leave the registry empty for the next test.
        std::vector<WebResEntry> all;
        for (int i = 0; i < 600; ++i) {
            WebResEntry e{};
            std::snprintf(e.path, sizeof e.path, "/r%03u", static_cast<unsigned>(i) % 1000u);
            all.push_back(e);
        }
        for (const char *p : {"/2004", "/a", "/b", "/c"}) {
            WebResEntry e{};
            std::strcpy(e.path, p);
            all.push_back(e);
        }
        WebResUnregister(all.data(), static_cast<int>(all.size()));
        EXPECT_EQ(WebResCount(), 0);
    }
    std::vector<WebResEntry> table(int first, int count)
    {
        std::vector<WebResEntry> t;
        for (int i = first; i < first + count; ++i) {
            WebResEntry e{};
            std::snprintf(e.path, sizeof e.path, "/r%03u", static_cast<unsigned>(i) % 1000u);
            e.handler = handler_a;
            t.push_back(e);
        }
        return t;
    }
};

TEST_F(Registry, RefusesEmptyTablesAndTablesThatDoNotFit)
{
    WebResEntry one[] = {{"/a", handler_a, web_right::any_session}};
    EXPECT_EQ(WebResRegister(nullptr, 1), -1);
    EXPECT_EQ(WebResRegister(one, 0), -1);
    EXPECT_EQ(WebResUnregister(nullptr, 1), -1);
    EXPECT_EQ(WebResUnregister(one, 0), -1);
    EXPECT_EQ(WebResCount(), 0);

    auto t500 = table(0, 500), t12 = table(500, 12), t11 = table(500, 11);
    ASSERT_EQ(WebResRegister(t500.data(), 500), 0);
    size_t log_before = log_text().size();
    EXPECT_EQ(WebResRegister(t12.data(), 12), -1);
    EXPECT_EQ(WebResCount(), 500);
    EXPECT_EQ(FindWebRes("/r500"), nullptr);
    std::string added = log_text().substr(log_before);
    EXPECT_TRUE(qv_like(added, "[oran debug] ####-##-## ##:##:##  dispatchreq:62 in : [kel debug] WEBREQ exceeded maximum "
                               "value(MAX_WEBREQ_COUNT)\n"))
        << added;
    EXPECT_EQ(WebResRegister(t11.data(), 11), 0);
    EXPECT_EQ(WebResCount(), 511);
}

TEST_F(Registry, FreedSlotsAreReusedLowestFirst)
{
    WebResEntry a[] = {{"/a", handler_a, web_right::any_session}}, b[] = {{"/b", handler_b, web_right::any_session}}, c[] = {{"/c", handler_b, web_right::any_session}};
    ASSERT_EQ(WebResRegister(a, 1), 0);
    ASSERT_EQ(WebResRegister(b, 1), 0);
    const WebResEntry *slot_a = FindWebRes("/a");
    ASSERT_EQ(WebResUnregister(a, 1), 0);
    EXPECT_EQ(FindWebRes("/a"), nullptr);
    ASSERT_EQ(WebResRegister(c, 1), 0);
    EXPECT_EQ(FindWebRes("/c"), slot_a);
    EXPECT_EQ(WebResCount(), 2);
}

TEST_F(Registry, DispatchMatchesWholePathsAndPrefersTheLowerSlot)
{
    WebResEntry first[] = {{"/2004", handler_a, web_right::any_session}}, second[] = {{"/2004", handler_b, web_right::any_session}};
    ASSERT_EQ(WebResRegister(first, 1), 0);
    ASSERT_EQ(WebResRegister(second, 1), 0);
    char data[] = "x";
    struct Case {
        const char *path;
        int want;
    } cases[] = {{"/2004", 1}, {"/2004/", 0}, {"/2004?", 0}, {"/200", 0}, {"", 0}, {nullptr, 0}};
    for (const Case &c : cases) {
        g_called = 0;
        DispatchWebReq(c.path, data);
        EXPECT_EQ(g_called, c.want) << (c.path ? c.path : "null");
    }
}

// The registry against a plain model of its slots, through random tables that share paths
// among and within themselves: every lookup must find the lowest slot holding the path,
// every removal must free every slot of each path the table names.
TEST_F(Registry, AgreesWithAPlainModelOfItsSlots)
{
    struct Slot {
        bool used = false;
        std::string path;
        uintptr_t tag = 0;
    };
    std::vector<Slot> model(MAX_WEBREQ_COUNT);
    std::mt19937 rng(7);
    uintptr_t next_tag = 1;
    // More paths than slots: a nearly full index, whose probe runs cross and wrap.
    const unsigned kPool = 600;
    auto pool_path = [&](unsigned i) {
        char p[8];
        std::snprintf(p, sizeof p, "/r%03u", i);
        return std::string(p);
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<WebResEntry> t(1 + rng() % 40);
        for (WebResEntry &e : t) {
            std::snprintf(e.path, sizeof e.path, "%s", pool_path(rng() % kPool).c_str());
            e.handler = handler_a;
            e.relay = reinterpret_cast<const cgi_relay *>(next_tag++);  // tells the rows apart
        }
        int count = static_cast<int>(t.size());
        int used = static_cast<int>(std::count_if(model.begin(), model.end(), [](const Slot &m) { return m.used; }));
        if (rng() % 2) {
            int rc = WebResRegister(t.data(), count);
            ASSERT_EQ(rc, used + count >= MAX_WEBREQ_COUNT ? -1 : 0);
            size_t slot = 0;
            for (const WebResEntry &e : t) {
                if (rc != 0)
                    break;
                while (model[slot].used)
                    ++slot;
                model[slot] = {true, e.path, reinterpret_cast<uintptr_t>(e.relay)};
            }
        } else {
            ASSERT_EQ(WebResUnregister(t.data(), count), 0);
            for (Slot &m : model)
                for (const WebResEntry &e : t)
                    if (m.used && m.path == e.path)
                        m = Slot{};
        }
        used = static_cast<int>(std::count_if(model.begin(), model.end(), [](const Slot &m) { return m.used; }));
        ASSERT_EQ(WebResCount(), used) << round;
        std::map<std::string, uintptr_t> lowest;
        for (const Slot &m : model)
            if (m.used)
                lowest.emplace(m.path, m.tag);
        for (unsigned i = 0; i < kPool; ++i) {
            std::string p = pool_path(i);
            auto want = lowest.find(p);
            const WebResEntry *e = FindWebRes(p.c_str());
            if (want == lowest.end()) {
                ASSERT_EQ(e, nullptr) << round << " " << p;
            } else {
                ASSERT_NE(e, nullptr) << round << " " << p;
                ASSERT_EQ(reinterpret_cast<uintptr_t>(e->relay), want->second) << round << " " << p;
            }
        }
    }
}

// --- writers

TEST(Writers, WriteExactBytes)
{
    struct Case {
        int kind;
        const char *text;
        int rc;
        std::string want;
    } cases[] = {
        {0, "OK", 0, "Content-type: text/plain\r\n\r\nOK"},
        {1, "{}", 0, "Content-type: application/json\r\n\r\n{}"},
        {2, "raw", 0, "raw"},
        {0, nullptr, -1, ""},
    };
    for (const Case &c : cases) {
        Capture cap;
        EXPECT_EQ(cgi_writeback_webserver(c.kind, c.text), c.rc);
        EXPECT_EQ(cap.text(), c.want);
    }
    struct ErrCase {
        int kind;
        std::string want;
    } errors[] = {
        {0, "Content-type: text/plain\r\n\r\nCGI ERROR"},
        {1, "Content-type: application/json\r\n\r\n{status:\"CGI ERROR\"}"},
        {2, ""},
    };
    for (const ErrCase &c : errors) {
        Capture cap;
        EXPECT_EQ(cgi_error_to_webserver(c.kind), 0);
        EXPECT_EQ(cap.text(), c.want);
    }
}

TEST(Writers, CookieCarriesTheExpiryInGmt)
{
    Capture cap;
    // Wednesday, 16 December 2026, 13:21:00 GMT.
    time_t at = 1797427260;
    EXPECT_GT(cgiHeaderCookieSetStringAt("sessionId", "42", 600, "/", "nvr.example:8080", at), 0);
    EXPECT_EQ(cap.text(), "Set-Cookie: sessionId=42; domain=nvr.example; expires=Wed, 16-Dec-2026 13:31:00 GMT; path=/\r\n");
}

TEST(Writers, HeaderWritersRefuseInjection)
{
    struct Case {
        const char *name, *value, *path, *domain;
    } cases[] = {
        {"a\r\nX", "1", "/", "h"},  {"a", "1\n", "/", "h"},      {"a", "1;x", "/", "h"},
        {"a", "1,2", "/", "h"},     {"a", "1", "/\x01", "h"},    {"a", "1", "/;", "h"},
        {"a", "1", "/", "h_x"},     {"a", "1", "/", "h/evil"},   {"a", "1", "/", "[::1]:80"},
        {"a", "1", "/", "h\r\nX: y"}, {"a", "\x7f", "/", "h"},   {nullptr, "1", "/", "h"},
    };
    for (const Case &c : cases) {
        Capture cap;
        EXPECT_EQ(cgiHeaderCookieSetStringAt(c.name, c.value, 60, c.path, c.domain, 0), -1) << c.value << c.domain;
        EXPECT_EQ(cap.text(), "");
    }
    Capture cap;
    EXPECT_EQ(cgiHeaderLocation("/x\r\nSet-Cookie: a=1"), -1);
    EXPECT_EQ(cgiHeaderLocation(nullptr), -1);
    EXPECT_EQ(cap.text(), "");
    EXPECT_GT(cgiHeaderLocation("/index.html?a=1"), 0);
    EXPECT_EQ(cap.text(), "Location: /index.html?a=1\r\n\r\n");
}

// --- acting user and operation-log record

TEST(User, CookieRuleWithoutSession)
{
    cgi_clear_current_session();
    std::string long_name(100, 'n');
    struct Case {
        std::string cookie;
        int rc;
        std::string want;
    } cases[] = {
        {"lang=en; userName=admin; theme=dark", 0, "admin"},
        {"lang=en; userName=admin", 0, "admin"},
        {"userName=" + long_name, 0, long_name.substr(0, 63)},
        {"lang=en", -1, "untouched"},
        {"userName", 0, ""},
        {"userName=", 0, ""},
        {"userName=a=b", 0, "b"},
    };
    for (const Case &c : cases) {
        cgiCookie = c.cookie.c_str();
        char buf[64] = "untouched";
        EXPECT_EQ(get_current_username(buf), c.rc) << c.cookie;
        EXPECT_EQ(std::string(buf), c.want) << c.cookie;
    }
    EXPECT_EQ(get_current_username(nullptr), -1);
    cgiCookie = "";
}

TEST(User, RecordLayoutAndFields)
{
    cgi_clear_current_session();
    cgiCookie = "userName=operator";
    std::string addr(60, '9');
    cgiRemoteAddr = addr.c_str();
    op_log_info rec;
    std::memset(&rec, 0xAB, sizeof rec);
    ASSERT_EQ(cgi_init_log_info(&rec), 0);
    rec.chnid = 0 + 1;  // an operation on channel 0
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&rec);
    auto i32 = [&](int off) {
        int32_t v;
        std::memcpy(&v, b + off, 4);
        return v;
    };
    EXPECT_EQ(i32(0), 4);
    EXPECT_EQ(i32(28), 1);
    EXPECT_EQ(i32(32), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 36)), addr.substr(0, 45));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(b + 82)), "operator");
    for (int off : {4, 8, 12, 16, 20, 24, 148})
        EXPECT_EQ(i32(off), 0) << off;
    for (int off = 152; off < 672; ++off)
        ASSERT_EQ(b[off], 0) << off;
    EXPECT_EQ(cgi_init_log_info(nullptr), -1);
    cgiCookie = "";
    cgiRemoteAddr = "";
}

// --- JSON readers

TEST(Json, ReadersLeaveOutputAloneForAbsentKeys)
{
    int v = 7;
    EXPECT_EQ(on_cgi_get_value_by_json("{\"chnid\":3}", "chnid", &v), 0);
    EXPECT_EQ(v, 3);
    v = 7;
    for (const char *text : {"{\"x\":3}", "{bad", "[1,2]", "", "3"})
        EXPECT_EQ(on_cgi_get_value_by_json(text, "chnid", &v), -1) << text;
    EXPECT_EQ(on_cgi_get_value_by_json(nullptr, "chnid", &v), -1);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(get_request_tokener_json_object("{bad"), nullptr);
    EXPECT_EQ(get_request_tokener_json_object(nullptr), nullptr);

    JsonPtr o(get_request_tokener_json_object(R"({"n":12,"s":"abcdef","a":"x"})"));
    ASSERT_TRUE(o);
    int n = -1;
    EXPECT_EQ(on_cgi_get_int_from_json(o.get(), "n", &n), 0);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(on_cgi_get_int_from_json(o.get(), "m", &n), -1);
    EXPECT_EQ(n, 12);
    char buf[4] = "zz";
    EXPECT_EQ(on_cgi_get_string_from_json(o.get(), "t", buf, sizeof buf), -1);
    EXPECT_STREQ(buf, "zz");
    EXPECT_EQ(on_cgi_get_string_from_json(o.get(), "s", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "abc");
}

TEST(Json, SafeWrappersNeverAbortOnWrongTypes)
{
    JsonPtr o(get_request_tokener_json_object(R"({"arr":[1,"two"],"num":5,"str":"s"})"));
    ASSERT_TRUE(o);
    EXPECT_EQ(qv_json_array_len(qv_json_get(o.get(), "arr")), 2u);
    EXPECT_EQ(qv_json_array_len(qv_json_get(o.get(), "num")), 0u);
    EXPECT_EQ(qv_json_array_len(nullptr), 0u);
    EXPECT_EQ(qv_json_array_get(qv_json_get(o.get(), "arr"), 2), nullptr);
    EXPECT_EQ(qv_json_array_get(qv_json_get(o.get(), "str"), 0), nullptr);
    EXPECT_EQ(qv_json_get(qv_json_get(o.get(), "arr"), "x"), nullptr);
    EXPECT_EQ(qv_json_get_int(o.get(), "missing"), 0);
    EXPECT_STREQ(qv_json_get_string(o.get(), "missing"), "");
    EXPECT_STREQ(qv_json_get_string(o.get(), "str"), "s");
}

// A key check takes a value only in its own JSON type: a number or an object never passes
// as its text, a text or a boolean never as a number.
TEST(Json, KeyChecksRefuseValuesOfTheWrongType)
{
    static const cgi_key_rule kRules[] = {
        {"n", CGI_KEY_INT, 0, 9},
        {"d", CGI_KEY_DOUBLE, 0, 0},
        {"t", CGI_KEY_TEXT, 0, 0},
    };
    struct Case {
        const char *json;
        int want;
    } cases[] = {
        {R"({"n":3,"d":0.5,"t":"x"})", 0},
        {R"({"n":3,"d":1,"t":"x"})", 0},
        {R"({"n":3,"d":0.5,"t":""})", -1},
        {R"({"n":3,"d":0.5,"t":5})", -1},
        {R"({"n":3,"d":0.5,"t":true})", -1},
        {R"({"n":3,"d":0.5,"t":{"a":1}})", -1},
        {R"({"n":3,"d":0.5,"t":["x"]})", -1},
        {R"({"n":3,"d":0.5,"t":null})", -1},
        {R"({"n":3,"d":0.5})", -1},
        {R"({"n":"3","d":0.5,"t":"x"})", -1},
        {R"({"n":true,"d":0.5,"t":"x"})", -1},
        {R"({"n":10,"d":0.5,"t":"x"})", -1},
        {R"({"n":3,"d":"0.5","t":"x"})", -1},
        {R"({"n":3,"d":-0.5,"t":"x"})", -1},
        {R"(["n","d","t"])", -1},
    };
    for (const Case &c : cases) {
        JsonPtr o(get_request_tokener_json_object(c.json));
        ASSERT_TRUE(o) << c.json;
        EXPECT_EQ(cgi_check_keys(o.get(), kRules), c.want) << c.json;
    }
}

// A JSON text holding a NUL would end there as a C text and pass as another value (an
// empty one as "present and not empty"): the checks refuse it as they refuse a wrong type,
// the plain readers read it as no text.
TEST(Json, TextsWithANulAreNoTexts)
{
    struct rec {
        char name[8];
    };
    static constexpr cgi_field kCut[] = {CGI_TEXT(rec, name, "t", CGI_FIELD_REQUIRED)};
    static constexpr cgi_field kLimited[] = {CGI_FIELD(rec, name, "t", CGI_FIELD_REQUIRED, 0, 5)};
    static const cgi_key_rule kText[] = {{"t", CGI_KEY_TEXT, 0, 0}};
    auto sched = std::make_unique<week_schedule>();
    for (const char *value : {R"("\u0000")", R"("a\u0000")", R"("\u0000a")", R"("ab\u0000cd")", R"("ab")"}) {
        bool nul = std::strstr(value, "u0000") != nullptr;
        std::string body = std::string(R"({"t":)") + value + R"(,"s":[[[)" + value + R"(,"09:00",1]]],"a":[)" +
                           value + R"(],"h":{"url":)" + value + "}}";
        JsonPtr o(get_request_tokener_json_object(body.c_str()));
        ASSERT_TRUE(o) << body;
        EXPECT_EQ(cgi_check_keys(o.get(), kText), nul ? -1 : 0) << value;
        for (const cgi_field_map &map : {cgi_fields(kCut, sizeof(rec)), cgi_fields(kLimited, sizeof(rec))}) {
            rec r = {"keep"};
            EXPECT_EQ(cgi_fields_from_json(map, o.get(), &r), nul ? -1 : 0) << value;
            EXPECT_STREQ(r.name, nul ? "keep" : "ab") << value;
        }
        char buf[8] = "keep";
        EXPECT_EQ(on_cgi_get_string_from_json(o.get(), "t", buf, sizeof buf), nul ? -1 : 0) << value;
        EXPECT_STREQ(buf, nul ? "keep" : "ab") << value;
        const char *text = nul ? "" : "ab";
        EXPECT_STREQ(qv_json_get_string(o.get(), "t"), text) << value;
        ASSERT_EQ(get_schedule_by_json(o.get(), "s", sched.get()), 0);
        EXPECT_STREQ(sched->schedule_day[0].schedule_item[0].start_time, text) << value;
        tri_chn_alarm_item trigger[2] = {};
        ASSERT_EQ(get_event_chn_alarmout_by_object(1, o.get(), "a", trigger), 0);
        EXPECT_STREQ(trigger[0].text, text) << value;
        http_notification_param http;
        ASSERT_EQ(get_http_params_by_json(1, &http, o.get(), "h"), 0);
        EXPECT_STREQ(http.url, text) << value;
    }
}

// --- multipart reader

struct Parsed {
    int rc;
    std::vector<std::string> entries;  // attr|file_name|content_type|data
};

// Parses body as the request's multipart body; the form entries stay for the test to read
// (the next parse releases them).
int parse_body(const std::string &boundary, const std::string &body, int length = -1)
{
    unit_root();
    cgiReleaseResources();
    FILE *in = fmemopen(const_cast<char *>(body.data()), body.size(), "rb");
    int rc = cgiParseMultipartBody(in, length < 0 ? static_cast<long>(body.size()) : length, boundary.c_str());
    std::fclose(in);
    return rc;
}

Parsed parse(const std::string &boundary, const std::string &body, int length = -1)
{
    Parsed p;
    p.rc = parse_body(boundary, body, length);
    for (FormEntry *e = cgiFormEntries(); e; e = e->next) {
        std::string data = e->value;
        if (e->temp_file_name[0])
            data = qv_slurp(e->temp_file_name);
        p.entries.push_back(std::string(e->attr) + "|" + e->file_name + "|" + e->content_type + "|" + data);
    }
    return p;
}

TEST(Multipart, PartsAreSplitExactly)
{
    std::string tricky = "a\r\nb\r\n--B\r\n--Bx\r\r\n-\r\n--";
    struct Case {
        std::string name, body;
        std::vector<std::string> want;
    } cases[] = {
        {"file and field",
         multipart_body("Bnd", {{"file", "f.bin", tricky, "application/octet-stream", ""}, {"k", {}, "v", "", ""}}),
         {"file|f.bin|application/octet-stream|" + tricky, "k|||v"}},
        {"unquoted and extra attributes",
         multipart_body("Bnd", {{"", {}, "1", "text/plain; charset=utf-8", "form-data; name=k; x=\"y\"; filename=n.txt"}}),
         {"k|n.txt|text/plain|1"}},
        // Reading goes on where the skipped part's headers ended; its data ends the form.
        {"not form-data is skipped",
         multipart_body("Bnd", {{"", {}, "1", "", "attachment; name=\"z\""}, {"k", {}, "2", "", ""}}),
         {}},
        {"preamble without boundary", "just text, no boundary", {}},
        {"nothing after the first boundary", "--Bnd", {}},
        {"memory part past 256 bytes", multipart_body("Bnd", {{"big", {}, std::string(1000, 'm'), "", ""}}),
         {"big|||" + std::string(1000, 'm')}},
    };
    for (const Case &c : cases) {
        Parsed p = parse("Bnd", c.body);
        EXPECT_EQ(p.rc, 0) << c.name;
        EXPECT_EQ(p.entries, c.want) << c.name;
    }
    EXPECT_TRUE(qv_list_dir(unit_root().path("/tmp")).empty());
}

TEST(Multipart, FindAndFindNext)
{
    std::string body = multipart_body("B", {{"file", "1.txt", "one", "", ""}, {"x", {}, "", "", ""},
                                            {"file", "2.txt", "two", "", ""}});
    ASSERT_EQ(parse_body("B", body), 0);
    FormEntry *a = cgiFindFormEntry("file");
    ASSERT_TRUE(a);
    EXPECT_STREQ(a->file_name, "1.txt");
    FormEntry *b = cgiFindNextFormEntry();
    ASSERT_TRUE(b);
    EXPECT_STREQ(b->file_name, "2.txt");
    EXPECT_EQ(cgiFindNextFormEntry(), nullptr);

    char name[6];
    EXPECT_EQ(cgiFormFileName("file", name, sizeof name), cgiFormSuccess);
    EXPECT_EQ(cgiFormFileName("file", name, 5), cgiFormTruncated);
    EXPECT_STREQ(name, "1.tx");
    EXPECT_EQ(cgiFormFileName("x", name, sizeof name), cgiFormNoFileName);
    EXPECT_EQ(cgiFormFileName("nope", name, sizeof name), cgiFormNotFound);
    EXPECT_STREQ(name, "");
    std::string path = a->temp_file_name;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    cgiReleaseResources();
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST(Multipart, BodyEndingInsideAPartFailsAndLeavesNoFile)
{
    std::string complete = multipart_body("B", {{"k", {}, "v", "", ""}}, false);
    struct Case {
        std::string body;
        int length;
    } cases[] = {
        {complete + "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a\"\r\n\r\nhalf", -1},
        {complete + "--B\r\nContent-Disposition: form-data; name=\"k2\"\r\n\r\nhalf", -1},
        // The length ends the body before the input does.
        {multipart_body("B", {{"file", "a", "0123456789", "", ""}}), 70},
    };
    for (const Case &c : cases) {
        Parsed p = parse("B", c.body, c.length);
        EXPECT_EQ(p.rc, cgiParseIO) << c.body;
        EXPECT_TRUE(qv_list_dir(unit_root().path("/tmp")).empty());
    }
    EXPECT_EQ(parse("B", "--B\r\n", 0).rc, 0);  // no length: an empty form
}

TEST(Multipart, HeaderLineAndValueReading)
{
    const char *names[] = {"name", "filename", nullptr};
    char field[16], file[8];
    char *values[] = {field, file};
    char main_part[16];
    mpParseHeaderValue(" \"form-data\" junk; NAME = \"a;b\" ; filename=abcdefghijk", main_part, sizeof main_part,
                       names, values, 8);
    EXPECT_STREQ(main_part, "form-data");
    EXPECT_STREQ(field, "a;b");
    EXPECT_STREQ(file, "abcdefg");

    std::string text = "  Content-Disposition : form-data; filename=\"C:\\x.txt\"\r\n\r\n";
    MultipartReader r{};
    r.length = static_cast<long>(text.size());
    r.in = fmemopen(text.data(), text.size(), "rb");
    char name[64], value[64];
    EXPECT_TRUE(mpReadHeaderLine(&r, name, sizeof name, value, sizeof value));
    EXPECT_STREQ(name, "Content-Disposition");
    EXPECT_STREQ(value, "form-data; filename=\"C\\x.txt\"");
    EXPECT_FALSE(mpReadHeaderLine(&r, name, sizeof name, value, sizeof value));
    std::fclose(r.in);

    EXPECT_TRUE(cgiStrEqualNoCase("Form-Data", "form-data"));
    EXPECT_FALSE(cgiStrEqualNoCase("form-data ", "form-data"));
    EXPECT_TRUE(cgiStrStartsNoCase("BOUNDARY=x", "boundary="));
    EXPECT_FALSE(cgiStrStartsNoCase("bound", "boundary="));
}

TEST(Multipart, PutBackKeepsOrderAndRefusesOverflow)
{
    MultipartReader r{};
    ASSERT_EQ(mpPutBack(&r, "cd", 2), 0);
    ASSERT_EQ(mpPutBack(&r, "ab", 2), 0);
    char buf[8] = {};
    EXPECT_EQ(mpRead(&r, buf, 8), 4);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(mpRead(&r, buf, 1), -1);
    std::string big(MP_RING_SIZE, 'x');
    EXPECT_EQ(mpPutBack(&r, big.data(), MP_RING_SIZE), -1);
    EXPECT_EQ(mpPutBack(&r, big.data(), MP_RING_SIZE - 1), 0);
}

// --- upload names

TEST(Upload, SanitizeAndQueryParam)
{
    struct Case {
        const char *name;
        int rc;
        const char *want;
    } cases[] = {
        {"a.txt", 0, "a.txt"},         {"a b&c.sh", 0, "a_b_c.sh"},   {"x\x01y\x7f.z", 0, "xy_.z"},
        {"..", -1, ""},                {"a..b", -1, ""},              {".hidden", -1, ""},
        {"", -1, ""},                  {"\x01\x02", -1, ""},          {"-n_1.ok", 0, "-n_1.ok"},
    };
    for (const Case &c : cases) {
        char out[128] = "";
        EXPECT_EQ(cgiSanitizeFileName(out, sizeof out, c.name), c.rc) << c.name;
        EXPECT_STREQ(out, c.want) << c.name;
    }
    char out[8];
    EXPECT_EQ(cgiSanitizeFileName(out, sizeof out, "1234567"), 0);
    EXPECT_EQ(cgiSanitizeFileName(out, sizeof out, "12345678"), -1);

    char v[4];
    EXPECT_EQ(cgiGetQueryParam("a=1&param:abcdef&b", "param:", v, sizeof v), 0);
    EXPECT_STREQ(v, "abc");
    EXPECT_EQ(cgiGetQueryParam("a=1", "param:", v, sizeof v), -1);
    EXPECT_EQ(cgiGetQueryParam("a=1", "", v, sizeof v), -1);
    EXPECT_EQ(cgiGetQueryParam("param:", "param:", v, sizeof v), 0);
    EXPECT_STREQ(v, "");

    char rpl[64];
    strrpl(rpl, "%22a%22%2", "%22", "\"");
    EXPECT_STREQ(rpl, "\"a\"%2");
}

TEST(Upload, NoHandlerRunsWhenTheFileCannotBeStored)
{
    const TestRoot &root = unit_root();
    std::string body = multipart_body("B", {{"file", "a.txt", "new", "", ""}});
    ASSERT_EQ(parse_body("B", body), 0);
    // Both the client's name and the fallback names of the next seconds are taken.
    std::vector<std::string> taken = {root.path("/tmp/a.txt")};
    for (long t = time(nullptr); t < time(nullptr) + 3; ++t)
        taken.push_back(root.path("/tmp/upload_" + std::to_string(t) + "_" + std::to_string(getpid()) + ".txt"));
    for (const std::string &f : taken)
        ASSERT_EQ(qv_write_file(f.c_str(), "old", 3), 0);

    static int called;
    called = 0;
    WebResEntry table[] = {{"/upx", [](char *) { called = 1; }, web_right::any_session, web_upload::stored}};
    ASSERT_EQ(WebResRegister(table, 1), 0);
    cgiPathInfo = "/upx";
    size_t log_before = log_text().size();
    cgiDealUpload();
    EXPECT_EQ(called, 0);
    EXPECT_NE(log_text().substr(log_before).find("upload of /upx not stored"), std::string::npos);
    for (const std::string &f : taken) {
        EXPECT_EQ(qv_slurp(f), "old");
        ::unlink(f.c_str());
    }
    cgiReleaseResources();
    EXPECT_TRUE(qv_list_dir(root.path("/tmp")).empty());
    WebResUnregister(table, 1);
    cgiPathInfo = "";
}

TEST(Upload, AStoredPathThatDoesNotFitIsNotUsed)
{
    const TestRoot &root = unit_root();
    ASSERT_EQ(parse_body("B", multipart_body("B", {{"file", "a.txt", "new", "", ""}})), 0);
    // The temporary file so deep that its folder and stored name overflow the data string.
    std::string top = root.path("/tmp"), deep = top;
    while (deep.size() < 1100)
        deep += "/" + std::string(200, 'd');
    ASSERT_EQ(qv_mkdirs(deep.c_str()), 0);
    FormEntry *e = cgiFindFormEntry("file");
    std::string temp = deep + "/cgicXXXXXX";
    ASSERT_EQ(::rename(e->temp_file_name, temp.c_str()), 0);
    std::free(e->temp_file_name);
    e->temp_file_name = strdup(temp.c_str());

    static int called;
    called = 0;
    WebResEntry table[] = {{"/upx", [](char *) { called = 1; }, web_right::any_session, web_upload::stored}};
    ASSERT_EQ(WebResRegister(table, 1), 0);
    cgiPathInfo = "/upx";
    cgiDealUpload();
    EXPECT_EQ(called, 0);
    cgiReleaseResources();
    for (; deep != top; deep.resize(deep.rfind('/')))
        EXPECT_EQ(::rmdir(deep.c_str()), 0) << "left behind in " << deep;
    WebResUnregister(table, 1);
    cgiPathInfo = "";
}

// --- session store and gate helpers

TEST(Session, LifeOfASession)
{
    TestRoot root;
    std::string store = root.path("/var/run/sessions");
    const int64_t t0 = 1800000000;
    char id[CGI_SESSION_ID_LEN + 1], other[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(store.c_str(), "admin", 7, 2, t0, id), 0);
    ASSERT_EQ(cgi_session_create(store.c_str(), "guest", 8, 1, t0, other), 0);
    EXPECT_TRUE(cgi_session_id_valid(id));
    EXPECT_STRNE(id, other);

    cgi_session s{};
    ASSERT_EQ(cgi_session_validate(store.c_str(), id, t0 + CGI_SESSION_IDLE_SECONDS - 1, &s), 0);
    EXPECT_STREQ(s.user_name, "admin");
    EXPECT_EQ(s.user_id, 7);
    EXPECT_EQ(s.user_type, 2);
    EXPECT_EQ(cgi_session_validate(store.c_str(), id, t0 + CGI_SESSION_IDLE_SECONDS, nullptr), -1);

    // Use keeps it alive.
    ASSERT_EQ(cgi_session_touch(store.c_str(), id, t0 + 1000, nullptr), 0);
    EXPECT_EQ(cgi_session_validate(store.c_str(), id, t0 + 1000 + CGI_SESSION_IDLE_SECONDS - 1, nullptr), 0);
    EXPECT_EQ(cgi_session_validate(store.c_str(), other, t0 + 1000 + CGI_SESSION_IDLE_SECONDS - 1, nullptr), -1);

    EXPECT_EQ(cgi_session_delete(store.c_str(), id), 0);
    EXPECT_EQ(cgi_session_validate(store.c_str(), id, t0 + 1001, nullptr), -1);
    EXPECT_EQ(cgi_session_delete(store.c_str(), id), -1);

    for (const char *bad : {"", "123", "1234567890123456789012345678901a", "123456789012345678901234567890123"})
        EXPECT_EQ(cgi_session_validate(store.c_str(), bad, t0, nullptr), -1) << bad;

    // The store is private and holds no id in the clear.
    struct stat st;
    ASSERT_EQ(stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string bytes = qv_slurp(store);
    EXPECT_EQ(bytes.find(other), std::string::npos);
    unsigned char digest[32];
    unsigned int dlen = 0;
    ASSERT_EQ(EVP_Digest(other, CGI_SESSION_ID_LEN, digest, &dlen, EVP_sha256(), nullptr), 1);
    EXPECT_NE(bytes.find(std::string(reinterpret_cast<char *>(digest), 32)), std::string::npos);
    EXPECT_EQ(bytes.size() % sizeof(cgi_session), 0u);
    EXPECT_EQ(cgi_session_validate(root.path("/var/run/none").c_str(), other, t0, nullptr), -1);
}

TEST(Session, ExpiredSessionsLeaveTheStore)
{
    TestRoot root;
    std::string store = root.path("/var/run/sessions");
    char a[CGI_SESSION_ID_LEN + 1], b[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(store.c_str(), "a", 1, 0, 1000, a), 0);
    ASSERT_EQ(cgi_session_create(store.c_str(), "b", 2, 0, 1000 + CGI_SESSION_IDLE_SECONDS, b), 0);
    EXPECT_EQ(qv_slurp(store).size(), sizeof(cgi_session));
}

TEST(Gate, HostAndCookieHelpers)
{
    struct Case {
        const char *url, *host;
        int same;
    } cases[] = {
        {"http://nvr:8080", "nvr:8080", 1},     {"https://NVR:8080/x?y", "nvr:8080", 1},
        {"http://nvr:8080", "nvr", 0},          {"http://nvr", "nvr:8080", 0},
        {"null", "nvr", 0},                     {"http://a@nvr", "nvr", 0},
        {"/relative", "nvr", 0},                {"http://nvr", "", 0},
        {"http://nvr.evil", "nvr", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cgi_same_host(c.url, c.host), c.same) << c.url << " " << c.host;

    char v[8];
    EXPECT_EQ(cgi_cookie_value("a=1; sessionId=42 ;b=2", "sessionId", v, sizeof v), 0);
    EXPECT_STREQ(v, "42");
    EXPECT_EQ(cgi_cookie_value("xsessionId=42", "sessionId", v, sizeof v), -1);
    EXPECT_EQ(cgi_cookie_value("sessionId", "sessionId", v, sizeof v), -1);
    // Open is what the registered row says.
    static const WebResEntry kRows[] = {{"/9000", nullptr, web_right::open}, {"/9001", nullptr, web_right::any_session}};
    ASSERT_EQ(WebResRegister(kRows, 2), 0);
    EXPECT_TRUE(cgi_path_is_open("/9000"));
    EXPECT_FALSE(cgi_path_is_open("/9001"));
    EXPECT_FALSE(cgi_path_is_open("/9000/"));
    EXPECT_FALSE(cgi_path_is_open("/9002"));
    WebResUnregister(kRows, 2);
}

// --- debug log

TEST(DebugLog, RotatesOncePastTheLimit)
{
    std::string path = unit_root().path(qvpath::kCgiLog), old = path + ".1";
    std::string big(512 * 1024, 'x');
    ASSERT_EQ(qv_write_file(path.c_str(), big.data(), big.size()), 0);
    ASSERT_EQ(qv_write_file(old.c_str(), "older", 5), 0);
    EXPECT_EQ(cgi_log("f.cpp", 7, "fn", "after %d", 1), 0);
    EXPECT_EQ(qv_slurp(old).size(), big.size());
    std::string now = qv_slurp(path);
    EXPECT_TRUE(qv_like(now, "[oran debug] ####-##-## ##:##:##  f.cpp:7 in fn: after 1\n"))
        << now;
    // A message longer than a line is cut, still ending the line.
    std::string huge(5000, 'm');
    EXPECT_EQ(cgi_log("f.cpp", 8, "", "%s", huge.c_str()), 0);
    now = qv_slurp(path);
    EXPECT_EQ(now.back(), '\n');
    EXPECT_EQ(now.size() - now.find("\n") - 1, 2047u);
    ::unlink(path.c_str());
    ::unlink(old.c_str());
}

} // namespace

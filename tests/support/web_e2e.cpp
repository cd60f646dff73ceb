/*
 * Runs CGI requests against a fake core and an SQLite database under one temporary root, and
 * checks what comes back. SetUp restores the default rows, logs an administrator in and starts the
 * core; get and post then build a request, which run sends with that session. Tests look at three
 * things afterwards: the answer, the requests the core recorded, and the database through
 * exec_sql, which opens a connection of its own. The root outlives the single test, so files a
 * test leaves there are still present in the next one unless SetUp replaces them.
 */
#include "tests/support/web_e2e.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <sqlite3.h>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/broken_db.h"
#include "webcgi/frontend/session.h"

// Null until RootEnvironment has run its SetUp, so it must not be used by static initialisers.
TestRoot *WebE2E::root = nullptr;

// Compared with the whole header block, so an additional header line fails expect_text and
// expect_json too.
const std::string kTextHeader = "Content-type: text/plain";
const std::string kJsonHeader = "Content-type: application/json";

namespace {

// One root for the whole program, whatever the suite: the simulation hooks of this process
// read QV_SIM_ROOT once.
struct RootEnvironment : ::testing::Environment {
    void SetUp() override
    {
        WebE2E::root = new TestRoot();
        setenv("QV_SIM_ROOT", WebE2E::root->dir.c_str(), 1);
    }
    void TearDown() override
    {
        delete WebE2E::root;
        WebE2E::root = nullptr;
    }
};
::testing::Environment *const kRootEnvironment = ::testing::AddGlobalTestEnvironment(new RootEnvironment);

} // namespace

void WebE2E::SetUp()
{
    // Every test starts from the default rows. The file itself is kept: the rows are
    // emptied under this process's own connection, then the defaults stored again.
    // A test's broken database and failing writes end with it.
    qvdb_close_all();
    qv_test_mend_database(root->path(qvpath::kDatabase));
    // This first call makes sure the tables exist before the statements below touch them.
    ASSERT_EQ(qvdb_init_file(qvpath::kDatabase), 0) << qvdb_last_error();
    // Comes before the defaults are stored, because a trigger left by fail_writes_of would abort
    // inserts of its kind.
    allow_writes();
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(root->path(qvpath::kDatabase).c_str(), &raw), SQLITE_OK);
    sqlite3_busy_timeout(raw, 5000);
    EXPECT_EQ(sqlite3_exec(raw, "DELETE FROM qv_rows; DELETE FROM qv_named_rows; DELETE FROM qv_params",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    // The rows qvdb_init stores.
    ASSERT_EQ(qvdb_init_file(qvpath::kDatabase), 0) << qvdb_last_error();
    ASSERT_EQ(qvdb_camera_defaults(qvpath::kDatabase), 0) << qvdb_last_error();
    // The session belongs to an enabled administrator, as the access gate requires.
    ASSERT_EQ(write_admin_user(qvpath::kDatabase, "admin", "21232f297a57a5a743894a0e4a801fc3"), 0);
    char id[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(root->path(qvpath::kSessionStore).c_str(), "admin", 0, 0, 0, id), 0);
    // run puts this id into the cookie, so get and post act as the administrator.
    sid = id;
    // Starts without rules; a test adds its own through rule or answer_next.
    core = fake_core_start(root->path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    ASSERT_NE(core, nullptr);
}

// gtest calls this even when an assertion ended SetUp early, when core may still be null. Clearing
// the pointer keeps a repeated call from stopping the same core twice, which matters since
// expect_held_write_fails calls TearDown itself.
void WebE2E::TearDown()
{
    if (core)
        fake_core_stop(core);
    core = nullptr;
}

namespace {

// Takes the request by value, as it adds the cookie and the environment to its own copy. The
// checks do not stop the test, so the caller gets an answer to look at even after a timeout or a
// bad exit status. Anything written to the error stream counts as a failure.
CgiAnswer run(const TestRoot &root, CgiRequest req, const std::string &sid, const std::string &program)
{
    CgiOptions opt;
    opt.program = program;
    req.cookie = "lang=en; userName=guest; sessionId=" + sid;
    // A waited request that gets no answer gives up after 40 ms instead of 40 s.
    req.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    CgiResult r = run_cgi(root, req, opt);
    EXPECT_FALSE(r.timed_out) << req.path;
    EXPECT_EQ(r.exit_status, 0) << req.path;
    EXPECT_TRUE(r.err.empty()) << r.err;
    return split_answer(r.out);
}

// Walks both trees together and stops at the first difference. The argument at grows on the way
// down, so why can name a place such as "$.list[2].id".
bool same_json(json_object *a, json_object *b, const std::string &at, std::string *why)
{
    json_type ta = json_object_get_type(a), tb = json_object_get_type(b);
    // Whole and floating numbers compare by value, so 1 equals 1.0; other values need the same
    // type.
    bool numbers = (ta == json_type_int || ta == json_type_double) &&
                   (tb == json_type_int || tb == json_type_double);
    if (ta != tb && !numbers) {
        *why = at + ": type differs";
        return false;
    }
    if (numbers) {
        if (json_object_get_double(a) != json_object_get_double(b)) {
            *why = at + ": " + json_object_to_json_string(a) + " != " + json_object_to_json_string(b);
            return false;
        }
        return true;
    }
    switch (ta) {
    case json_type_object: {
        std::vector<std::string> ka, kb;
        json_object_object_foreach(a, k1, v1) { (void)v1; ka.push_back(k1); }
        json_object_object_foreach(b, k2, v2) { (void)v2; kb.push_back(k2); }
        // The order counts as well: {"a":1,"b":2} differs from {"b":2,"a":1}. Past this check both
        // objects have the same keys, so the lookups below find a member on either side.
        if (ka != kb) {
            *why = at + ": keys differ (or their order)";
            return false;
        }
        for (const std::string &k : ka)
            if (!same_json(json_object_object_get(a, k.c_str()), json_object_object_get(b, k.c_str()),
                           at + "." + k, why))
                return false;
        return true;
    }
    case json_type_array: {
        size_t n = json_object_array_length(a);
        if (n != json_object_array_length(b)) {
            *why = at + ": array lengths differ";
            return false;
        }
        for (size_t i = 0; i < n; i++)
            if (!same_json(json_object_array_get_idx(a, i), json_object_array_get_idx(b, i),
                           at + "[" + std::to_string(i) + "]", why))
                return false;
        return true;
    }
    case json_type_string:
        if (std::string(json_object_get_string(a)) != json_object_get_string(b)) {
            *why = at + ": \"" + json_object_get_string(a) + "\" != \"" + json_object_get_string(b) + "\"";
            return false;
        }
        return true;
    case json_type_boolean:
        return json_object_get_boolean(a) == json_object_get_boolean(b);
    // Only null arrives here, since numbers have returned above and the types are equal.
    default:
        return true;
    }
}

} // namespace

CgiAnswer WebE2E::get(const std::string &path, const std::string &query)
{
    CgiRequest req;
    req.path = path;
    req.query = query;
    return run(*root, req, sid, program);
}

CgiAnswer WebE2E::post(const std::string &path, const std::string &body)
{
    CgiRequest req;
    req.method = "POST";
    req.path = path;
    req.content_type = "application/json";
    req.body = body;
    return run(*root, req, sid, program);
}

// Waits until the core is idle, so that notices sent by the page are recorded before the test
// reads them. An answer with no bytes at all is accepted as silence; any other has to be complete.
CgiAnswer WebE2E::call(const std::string &path, const std::string &body)
{
    CgiAnswer a = body.empty() ? get(path, "") : post(path, body);
    EXPECT_TRUE(fake_core_wait_idle(core, 10000));
    if (!a.headers.empty() || !a.body.empty()) {
        EXPECT_TRUE(a.complete) << a.headers << a.body;
    }
    return a;
}

// The result is null when the body does not parse, and a wrong header does not stop the test, so
// callers should check the pointer before use.
JsonPtr WebE2E::call_json(const std::string &path, const std::string &body)
{
    CgiAnswer a = call(path, body);
    EXPECT_EQ(header_value(a.headers, "Content-type"), "application/json") << path << ": " << a.body;
    return JsonPtr(json_tokener_parse(a.body.c_str()));
}

std::string WebE2E::call_text(const std::string &path, const std::string &body)
{
    CgiAnswer a = call(path, body);
    EXPECT_EQ(header_value(a.headers, "Content-type"), "text/plain") << path << ": " << a.body;
    return a.body;
}

void WebE2E::answer_next(int code, const std::string &payload, int answer_code)
{
    fc_rule r = fc_answer(code, payload);
    // The rule is tied to the next request of this code: with two recorded already, nth is 3. Two
    // calls with no such request between them therefore aim at the same one.
    r.nth = static_cast<int32_t>(fake_core_requests(core, code).size()) + 1;
    // An answer_code of 0 keeps the code that fc_answer chose.
    if (answer_code) {
        r.replies[0].code = answer_code;
        r.replies[0].code_set = 1;
    }
    rule(r);
}

// Waiting first keeps a request still on its way from being missed.
std::vector<fc_request> WebE2E::requests(int code)
{
    EXPECT_TRUE(fake_core_wait_idle(core, 5000));
    return fake_core_requests(core, code);
}

namespace {

// Runs one or more statements on a connection of its own and returns 0 or -1. When out is null,
// result rows are dropped.
int exec_sql(const std::string &sql, std::string *out)
{
    sqlite3 *raw = nullptr;
    if (sqlite3_open(WebE2E::root->path(qvpath::kDatabase).c_str(), &raw) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed.
        sqlite3_close(raw);
        return -1;
    }
    sqlite3_busy_timeout(raw, 5000);
    // Columns are joined by "|" and a row ends with a line break, so the values 7 and NULL become
    // "7|NULL".
    auto add = [](void *ctx, int n, char **values, char **) {
        auto *text = static_cast<std::string *>(ctx);
        for (int i = 0; i < n; i++)
            *text += std::string(values[i] ? values[i] : "NULL") + (i + 1 < n ? "|" : "\n");
        return 0;
    };
    // The plus turns the lambda into a function pointer, which the conditional needs to share a
    // type with nullptr.
    int rc = sqlite3_exec(raw, sql.c_str(), out ? +add : nullptr, out, nullptr);
    sqlite3_close(raw);
    return rc == SQLITE_OK ? 0 : -1;
}

} // namespace

// The page's own answer to broken JSON is the yardstick: valid JSON that is no object must be
// answered in the same way, change no row and send nothing to the core.
void expect_bare_values_refused(WebE2E &t, const std::vector<std::string> &paths)
{
    std::string before = database_dump();
    for (const std::string &path : paths) {
        std::string unparsable = t.post(path, "{").body;
        for (const char *b : {"[]", "1", "\"x\""}) {
            SCOPED_TRACE(path + " " + b);
            EXPECT_EQ(t.post(path, b).body, unparsable);
        }
    }
    EXPECT_EQ(database_dump(), before);
    EXPECT_TRUE(t.requests().empty());
}

std::string database_dump()
{
    std::string out;
    // Sorting makes equal contents give equal text whatever the storage order, and hex keeps
    // binary data printable.
    EXPECT_EQ(exec_sql("SELECT kind,k1,k2,k3,hex(data) FROM qv_rows ORDER BY 1,2,3,4;"
                       "SELECT kind,name,k1,hex(data) FROM qv_named_rows ORDER BY 1,2,3;"
                       "SELECT key,value FROM qv_params ORDER BY 1",
                       &out),
              0);
    return out;
}

// Installs two triggers, so inserts and updates of this kind in qv_rows abort while deletes and
// other kinds still work. The kind becomes part of the trigger's name, so it must consist of
// characters valid in a plain SQL name. They last until allow_writes drops them.
void fail_writes_of(const char *kind)
{
    std::string k(kind);
    std::string sql;
    for (const char *when : {"INSERT", "UPDATE"})
        sql += std::string("CREATE TRIGGER IF NOT EXISTS fail_") + when + "_" + k + " BEFORE " + when +
               " ON qv_rows WHEN NEW.kind='" + k + "' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;";
    EXPECT_EQ(exec_sql(sql, nullptr), 0);
}

// Collects the names before dropping anything. It removes every trigger in the database, not just
// those made by fail_writes_of.
void allow_writes()
{
    std::string names;
    ASSERT_EQ(exec_sql("SELECT name FROM sqlite_master WHERE type='trigger'", &names), 0);
    size_t at = 0;
    // Each name ends with a line break, so an empty list skips the loop.
    for (size_t nl; (nl = names.find('\n', at)) != std::string::npos; at = nl + 1)
        EXPECT_EQ(exec_sql("DROP TRIGGER \"" + names.substr(at, nl - at) + "\"", nullptr), 0);
}

void expect_text(const CgiAnswer &a, const std::string &text)
{
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.headers, kTextHeader);
    EXPECT_EQ(a.body, text);
}

void expect_json(const CgiAnswer &a, const std::string &expected)
{
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.headers, kJsonHeader);
    json_object *got = json_tokener_parse(a.body.c_str());
    json_object *want = json_tokener_parse(expected.c_str());
    // The expected text is checked first, so a typing mistake in a test is not blamed on the page.
    ASSERT_NE(want, nullptr) << "bad expected JSON: " << expected;
    ASSERT_NE(got, nullptr) << "answer is not JSON: " << a.body;
    std::string why;
    EXPECT_TRUE(same_json(got, want, "$", &why)) << why << "\n got: " << a.body << "\nwant: " << expected;
    json_object_put(got);
    json_object_put(want);
}

// Silence means no header, no body and no complete answer.
void expect_silent(const CgiAnswer &a)
{
    EXPECT_FALSE(a.complete);
    EXPECT_EQ(a.headers + a.body, "");
}

// Stores a row whose data is a single zero byte, to show how a page copes with a row that is
// present but too short for its record.
void spoil_row(const char *kind, int chn)
{
    std::string sql = std::string("INSERT OR REPLACE INTO qv_rows(kind,k1,data) VALUES('") + kind + "'," +
                      std::to_string(chn) + ",x'00')";
    EXPECT_EQ(exec_sql(sql, nullptr), 0);
}

std::string bytes_of_status(int32_t status) { return bytes_of(status); }

std::vector<int32_t> request_ints(const fc_request &req)
{
    // Division drops an incomplete last number: 10 bytes give two.
    std::vector<int32_t> v(req.payload.size() / 4);
    if (!v.empty())
        std::memcpy(v.data(), req.payload.data(), v.size() * 4);
    return v;
}

// For another code rec is left untouched, so read it only after a true result.
bool op_log_of(const fc_request &req, op_log_info *rec)
{
    return req.code == REQ_OP_LOG_ADD && payload_as(req, rec);
}

op_log_info expect_op_log(const std::vector<fc_request> &reqs, int64_t sub_type, int param_type, int chn)
{
    op_log_info rec = one_request<op_log_info>(reqs, REQ_OP_LOG_ADD);
    EXPECT_EQ(rec.main_type, 4);
    EXPECT_EQ(rec.sub_type, sub_type);
    EXPECT_EQ(rec.param_type, param_type);
    // The log counts channels from 1: chn 0 is expected as 1 and chn 3 as 4, while a negative chn,
    // meaning no channel, is expected as 0.
    EXPECT_EQ(rec.chnid, chn >= 0 ? chn + 1 : 0);
    return rec;
}

int jint(json_object *obj, const char *key) { return qv_json_get_int(obj, key); }

// The marker keeps a missing key apart from one that holds an empty string.
std::string jstr(json_object *obj, const char *key)
{
    json_object *v = qv_json_get(obj, key);
    return v ? json_object_get_string(v) : "<absent>";
}

// json-c walks the keys in the order they were added, so a test can check the order too.
std::vector<std::string> jkeys(json_object *obj)
{
    std::vector<std::string> keys;
    json_object_object_foreach(obj, k, v)
    {
        (void)v;
        keys.push_back(k);
    }
    return keys;
}

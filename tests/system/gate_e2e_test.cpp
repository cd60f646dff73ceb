// Rights on every registered resource, and what ends a session, end to end.

#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <sqlite3.h>

#include "common/paths.h"
#include "tests/system/system_e2e.h"
#include "webcgi/frontend/module.h"
#include "webcgi/frontend/session.h"

namespace {

using Gate = SystemE2E;

const std::string kUnauthorized = "Unauthorized";
const std::string kForbidden = "Forbidden";

bool refused(const CgiAnswer &a, const std::string &why)
{
    return header_value(a.headers, "Status").rfind(why == kForbidden ? "403" : "401", 0) == 0 && a.body == why;
}

std::string session_of(int id, const std::string &name, int type)
{
    char sid[CGI_SESSION_ID_LEN + 1];
    EXPECT_EQ(cgi_session_create(nullptr, name.c_str(), id, type, 0, sid), 0);
    return sid;
}

// Every resource of every module in this program (the same tables as webcgi_sim's).
std::vector<WebResEntry> all_rows()
{
    std::vector<WebResEntry> rows;
    for (int i = 0; i < cgi_module_count(); ++i) {
        const cgi_module *m = cgi_module_at(i);
        rows.insert(rows.end(), m->resources, m->resources + m->resource_count);
    }
    return rows;
}

TEST_F(Gate, EveryRegisteredPathNeedsItsRight)
{
    std::vector<WebResEntry> rows = all_rows();
    ASSERT_GT(rows.size(), 30u);
    seed_user(2, "nothing", 1);
    std::set<std::string> open;
    for (const WebResEntry &e : rows) {
        SCOPED_TRACE(e.path);
        std::string none = session_of(2, "nothing", 1);  // a fresh one: "/1014" ends its session
        CgiAnswer anon = get_as("", e.path);
        CgiAnswer bare = get_as(none, e.path);
        if (e.right == web_right::open) {
            open.insert(e.path);
            EXPECT_FALSE(refused(anon, kUnauthorized) || refused(anon, kForbidden));
            continue;
        }
        EXPECT_TRUE(refused(anon, kUnauthorized)) << anon.headers << anon.body;
        if (e.right == web_right::any_session) {
            EXPECT_FALSE(refused(bare, kForbidden) || refused(bare, kUnauthorized));
            continue;
        }
        EXPECT_TRUE(refused(bare, kForbidden)) << bare.headers << bare.body;
        // With the right (or as an administrator) it runs.
        std::string with;
        if (e.right == web_right::administrator) {
            with = sid;
        } else {
            seed_user(3, "holder", 2, {static_cast<int>(e.right)});
            with = session_of(3, "holder", 2);
        }
        CgiAnswer ran = get_as(with, e.path);
        EXPECT_FALSE(refused(ran, kForbidden) || refused(ran, kUnauthorized)) << ran.body;
    }
    for (const std::string &p : open)
        EXPECT_TRUE(p == "/1000" || p == "/1018" || p == "/json" || p == "/1005") << p << " needs no session";
}

TEST_F(Gate, SessionEndsWhenItsUserRowChanges)
{
    struct Case {
        const char *what;
        void (*change)(user_info *row);
    } cases[] = {
        {"deleted", [](user_info *r) { std::memset(r, 0, sizeof *r); r->id = 3; }},
        {"disabled", [](user_info *r) { r->enable = 0; }},
        {"renamed", [](user_info *r) { qv_copy_text(r->name, "other"); }},
        {"cannot log in", [](user_info *r) { r->type = 3; }},
    };
    for (const Case &c : cases) {
        user_info row = seed_user(3, "viewer", 1);
        std::string s = session_of(3, "viewer", 1);
        EXPECT_EQ(get_as(s, "/1014").body, "OK") << "logout is any session's";
        s = session_of(3, "viewer", 1);
        user_info changed = row;
        c.change(&changed);
        ASSERT_EQ(write_user(qvpath::kDatabase, &changed), 0);
        EXPECT_TRUE(refused(get_as(s, "/1014"), kUnauthorized)) << c.what;
        ASSERT_EQ(write_user(qvpath::kDatabase, &row), 0);
        EXPECT_TRUE(refused(get_as(s, "/1014"), kUnauthorized)) << c.what << ": the session stays ended";
    }
}

// The gate keeps what it read of the user's row with the session and reads the row again
// only after the database changed: every change, and a database file put in place of the
// old one, must still reach the next request.
TEST_F(Gate, KeptRightsFollowEveryChangeOfTheDatabase)
{
    const int camera = static_cast<int>(web_right::camera);
    seed_user(3, "viewer", 1, {camera});
    std::string s = session_of(3, "viewer", 1);
    for (int round = 0; round < 2; ++round)  // the second runs on what the first kept
        EXPECT_FALSE(refused(get_as(s, "/2000", "{\"chnid\":1}"), kForbidden)) << round;
    seed_user(3, "viewer", 1, {});
    EXPECT_TRUE(refused(get_as(s, "/2000", "{\"chnid\":1}"), kForbidden));

    // A copy without the right, changed once as the live file is below, so both stand at
    // the same change count when the copy replaces the live file.
    std::string live = root->path(qvpath::kDatabase), copy = live + ".restored";
    ASSERT_EQ(std::system(("cp " + live + " " + copy).c_str()), 0);
    seed_user(3, "viewer", 1, {camera});
    EXPECT_FALSE(refused(get_as(s, "/2000", "{\"chnid\":1}"), kForbidden));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT OR REPLACE INTO qv_params(key, value) VALUES('x', 'y')", nullptr, nullptr,
                           nullptr), SQLITE_OK);
    sqlite3_close(db);
    qvdb_stamp before{}, restored{};
    ASSERT_EQ(qvdb_read_stamp(qvpath::kDatabase, &before), 0);
    qvdb_close_all();
    ASSERT_EQ(::rename(copy.c_str(), live.c_str()), 0);
    ASSERT_EQ(qvdb_read_stamp(qvpath::kDatabase, &restored), 0);
    EXPECT_EQ(restored.changes, before.changes);
    EXPECT_TRUE(refused(get_as(s, "/2000", "{\"chnid\":1}"), kForbidden));
}

// An administrator adds a user with live view and status rights; the user logs in and may not
// manage users or cameras; a new password from the administrator ends its session.
TEST_F(Gate, ScenarioAddedUserLimitedThenPasswordChanged)
{
    expect_text(post("/6071", R"({"name":"guard","password":"0123456789abcdef0123456789abcdef","type":1,
        "permission":0,"remotePermission":0,"remoteLiveView":1,"remoteStatus":1,"remoteliveview":"11"})"),
                "id=1");
    std::string s = login("guard", kUserMd5);
    ASSERT_EQ(s.size(), 32u);
    EXPECT_TRUE(refused(get_as(s, "/6070"), kForbidden));
    EXPECT_TRUE(refused(post_as(s, "/6071", R"({"name":"x"})"), kForbidden));
    EXPECT_TRUE(refused(get_as(s, "/2000", "{\"chnid\":1}"), kForbidden)) << "no camera right";
    EXPECT_EQ(get_as(s, "/1014").body, "OK");
    s = login("guard", kUserMd5);

    // The administrator's own session outlives the change; the user's does not.
    expect_text(post("/6072", R"({"id":1,"password":"ffffffffffffffffffffffffffffffff"})"), "OK");
    EXPECT_TRUE(refused(get_as(s, "/1014"), kUnauthorized));
    expect_text(post("/6077", ""), "OK");
    EXPECT_EQ(login("guard", kUserMd5), "");
    EXPECT_EQ(login("guard", "ffffffffffffffffffffffffffffffff").size(), 32u);
}

} // namespace

namespace {

// Every stored row and parameter, as text.
std::string database_text(const std::string &file)
{
    sqlite3 *db = nullptr;
    std::string out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return "unreadable";
    sqlite3_busy_timeout(db, 5000);
    for (const char *sql : {"SELECT kind, k1, k2, k3, hex(data) FROM qv_rows ORDER BY 1, 2, 3, 4",
                            "SELECT kind, name, hex(data) FROM qv_named_rows ORDER BY 1, 2",
                            "SELECT key, value FROM qv_params ORDER BY 1"}) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char *t = sqlite3_column_text(st, c);
                out += t ? reinterpret_cast<const char *>(t) : "";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace

// Handlers that store what an absent key reads as must not take a bare JSON value (an array,
// a number, a text) for an object whose keys are all absent.
TEST_F(Gate, BareJsonValuesChangeNothing)
{
    for (const char *path : {"/7086", "/3301", "/3303", "/6210", "/6170"}) {
        for (const char *body : {"[]", "1", "\"text\"", "[{\"enable\": 1}]"}) {
            SCOPED_TRACE(std::string(path) + " " + body);
            std::string before = database_text(root->path(qvpath::kDatabase));
            CgiAnswer a = post(path, body);
            EXPECT_NE(a.body, "OK");
            EXPECT_EQ(database_text(root->path(qvpath::kDatabase)), before);
        }
    }
}

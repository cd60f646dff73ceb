#include "tests/camera/camera_fixture.h"

#include <sqlite3.h>

#include <cstdlib>

#include "common/spawn.h"
#include "platform/qvdb/qvdb_system.h"

void CameraE2E::SetUp()
{
    db = root.path(qvpath::kDatabase);
    // A fresh database made by qvdb_init.
    std::vector<std::string> words = qv_emulator();
    words.push_back(qv_bin_path("qvdb_init"));
    words.push_back(db);
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    ASSERT_EQ(qv_run(argv.data()), 0);
    // The session belongs to an enabled administrator, as the access gate requires.
    ASSERT_EQ(write_admin_user(db.c_str(), "admin", "21232f297a57a5a743894a0e4a801fc3"), 0);
    char id[CGI_SESSION_ID_LEN + 1];
    ASSERT_EQ(cgi_session_create(root.path(qvpath::kSessionStore).c_str(), "admin", 0, 0, 0, id), 0);
    sid = id;
    fc = fake_core_start(root.path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    ASSERT_NE(fc, nullptr);
}

void CameraE2E::TearDown()
{
    if (fc)
        fake_core_stop(fc);
}

void CameraE2E::answer(int code, const std::string &payload, int answer_code)
{
    fc_rule rule = fc_answer(code, payload);
    rule.nth = static_cast<int32_t>(requests(code).size()) + 1;
    if (answer_code) {
        rule.replies[0].code = answer_code;
        rule.replies[0].code_set = 1;
    }
    fake_core_add_rule(fc, rule);
}

CgiAnswer CameraE2E::call(const std::string &path, const std::string &body)
{
    CgiRequest req;
    req.path = path;
    if (!body.empty()) {
        req.method = "POST";
        req.content_type = "application/json";
        req.body = body;
    }
    req.cookie = "sessionId=" + sid;
    req.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    CgiResult r = run_cgi(root, req);
    EXPECT_FALSE(r.timed_out) << path;
    EXPECT_EQ(r.exit_status, 0) << path << " " << r.err;
    EXPECT_TRUE(fake_core_wait_idle(fc, 10000));
    if (r.out.empty())
        return CgiAnswer{};
    CgiAnswer a = split_answer(r.out);
    EXPECT_TRUE(a.complete) << r.out;
    return a;
}

JsonPtr CameraE2E::call_json(const std::string &path, const std::string &body)
{
    CgiAnswer a = call(path, body);
    EXPECT_EQ(header_value(a.headers, "Content-type"), "application/json") << path << ": " << a.body;
    return JsonPtr(json_tokener_parse(a.body.c_str()));
}

std::string CameraE2E::call_text(const std::string &path, const std::string &body)
{
    CgiAnswer a = call(path, body);
    EXPECT_EQ(header_value(a.headers, "Content-type"), "text/plain") << path << ": " << a.body;
    return a.body;
}

camera_param CameraE2E::camera(int chn)
{
    camera_param row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_camera(db.c_str(), &row, chn), 0);
    return row;
}

std::string CameraE2E::osd_name(int chn)
{
    osd_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_osd(db.c_str(), &row, chn), 0);
    return std::string(row.name, strnlen(row.name, sizeof row.name));
}

void CameraE2E::store_camera(const camera_param &row) { ASSERT_EQ(write_camera(db.c_str(), &row), 0); }

std::vector<int32_t> request_ints(const fc_request &req)
{
    std::vector<int32_t> v(req.payload.size() / 4);
    if (!v.empty())
        std::memcpy(v.data(), req.payload.data(), v.size() * 4);
    return v;
}

bool op_log_of(const fc_request &req, op_log_info *rec)
{
    return req.code == REQ_OP_LOG_ADD && payload_as(req, rec);
}

bool camera_detail_of(const op_log_info &rec, camera_op_detail *detail)
{
    qvfs_detail_head head;
    std::memcpy(&head, rec.detail, sizeof head);
    if (rec.detail_len != static_cast<int32_t>(sizeof head + sizeof *detail) || head.type != 111 ||
        head.len != static_cast<int32_t>(sizeof *detail))
        return false;
    std::memcpy(detail, rec.detail + sizeof head, sizeof *detail);
    return true;
}

std::string bytes_of_status(int32_t status) { return std::string(reinterpret_cast<const char *>(&status), 4); }

int jint(json_object *obj, const char *key) { return qv_json_get_int(obj, key); }

std::string jstr(json_object *obj, const char *key)
{
    json_object *v = qv_json_get(obj, key);
    return v ? json_object_get_string(v) : "<absent>";
}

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

void spoil_row(const std::string &db, const char *kind, int chn)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    std::string sql = std::string("INSERT OR REPLACE INTO qv_rows(kind,k1,data) VALUES('") + kind + "'," +
                      std::to_string(chn) + ",x'00')";
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
}

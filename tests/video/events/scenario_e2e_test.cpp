// A user's walk through the event pages: video loss on a channel and its copy, a PTZ row's
// life, exceptions with two notifications, and a snapshot schedule.

#include "platform/qvdb/qvdb_exception.h"
#include "tests/support/held_database.h"
#include "tests/video/events/vevents_e2e.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"

namespace {

using EventScenario = EventPagesE2E;

TEST_F(EventScenario, AUserSetsUpEventReactions)
{
    // Video loss on channel 3, its audible schedule copied to 3, 4 and 5, channel 4 read back.
    expect_text(post("/6016", R"({"camId": 3, "enable": 1, "triAlarms": 2, "interval": 10})"), "OK");
    expect_text(post("/6017", R"({"camId": 3, "enable": 1, "schedule": )" + schedule_json("00:00", "12:00", 1) + "}"),
                "OK");
    expect_text(post("/6121", R"({"enable": 1, "interval": 10, "cnt": 3, "chnid": [3, 4, 5], "schedule": )" +
                                  schedule_json("00:00", "12:00", 1) + "}"),
                "OK");
    expect_json(get("/6014", "4"), R"({"camId": 4, "enable": 1, "triAlarms": 0, "interval": 10})");
    expect_json(get("/6015", "4"), schedule_answer("00:00", "12:00", 1));
    expect_json(get("/6014", "3"), R"({"camId": 3, "enable": 1, "triAlarms": 2, "interval": 10})");

    // A PTZ row of channel 3's video loss: added, listed, updated, deleted.
    expect_text(post("/6160", R"({"type": 2, "chn_id": 3, "acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2})"),
                "OK");
    expect_json(post("/6161", R"({"type": 2, "chn_id": 3})"),
                R"({"ptzInfo": [{"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2, "acto_ptz_patrol": 0}]})");
    expect_text(post("/6163", R"({"type": 2, "chn_id": 3, "old_chn_id": 6, "acto_ptz_channel": 7, "acto_ptz_type": 2,
        "acto_ptz_patrol": 1})"),
                "OK");
    expect_json(post("/6161", R"({"type": 2, "chn_id": 3})"),
                R"({"ptzInfo": [{"acto_ptz_channel": 7, "acto_ptz_type": 2, "acto_ptz_preset": 0, "acto_ptz_patrol": 1}]})");
    expect_text(post("/6162", R"({"type": 2, "chn_id": 3, "acto_ptz_channel": 7})"), "OK");
    expect_json(post("/6161", R"({"type": 2, "chn_id": 3})"), R"({"ptzInfo": []})");

    // Exceptions with two notifications; the answer hides the passwords, a save keeps them.
    char a[32], b[32];
    get_exception_name(1, a, sizeof a);
    get_exception_name(3, b, sizeof b);
    const std::string http = std::string(R"({")") + a + R"(": {"url": "http://h/1", "username": "x", "password": "s1"}, ")" +
                             b + R"(": {"url": "http://h/3", "username": "y", "password": "s3"}})";
    expect_json(post("/6998", R"({"exception": [1,0,1,0,1,0,1,0,1,0,1,0], "recordFailedMailInterval": 5, "httpParams": )" +
                                  http + "}"), R"({"status":"CGI SUCCESS"})");
    CgiAnswer got = get("/6999", "");
    json_object *obj = json_tokener_parse(got.body.c_str());
    ASSERT_NE(obj, nullptr);
    json_object *member = json_object_object_get(json_object_object_get(obj, "httpParams"), a);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(member, "url")), "http://h/1");
    EXPECT_STREQ(json_object_get_string(json_object_object_get(member, "password")), "");
    // The page sends its answer back as it stands.
    std::string back = json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PLAIN);
    json_object_put(obj);
    expect_json(post("/6998", back), R"({"status":"CGI SUCCESS"})");
    http_notification_param rows[QVDB_EXCEPTION_KINDS];
    ASSERT_EQ(read_http_notification_params_init(kDb, QVDB_EXCEPT_HTTP_TABLE, rows, QVDB_EXCEPTION_KINDS), 0);
    EXPECT_STREQ(rows[1].password, "s1");
    EXPECT_STREQ(rows[3].password, "s3");
    EXPECT_EQ(rows[7].id, -1) << "a kind without a name has no notification";

    // A snapshot schedule for channels 1 and 2.
    expect_text(post("/6175", R"({"cnt": 2, "chnid": [1, 2], "schedule": )" + schedule_json("08:00", "18:00", 1) + "}"),
                "OK");
    expect_json(get("/6174", "2"), schedule_answer("08:00", "18:00", 1));
}

} // namespace

namespace {

TEST_F(EventScenario, FailedWritesAreNotAnsweredAsSuccess)
{
    // Another writer holds the database past the busy timeout: the pages' writes fail.
    CgiAnswer loss, exc, ptz;
    {
        HeldDatabase held(root->path(qvpath::kDatabase));
        loss = post("/6016", R"({"camId": 1, "enable": 1, "triAlarms": 2, "interval": 3})");
        exc = post("/6998", R"({"exception": [1,1,1,1,1,1,1,1], "httpParams": {}})");
        ptz = post("/6165", R"({"camId": 1, "cnt": 1, "chnid": [2]})");
    }
    expect_text(loss, "CGI ERROR");
    EXPECT_EQ(exc.body, R"({status:"CGI ERROR"})");
    expect_text(ptz, "CGI ERROR");
    EXPECT_TRUE(requests().empty()) << "no notice after a failed write";
}

} // namespace

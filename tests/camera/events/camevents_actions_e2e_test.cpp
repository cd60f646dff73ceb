// People counting, POS devices and face detection: their rows, actions and requests.

#include <cstring>
#include <array>
#include <memory>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camevents.h"
#include "tests/camera/events/camevents_e2e.h"
#include "webcgi/camera/events/camera_events.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/action_rows_db.h"

namespace {

// Posts to the people counting, POS and face pages and follows each request to its two ends: the
// rows left in the database and the messages sent to the core service. A set page stores its rows
// first and notifies the service afterwards, so a failed write must leave no request behind. The
// helpers below read back schedules and PTZ rows, and the two JSON fragments kPlan and kPtz are
// reused across the tests so that the expected stored values stay the same. The last tests make
// writes fail to check that a page stores all its parts or none.
const char *kDb = qvpath::kDatabase;

// Returns the first item of the first day as start-end, so kPlan reads back as 06:00-07:00. The
// struct is zeroed before the read, so times that the read does not fill in come out as empty
// text.
std::string schedule_of(const char *table, int id)
{
    auto s = std::make_unique<week_schedule>();
    std::memset(s.get(), 0, sizeof *s);
    EXPECT_EQ(read_event_table_schedule(kDb, s.get(), table, id), 0) << table;
    const schedule_plan &p = s->schedule_day[0].schedule_item[0];
    return std::string(p.start_time) + "-" + p.end_time;
}

// People counting rows have a read call of their own, keyed by group, while the other types share
// one keyed by type and id. The count starts at -1 so that a read that never sets it cannot pass
// for zero rows.
int ptz_rows(int type, int id)
{
    event_ptz_param rows[MAX_EVENT_ROWS];
    int count = -1;
    if (type == EVENT_PTZ_PEOPLECNT)
        EXPECT_EQ(read_peoplecnt_ptz_params(kDb, rows, id, &count), 0);
    else
        EXPECT_EQ(read_ptz_params(kDb, rows, type, id, &count), 0);
    return count;
}

// Nested as days, then the items of a day, then start, end and a number. Only the first day has an
// item, which is the one schedule_of looks at.
const char kPlan[] = R"([[["06:00", "07:00", 1]]])";
const char kPtz[] = R"([{"acto_ptz_channel": 2, "acto_ptz_type": 1, "acto_ptz_preset": 3, "acto_ptz_patrol": 0}])";

TEST_F(CamEvents, GroupSettingsKeepTheirIndexAndOnlyTheGivenRowsChange)
{
    peoplecnt_group rows[QVDB_PEOPLECNT_GROUPS];
    ASSERT_EQ(read_peoplecnt_settings(kDb, rows), 0);
    // Marks a row that the request below does not reach: its array has three elements, so index 5
    // must keep this name.
    qv_copy_text(rows[5].name, "Shop");
    ASSERT_EQ(write_peoplecnt_settings(kDb, rows, QVDB_PEOPLECNT_GROUPS), 0);

    answer(REQ_PEOPLECNT_SETTINGS_SET, fc_bytes(int32_t{0}));
    std::string name(80, 'g');
    // The position in the array picks the row. Element 0 claims groupid 7 yet must land in row 0,
    // which is why row 7 is checked to be still disabled. The third element is not an object, and
    // the page still answers 0.
    expect_json(post("/2067", R"({"groups": [{"groupid": 7, "enable": 1, "stays": 3, "name": ")" + name +
                                  R"(", "tri_channels": "1010"}, {"enable": 1}, 5]})"),
                R"({"res": 0})");
    ASSERT_EQ(read_peoplecnt_settings(kDb, rows), 0);
    EXPECT_EQ(rows[0].groupid, 0) << "an element's groupid never moves a row";
    EXPECT_EQ(rows[0].stays, 3);
    // 80 characters are sent and 63 are kept.
    EXPECT_EQ(std::string(rows[0].name), name.substr(0, 63));
    EXPECT_STREQ(rows[0].tri_channels, "1010");
    EXPECT_EQ(rows[1].enable, 1);
    EXPECT_STREQ(rows[1].name, "") << "an absent text stores an empty one";
    EXPECT_EQ(rows[7].enable, 0);
    EXPECT_STREQ(rows[5].name, "Shop") << "rows beyond the array stay";
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PEOPLECNT_SETTINGS_SET), 0);

    JsonPtr got = answer_json(post("/2066", "{}"));
    ASSERT_TRUE(got);
    json_object *groups = qv_json_get(got.get(), "groups");
    ASSERT_EQ(json_object_array_length(groups), 9u);
    json_object *g5 = json_object_array_get_idx(groups, 5);
    EXPECT_EQ(qv_json_get_int(g5, "groupid"), 5);
    EXPECT_STREQ(qv_json_get_string(g5, "name"), "Shop");
    // The dialog is added only on demand: the same page called with action 1, in the next test,
    // returns it.
    EXPECT_EQ(qv_json_get(g5, "dialog"), nullptr);

    // A number sent as text fails the whole request. The count of 1 below is the earlier
    // successful call, so no second notice went out.
    EXPECT_EQ(post("/2067", R"({"groups": [{"enable": "1"}]})").body, kJsonError);
    EXPECT_EQ(requests(REQ_PEOPLECNT_SETTINGS_SET).size(), 1u);
}

TEST_F(CamEvents, GroupActionIsStoredUnderTheGroupAndAnsweredWithItsAudibleAsEffective)
{
    answer(REQ_PEOPLECNT_ACTION_SET, fc_bytes(int32_t{0}));
    // Audible and effective carry different hours on purpose, so that the comparison after the
    // read-back can tell which plan is answered. The ptzType of 9 must have no influence on where
    // the PTZ rows go.
    expect_json(post("/2070", std::string(R"({"groupid": 4, "audible": )") + kPlan + R"(, "effective": )" +
                                  R"([[["01:00", "02:00", 1]]], "triAlarms": 3, "interval": 20, "ptzType": 9,
                                  "triChnAlarms": ["10", "01"], "whiteInfo": [{"chnid": 1, "mode": 2, "time": 30}],
                                  "httpParams": {"url": "http://h/x", "user": "u", "password": "pw"},
                                  "ptzParams": )" + kPtz + "}"),
                R"({"res": 0})");
    // The notice holds two integers: the group, then -1.
    auto msg = one_request<std::array<int32_t, 2>>(requests(), REQ_PEOPLECNT_ACTION_SET);
    EXPECT_EQ(msg[0], 4);
    EXPECT_EQ(msg[1], -1);

    peoplecnt_event row;
    ASSERT_EQ(read_peoplecnt_event(kDb, &row, 4), 0);
    EXPECT_EQ(row.groupid, 4);
    EXPECT_EQ(row.triAlarms, 3);
    EXPECT_EQ(row.interval, 20);
    EXPECT_EQ(schedule_of("peoplecnt_audible_sche", 4), "06:00-07:00");
    EXPECT_EQ(ptz_rows(EVENT_PTZ_PEOPLECNT, 4), 1) << "PTZ rows under the group, whatever ptzType says";
    white_led_param white[MAX_EVENT_ROWS];
    int count = 0;
    ASSERT_EQ(read_peoplecnt_wled_params(kDb, white, 4, &count), 0);
    EXPECT_EQ(count, 1);
    http_notification_param http;
    ASSERT_EQ(read_http_notification_params(kDb, &http, "people_cnt_http_notification_params", 4), 0);
    EXPECT_STREQ(http.url, "http://h/x");

    JsonPtr got = answer_json(post("/2069", R"({"groupid": 4})"));
    ASSERT_TRUE(got);
    EXPECT_EQ(qv_json_get_int(got.get(), "chnid"), 4);
    // The plans were sent as 06:00-07:00 and 01:00-02:00, so they can only match here because the
    // audible plan is answered under both names.
    EXPECT_EQ(json_text(qv_json_get(got.get(), "effective")), json_text(qv_json_get(got.get(), "audible")));
    EXPECT_EQ(json_object_array_length(qv_json_get(got.get(), "whiteInfo")) > 0, true);
    // Both parts were stored, as the reads above show, but this page leaves them out. The PTZ rows
    // are visible through the group list with action 1.
    EXPECT_EQ(qv_json_get(got.get(), "ptzParams"), nullptr);
    EXPECT_EQ(qv_json_get(got.get(), "httpParams"), nullptr);

    JsonPtr all = answer_json(post("/2066", R"({"action": 1})"));
    json_object *dialog = qv_json_get(json_object_array_get_idx(qv_json_get(all.get(), "groups"), 4), "dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(json_object_array_length(qv_json_get(dialog, "ptzParams")), 1u);

    // Groups run from 0 to 8, so 9 is the first one refused. An id given as text and an empty body
    // are refused as well, by all three pages.
    for (const char *body : {R"({"groupid": 9})", R"({"groupid": -1})", R"({"groupid": "4"})", ""}) {
        EXPECT_EQ(post("/2070", body).body, kJsonError) << body;
        EXPECT_EQ(post("/2069", body).body, kJsonError) << body;
        EXPECT_EQ(post("/2071", body).body, kJsonError) << body;
    }
    EXPECT_EQ(requests(REQ_PEOPLECNT_ACTION_SET).size(), 1u);
}

TEST_F(CamEvents, CounterResetsAndTheirAnswers)
{
    // The service's own result is passed on to the page: 3 here must appear as res 3.
    answer(REQ_PEOPLECNT_DB_RESET, fc_bytes(int32_t{3}));
    answer(REQ_PEOPLECNT_LIVEVIEW_RESET, "");
    expect_json(post("/2071", R"({"groupid": 8})"), R"({"res": 3})");
    EXPECT_EQ(post("/2072", R"({"groupid": 2})").body, kJsonError) << "an answer without payload";
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PEOPLECNT_DB_RESET), 8);
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PEOPLECNT_LIVEVIEW_RESET), 2);
}

TEST_F(CamEvents, ReportBackupsReplaceTheGivenRowsAndAnswerZero)
{
    // The service replies 5 but the page still answers 0; unlike the counter resets, this result
    // is not passed on.
    answer(REQ_REPORT_AUTO_BACKUP_SET, fc_bytes(int32_t{5}));
    report_auto_backup rows[QVDB_REPORT_BACKUPS];
    ASSERT_EQ(read_peoplecnt_auto_backup(kDb, rows), 0);
    // The request below gives two rows, so this value in row 3 must survive the write.
    rows[3].fileFormat = 2;
    ASSERT_EQ(write_peoplecnt_auto_backup(kDb, rows), 0);
    expect_json(post("/2076", R"({"report": [{"reportType": 1, "enable": 1, "triGroups": "0123456789abcdefXYZ",
                                  "backupTime": "03:00"}, {"lineMask": 7}]})"),
                R"({"res": 0})");
    ASSERT_EQ(read_peoplecnt_auto_backup(kDb, rows), 0);
    EXPECT_EQ(rows[0].reportType, 1);
    // 19 characters are sent and the first 16 are kept.
    EXPECT_STREQ(rows[0].triGroups, "0123456789abcdef");
    EXPECT_EQ(rows[1].lineMask, 7);
    EXPECT_EQ(rows[3].fileFormat, 2);
    EXPECT_EQ(requests(REQ_REPORT_AUTO_BACKUP_SET).size(), 1u);
    EXPECT_TRUE(requests(REQ_REPORT_AUTO_BACKUP_SET)[0].payload.empty());

    JsonPtr got = answer_json(post("/2075", ""));
    ASSERT_TRUE(got);
    EXPECT_EQ(json_object_array_length(qv_json_get(got.get(), "report")), 4u);
    EXPECT_EQ(qv_json_get_int(got.get(), "email"), 1);
    EXPECT_STREQ(qv_json_get_string(json_object_array_get_idx(qv_json_get(got.get(), "report"), 0), "backupTime"),
                 "03:00");
}

TEST_F(CamEvents, PosSetStoresTheRowAndItsActionThenReadsBack)
{
    answer(REQ_POS_SET, fc_bytes(int32_t{0}));
    std::string tri(64, '0');
    // The first character stands for bit 0 of the stored mask. Positions 31 and 40 lie on either
    // side of the 32-bit boundary, so a mask cut or sign-extended at 32 bits would not match.
    tri[0] = tri[31] = tri[40] = '1';
    std::string name(40, 'p');
    expect_json(post("/2074", R"({"id": 3, "enable": 1, "name": ")" + name + R"(", "port": 9000, "ip": "10.0.0.9",
                                  "action": {"triChannels": ")" + tri + R"(", "interval": 15, "audible": )" +
                                  kPlan + R"(, "httpSche": )" + kPlan + R"(, "ptzParams": )" + kPtz +
                                  R"(, "httpParams": {"url": "http://p", "password": "secret"}}})"),
                R"({"res": 0})");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_POS_SET), 3);
    pos_setting row;
    ASSERT_EQ(read_pos_setting(kDb, &row, 3), 0);
    EXPECT_EQ(row.id, 3);
    EXPECT_EQ(std::string(row.name), name.substr(0, 32));
    EXPECT_EQ(row.port, 9000);
    event_action_info act;
    ASSERT_EQ(read_pos_event(kDb, &act, 3), 0);
    EXPECT_EQ(act.chnid, 3);
    EXPECT_EQ(act.tri_mask, (1ULL << 0) | (1ULL << 31) | (1ULL << 40));
    EXPECT_EQ(act.interval, 15);
    EXPECT_EQ(ptz_rows(EVENT_PTZ_POS, 3), 1);
    EXPECT_EQ(schedule_of("pos_http_notification_sche", 3), "06:00-07:00");

    JsonPtr got = answer_json(post("/2073", R"({"id": 3})"));
    ASSERT_TRUE(got);
    json_object *pos = qv_json_get(got.get(), "pos");
    // The list holds all 16 devices whichever id was asked for; the id only selects whose action
    // is returned.
    ASSERT_EQ(json_object_array_length(pos), 16u);
    EXPECT_EQ(qv_json_get_int(json_object_array_get_idx(pos, 3), "port"), 9000);
    EXPECT_EQ(qv_json_get_int(json_object_array_get_idx(pos, 15), "id"), 15);
    json_object *action = qv_json_get(got.get(), "action");
    EXPECT_EQ(qv_json_get_int(action, "interval"), 15);
    EXPECT_EQ(json_text(qv_json_get(action, "httpSche")), json_text(qv_json_get(action, "audible")))
        << "the HTTP schedule reads back from the store it was written to";
    // The password sent above must not come back to the page; it is answered as empty text.
    EXPECT_STREQ(qv_json_get_string(qv_json_get(action, "httpParams"), "password"), "");
    EXPECT_STREQ(qv_json_get_string(action, "triChannels"), tri.c_str());

    for (const char *body : {R"({"id": 16})", R"({"id": -1})", "", "{x"}) {
        EXPECT_EQ(post("/2073", body).body, kJsonError) << body;
        EXPECT_EQ(post("/2074", body).body, kJsonError) << body;
    }
    EXPECT_EQ(requests(REQ_POS_SET).size(), 1u);
}

TEST_F(CamEvents, PosWithoutActionWritesOnlyItsRow)
{
    answer(REQ_POS_SET, fc_bytes(int32_t{1}));
    // No action object is given, so the event read below must show no interval. The service's 1 is
    // passed on as res.
    expect_json(post("/2074", R"({"id": 0, "enable": 1})"), R"({"res": 1})");
    event_action_info act;
    EXPECT_EQ(qvdb_read(kDb, QVDB_KIND_POS_EVENT, &act, sizeof act, 0, 0), 0);
    EXPECT_EQ(act.interval, 0);
}

face_config face_request(std::vector<fc_request> reqs)
{
    auto cfg = std::make_unique<face_config>();
    *cfg = one_request<face_config>(reqs, REQ_FACE_CONFIG_SET);
    return *cfg;
}

// Works on raw bytes so that one helper serves reserved ranges of different types. An empty range
// counts as zero.
bool all_zero(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i])
            return false;
    return true;
}

TEST_F(CamEvents, FaceSettingsGoOutWithReservedRangesZeroAfterTheActionNotice)
{
    answer(REQ_FACE_CONFIG_SET, fc_bytes(int32_t{2}));
    std::string url(200, 'u');
    // Each captureModeArray element is spread over parallel arrays at its own index: the first
    // sets captureQuality[0] to 2 and the third sets snapshot[2] to 5. The empty object in the
    // middle keeps the third in its place.
    expect_json(post("/2077", R"({"chnId": 6, "enable": 1, "minPixel": 40, "httpUrl": ")" + url + R"(",
                                  "shield": [{"enable": 1, "polygonX": "1,2", "polygonY": "3,4"}],
                                  "captureModeArray": [{"captureQuality": 2, "snapshot": 1}, {}, {"snapshot": 5}],
                                  "mutuallyExclusive": 1, "action": {"effective": )" + kPlan + "}}"),
                R"({"status": 2})");
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The order matters: the notice about the stored action, which carries only the channel, goes
    // out before the settings themselves.
    EXPECT_EQ(reqs[0].code, REQ_FACE_EVENT_CHANGED);
    EXPECT_EQ(reqs[1].code, REQ_FACE_CONFIG_SET);
    EXPECT_EQ(one_request<int32_t>(reqs, REQ_FACE_EVENT_CHANGED), 6);
    face_config cfg = face_request(reqs);
    EXPECT_EQ(cfg.chnId, 6);
    EXPECT_EQ(cfg.minPixel, 40);
    // 200 characters are sent and 127 are kept.
    EXPECT_EQ(std::string(cfg.httpUrl), url.substr(0, 127));
    EXPECT_EQ(cfg.shield[0].enable, 1);
    EXPECT_STREQ(cfg.shield[0].polygonY, "3,4");
    EXPECT_EQ(cfg.captureQuality[0], 2);
    EXPECT_EQ(cfg.snapshot[2], 5);
    EXPECT_EQ(cfg.mutuallyExclusive, 1);
    EXPECT_TRUE(all_zero(&cfg.reserved0, 4) && all_zero(cfg.reserved1, sizeof cfg.reserved1) &&
                all_zero(cfg.reserved2, sizeof cfg.reserved2) && all_zero(cfg.reserved3, sizeof cfg.reserved3) &&
                all_zero(cfg.reserved4, sizeof cfg.reserved4));
    for (const face_shield_area &a : cfg.shield)
        EXPECT_TRUE(all_zero(a.reserved0, sizeof a.reserved0));
    EXPECT_EQ(schedule_of("face_effective_sche", 6), "06:00-07:00");
    event_action_info act;
    ASSERT_EQ(read_face_event(kDb, &act, 6), 0);
    EXPECT_EQ(act.chnid, 6);
}

TEST_F(CamEvents, FaceWithoutActionSendsNoNoticeAndRefusesBadInput)
{
    answer(REQ_FACE_CONFIG_SET, fc_bytes(int32_t{0}));
    expect_json(post("/2077", R"({"chnId": 1})"), R"({"status": 0})");
    EXPECT_TRUE(requests(REQ_FACE_EVENT_CHANGED).empty());
    // Channel 64 is out of range and 1.5 is not a whole number. None of these bodies may reach the
    // service, so the single request counted below is the valid one above.
    for (const char *body : {R"({"chnId": 64})", R"({"chnId": 1, "width": 1.5})", "", "x"})
        EXPECT_EQ(post("/2077", body).body, kJsonError) << body;
    EXPECT_EQ(requests(REQ_FACE_CONFIG_SET).size(), 1u);
}

// A page that stores several parts keeps all or none: when a later part fails, the parts
// stored before it are taken back.
TEST_F(CamEvents, AFailedLaterPartLeavesTheEarlierPartsUnstored)
{
    struct later_part {
        const char *path;
        std::string body;
        // The table whose writes are made to fail. It has to be one the page writes after another
        // part, otherwise there would be nothing to take back.
        const char *failing_kind;
    };
    const later_part cases[] = {
        {"/2074", std::string(R"({"id": 1, "enable": 1, "action": {"interval": 3, "audible": )") + kPlan + "}}",
         "pos_setting"},
        {"/2070", std::string(R"({"groupid": 1, "interval": 5, "audible": )") + kPlan +
                      R"(, "whiteInfo": [{"chnid": 1, "mode": 2, "time": 30}]})",
         "peoplecnt_wled_param"},
    };
    for (const later_part &c : cases) {
        SCOPED_TRACE(c.path);
        // The whole database is compared before and after, so a leftover in any table shows, not
        // just in the failing one.
        const std::string rows = database_dump();
        fail_writes_of(c.failing_kind);
        EXPECT_EQ(post(c.path, c.body).body, kJsonError);
        // Lifted before the next case, which makes a different table fail.
        allow_writes();
        EXPECT_EQ(database_dump(), rows);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(CamEvents, GroupListRefusesARequestThatDoesNotParse)
{
    for (const char *body : {"x", "{"})
        EXPECT_EQ(post("/2066", body).body, kJsonError) << body;
    // The request text can also arrive with a GET, and is checked for parsing in the same way.
    EXPECT_EQ(get("/2066", "x").body, kJsonError);
    // No request text at all still lists the groups.
    JsonPtr got = answer_json(get("/2066", ""));
    EXPECT_EQ(json_object_array_length(qv_json_get(got.get(), "groups")), 9u);
}

TEST_F(CamEvents, AFailedDatabaseWriteIsAnsweredAsAnErrorAndNothingFollows)
{
    // Replies are readied for every page called below, so the errors can only come from the
    // database and not from a missing answer.
    for (int code : {REQ_PEOPLECNT_SETTINGS_SET, REQ_PEOPLECNT_ACTION_SET, REQ_REPORT_AUTO_BACKUP_SET, REQ_POS_SET,
                     REQ_FACE_CONFIG_SET})
        answer(code, fc_bytes(int32_t{0}));
    // Stays in force until the end of the test, so all five pages run against the held database.
    HeldDatabase held(root->path(qvpath::kDatabase));
    EXPECT_EQ(post("/2067", R"({"groups": [{"enable": 1}]})").body, kJsonError);
    EXPECT_EQ(post("/2070", R"({"groupid": 1, "interval": 5})").body, kJsonError);
    // Even an empty report array gives an error, so the page goes to the database although no row
    // was given.
    EXPECT_EQ(post("/2076", R"({"report": []})").body, kJsonError);
    EXPECT_EQ(post("/2074", R"({"id": 1, "action": {"interval": 3}})").body, kJsonError);
    EXPECT_EQ(post("/2077", R"({"chnId": 1, "action": {"interval": 3}})").body, kJsonError);
    EXPECT_TRUE(requests().empty());
}

} // namespace

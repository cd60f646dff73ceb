// The motion pages end to end: answers, requests to the core service as records in order,
// rows after, and the refusals.

#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_motion.h"
#include "tests/support/held_database.h"
#include "tests/support/web_e2e.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_motion.h"
#include "webcgi/video/video_records.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/action_rows_db.h"
#include "webcgi/frontend/json.h"

namespace {

using Motion = WebE2E;
const char *const kDb = qvpath::kDatabase;

// Reduces recorded requests to their codes in the order received, so one vector comparison checks
// both which requests were sent and their sequence. Payloads are checked separately by index,
// which is why callers use ASSERT_EQ on the codes before reading reqs[n].
std::vector<int> codes(const std::vector<fc_request> &reqs)
{
    std::vector<int> out;
    for (const fc_request &r : reqs)
        out.push_back(r.code);
    return out;
}

// Reads the stored row straight from the database, so a test sees what was saved and not what a
// page answers. The row is zeroed first, so a failed read gives zeros instead of stack garbage.
// EXPECT is needed here: the gtest ASSERT macros return void and do not compile in a function that
// returns a value.
motion_info motion_row(int chn)
{
    motion_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_motion(kDb, &row, chn), 0);
    return row;
}

// Nests day, period and then start, end and a flag: schedule_json("02:00") gives [[["02:00",
// "23:59", 1]]], so only day 0, period 0 is filled. Tests pass different start times to tell one
// schedule from another.
std::string schedule_json(const char *start) { return std::string(R"([[[")") + start + R"(", "23:59", 1]]])"; }

// Takes the reader as a parameter so one helper serves the different schedule tables. The result
// of the read is dropped on purpose: if nothing is filled in, the zeroed schedule yields an empty
// string, and callers compare against that.
std::string first_start(int (*read)(const char *, week_schedule *, int), int chn)
{
    week_schedule ws;
    std::memset(&ws, 0, sizeof ws);
    read(kDb, &ws, chn);
    return ws.schedule_day[0].schedule_item[0].start_time;
}

// For pages that report failure under the JSON header. The text is searched for anywhere in the
// body, so the wrapping around it is not pinned down.
void expect_json_error(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_NE(a.body.find("CGI ERROR"), std::string::npos) << a.body;
}

// The log numbers channels from 1, so a change on channel 3 must be logged as 4. An ASSERT failing
// in here leaves only this helper; the calling test carries on.
void expect_motion_log(const fc_request &r, int chn)
{
    op_log_info log{};
    ASSERT_TRUE(payload_as(r, &log));
    EXPECT_EQ(log.main_type, 4);
    EXPECT_EQ(log.sub_type, OP_LOG_SUB_SETTINGS);
    EXPECT_EQ(log.param_type, OP_LOG_PARAM_MOTION);
    EXPECT_EQ(log.chnid, chn + 1);
}

// A printf template: %s takes the motion map and %d the enableQV value. The channel text has 64
// digits with a 1 at each end, and position n stands for bit n, so the stored mask must have bits
// 0 and 63 set.
const char kSet6012[] = R"({"camId": 3, "enable": 2, "sensitivity": 4, "triChannels": "1000000000000000000000000000000000000000000000000000000000000001", "triAlarms": 1, "interval": 20, "motionTable": "%s", "enableQV": %d})";

// The buffer must hold the template plus the longest map used, 400 characters. A much longer map
// would be cut by snprintf and leave broken JSON, which the page would refuse for the wrong
// reason.
std::string set6012(const std::string &map, int enable_qv)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, kSet6012, map.c_str(), enable_qv);
    return buf;
}

TEST_F(Motion, MainSettingsKeepTheActionsAndSwitchTheCamera)
{
    // Actions set earlier through the action page survive the main settings page.
    expect_text(post("/6117", R"({"chnid": 3, "email_interval": 33, "ptz_interval": 7, "audioId": 2})"), "OK");
    // 400 characters overrun both destinations: the row keeps 367 and the camera record 299. Using
    // one long map checks the two cuts independently.
    std::string map(400, 'm');
    expect_text(post("/6012", set6012(map, 1)), "OK");
    motion_info row = motion_row(3);
    EXPECT_EQ(row.enable, 2);
    EXPECT_EQ(row.sensitivity, 4);
    EXPECT_EQ(row.enableQV, 1);
    EXPECT_EQ(std::string(row.motionTable), map.substr(0, 367));
    EXPECT_EQ(row.tri_mask, 1ULL | (1ULL << 63));
    EXPECT_EQ(row.email_interval, 33);
    EXPECT_EQ(row.ptz_interval, 7);
    EXPECT_EQ(row.audioId, 2);

    // The first REQ_MOTION_CHANGED belongs to the "/6117" post and the remaining five requests to
    // "/6012", so the payload checks for the main page start at index 1.
    auto reqs = requests();
    ASSERT_EQ(codes(reqs), (std::vector<int>{REQ_MOTION_CHANGED, REQ_MOTION_CHANGED, REQ_CAMERA_MOTION_MAP_SET,
                                             REQ_CAMERA_MOTION_ENABLE_SET, REQ_CAMERA_MOTION_SCHEDULE_SET,
                                             REQ_OP_LOG_ADD}));
    int32_t chn = -1;
    ASSERT_TRUE(payload_as(reqs[1], &chn));
    EXPECT_EQ(chn, 3);
    ipc_motion_map m{};
    ASSERT_TRUE(payload_as(reqs[2], &m));
    EXPECT_EQ(std::string(m.map), map.substr(0, 299));
    EXPECT_EQ(m.sensitivity, 4);
    EXPECT_EQ(m.channel, 3);
    // The map record leaves its own enable at 0 although the page was sent 2; the switch travels
    // in the separate enable record that follows.
    EXPECT_EQ(m.enable, 0);
    ipc_motion_enable en{};
    ASSERT_TRUE(payload_as(reqs[3], &en));
    EXPECT_EQ(en.channel, 3);
    // Follows the posted enableQV of 1, not the posted enable of 2.
    // MainSettingsRefusalsAndSwitchOff posts the same enable with enableQV 0 and expects 0 here.
    EXPECT_EQ(en.enable, 1);
    // A save for one channel lists no further channels, so the count is 0; the copy page fills it
    // with the number of ticked channels.
    EXPECT_EQ(en.cnt, 0);
    ipc_motion_schedule s{};
    ASSERT_TRUE(payload_as(reqs[4], &s));
    EXPECT_EQ(s.channel, 3);
    // No schedule was posted for channel 3, yet the camera must be told that all seven days are
    // enabled, with the fourth section ending at hour 24.
    for (int d = 0; d < 7; d++) {
        EXPECT_EQ(s.day[d].wday, d);
        EXPECT_EQ(s.day[d].enable, 1);
        EXPECT_EQ(s.day[d].section[3].end_hour, 24);
    }
    expect_motion_log(reqs[5], 3);
}

// Works on its own copy, so the caller's valid body can be reused for each variant. The text in
// from must occur in the body: otherwise find gives npos and replace throws std::out_of_range.
// Only the first occurrence is changed.
std::string replaced(std::string body, const std::string &from, const std::string &to)
{
    body.replace(body.find(from), from.size(), to);
    return body;
}

// Most variants spoil a single key of a body that is otherwise valid, so a silent answer can be
// put down to that key. The unspoiled body is posted at the end and accepted, which shows that the
// refusals did not come from the template itself.
TEST_F(Motion, MainSettingsRefusalsAndSwitchOff)
{
    const std::string ok = set6012("m", 0);
    for (const std::string &bad : {replaced(ok, "\"enable\": 2", "\"enable\": 3"),
                                   replaced(ok, "\"enable\": 2", "\"enable\": -1"),
                                   replaced(ok, "\"camId\": 3", "\"camId\": 64"),
                                   replaced(ok, "\"sensitivity\": 4", "\"sensitivity\": \"4\""),
                                   replaced(ok, ", \"enableQV\": 0", ""), std::string("x")}) {
        SCOPED_TRACE(bad);
        expect_silent(post("/6012", bad));
    }
    // Checked once after the loop, because requests add up over the test: one stray request from
    // any variant would show here. The row check works the same way, since an accepted body would
    // have stored enable as 2.
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(motion_row(3).enable, 0);

    expect_text(post("/6012", set6012("m", 0)), "OK");
    auto reqs = requests();
    // With enableQV 0 the camera gets the map and the enable record but no schedule, one request
    // fewer than when it is switched on.
    ASSERT_EQ(codes(reqs), (std::vector<int>{REQ_MOTION_CHANGED, REQ_CAMERA_MOTION_MAP_SET,
                                             REQ_CAMERA_MOTION_ENABLE_SET, REQ_OP_LOG_ADD}));
    EXPECT_EQ(one_request<ipc_motion_enable>(reqs, REQ_CAMERA_MOTION_ENABLE_SET).enable, 0);
}

TEST_F(Motion, WholeConfigurationAnswerInKeyOrder)
{
    expect_text(post("/6117", R"({"chnid": 8, "enable": 1, "triChannels": "01", "whiteInfo": [[1, 2, 3]],
        "audible": )" + schedule_json("02:00") + "}"),
                "OK");
    // Written directly to the table because the action page ignores "httpParams". The password has
    // to be non-empty in the database, or the empty one expected in the answer would prove
    // nothing.
    http_notification_param http{};
    http.id = 8;
    std::strcpy(http.url, "http://192.0.2.5/");
    std::strcpy(http.password, "secret");
    ASSERT_EQ(write_http_notification_params(kDb, &http, "motion_http_notification_params"), 0);

    CgiAnswer a = post("/6010", R"({"chnid": 8})");
    EXPECT_EQ(a.headers, kJsonHeader);
    JsonPtr got(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(got);
    std::vector<std::string> keys;
    // json-c walks an object in the order its keys were added, so the collected keys follow the
    // answer's text and the comparison below covers order as well as names.
    json_object_object_foreach(got.get(), k, v)
    {
        (void)v;
        keys.push_back(k);
    }
    const std::vector<std::string> want = {
        "chnid", "enable", "sensitivity", "triChannels", "triAlarms", "interval", "enableQV", "motionTable",
        "email_enable", "email_interval", "email_pic_enable", "tri_channels_pic", "ptz_interval",
        "alarmout_interval", "http_notification_interval", "effective", "audible", "email", "ptz",
        "triChnAlarms", "white", "whiteInfo", "white_interval", "warningLight", "warningLightInfo",
        "warning_light_interval", "httpSche", "httpParams", "audioId", "audioIdMask", "ptzParams"};
    EXPECT_EQ(keys, want);
    EXPECT_EQ(json_object_get_int(json_object_object_get(got.get(), "chnid")), 8);
    EXPECT_EQ(json_object_get_int(json_object_object_get(got.get(), "enable")), 1);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(got.get(), "triChannels")), "01");
    json_object *audible = json_object_object_get(got.get(), "audible");
    // Walks day 0, then period 0. A period is posted as a plain array but answered as an object
    // with named keys, hence the lookup of "startTime".
    EXPECT_STREQ(json_object_get_string(json_object_object_get(
                     json_object_array_get_idx(json_object_array_get_idx(audible, 0), 0), "startTime")),
                 "02:00");
    EXPECT_EQ(json_object_array_length(json_object_object_get(got.get(), "whiteInfo")), 1u);
    json_object *hp = json_object_object_get(got.get(), "httpParams");
    EXPECT_STREQ(json_object_get_string(json_object_object_get(hp, "url")), "http://192.0.2.5/");
    EXPECT_STREQ(json_object_get_string(json_object_object_get(hp, "password")), "") << "never answered";

    // The values 64 and -1 lie just outside the channel range, "8" has the wrong type and x is not
    // JSON. This page answers each with an error in JSON, where the main settings page stays
    // silent.
    for (const char *bad : {R"({"chnid": 64})", R"({"chnid": -1})", R"({"chnid": "8"})", "x"}) {
        SCOPED_TRACE(bad);
        expect_json_error(post("/6010", bad));
    }
}

// The single-schedule pages: which schedule each writes and reads, and their refusals.
TEST_F(Motion, SchedulePages)
{
    // Pairs the page that writes a schedule with the page that reads it, plus the direct reader
    // for the table behind them. Checking through both routes exposes a page that is wired to
    // another page's table.
    struct Page {
        const char *set;
        const char *get;
        int (*read)(const char *, week_schedule *, int);
    };
    const Page pages[] = {
        {"/6013", "/6011", read_motion_audible_schedule},
        {"/6152", "/6153", read_motion_effective_schedule},
        {"/6118", "/6120", read_motion_email_schedule},
        {"/6159", "/6158", read_motion_ptz_schedule},
    };
    for (const Page &p : pages) {
        SCOPED_TRACE(p.set);
        expect_text(post(p.set, R"({"camId": 7, "schedule": )" + schedule_json("03:30") + "}"), "OK");
        EXPECT_EQ(first_start(p.read, 7), "03:30");
        CgiAnswer a = get(p.get, "7");
        EXPECT_EQ(a.headers, kJsonHeader);
        JsonPtr got(json_tokener_parse(a.body.c_str()));
        ASSERT_EQ(json_object_array_length(got.get()), 8u);
        json_object *day0 = json_object_array_get_idx(got.get(), 0);
        EXPECT_EQ(json_object_array_length(day0), 12u) << "periods 12 to 47 are not answered";
        EXPECT_STREQ(json_object_get_string(json_object_object_get(json_object_array_get_idx(day0, 0), "startTime")),
                     "03:30");
        // Outside 0..63 the empty schedule; no text or not a number, no answer (never
        // channel 0's schedule).
        CgiAnswer far = get(p.get, "64");
        EXPECT_EQ(far.body.find("03:30"), std::string::npos);
        EXPECT_EQ(far.headers, kJsonHeader);
        expect_silent(get(p.get, ""));
        expect_silent(get(p.get, "abc"));
        expect_silent(get(p.get, "7x"));

        // No schedule array: the stored one stays, the page still answers.
        expect_text(post(p.set, R"({"camId": 7, "schedule": 5})"), "OK");
        EXPECT_EQ(first_start(p.read, 7), "03:30");
        for (const char *bad : {R"({"camId": -1})", R"({"camId": 64})", R"({"camId": "7"})"}) {
            SCOPED_TRACE(bad);
            // Drops the closing brace so a schedule can be appended: {"camId": 64} becomes
            // {"camId": 64, "schedule": [[["09:00", "23:59", 1]]]}. As the schedule is valid, only
            // the channel can be the cause of the refusal.
            CgiAnswer r = post(p.set, std::string(bad).substr(0, std::strlen(bad) - 1) +
                                          R"(, "schedule": )" + schedule_json("09:00") + "}");
            // The refusals differ by page: "/6013" gives no answer for a bad channel, while the
            // other three answer with an error text. A body that is not JSON gets silence from all
            // four.
            if (std::string(p.set) == "/6013")
                expect_silent(r);
            else
                expect_text(r, "CGI ERROR");
        }
        expect_silent(post(p.set, "x"));
    }
    auto reqs = requests();
    // Four pages with two accepted posts each, the real schedule and the one that is not an array,
    // make eight notices. Reads and refused posts must add none.
    EXPECT_EQ(codes(reqs), std::vector<int>(8, REQ_MOTION_CHANGED));
    // The loop tried to save "09:00" on channel 64; nothing may be readable there afterwards.
    EXPECT_EQ(first_start(read_motion_audible_schedule, 64), "");

    // The e-mail page sets the e-mail enable and interval; absent ones read as 0.
    expect_text(post("/6118", R"({"camId": 5, "enable": 1, "interval": 30})"), "OK");
    EXPECT_EQ(motion_row(5).email_enable, 1);
    EXPECT_EQ(motion_row(5).email_interval, 30);
    expect_text(post("/6118", R"({"camId": 5, "interval": 30})"), "OK");
    EXPECT_EQ(motion_row(5).email_enable, 0);
    EXPECT_EQ(motion_row(5).chnid, 5);
}

TEST_F(Motion, ScheduleAndBaseSettingsPages)
{
    expect_text(post("/6113", R"({"camId": 9, "sensitivity": 5, "enableQV": 1, "enable": 1, "triAlarms": 2,
                                  "schedule": )" + schedule_json("04:00") + "}"),
                "OK");
    motion_info row = motion_row(9);
    EXPECT_EQ(row.sensitivity, 5);
    EXPECT_EQ(row.enable, 1);
    EXPECT_EQ(row.interval, 0) << "absent reads as 0";
    EXPECT_EQ(first_start(read_motion_audible_schedule, 9), "04:00");
    // The sequence depends on enableQV being 1 in the body, which adds the camera's enable and
    // schedule records. Unlike the main settings page, this one sends neither a map nor a log
    // entry.
    auto reqs = requests();
    EXPECT_EQ(codes(reqs), (std::vector<int>{REQ_MOTION_CHANGED, REQ_MOTION_CHANGED, REQ_CAMERA_MOTION_ENABLE_SET,
                                             REQ_CAMERA_MOTION_SCHEDULE_SET}));

    for (const char *path : {"/6113", "/6114"})
        for (const char *bad : {R"({"camId": 64})", R"({"camId": -1})", R"({"camId": 9, "sensitivity": "5"})", "x"}) {
            SCOPED_TRACE(std::string(path) + bad);
            expect_silent(post(path, bad));
        }

    // 70 digits, six more than there are channels. The row keeps the first 64, and with position 0
    // a zero and the rest ones the mask has bits 1 to 63 set, which is ~1ULL.
    std::string t70 = "01" + std::string(68, '1');
    expect_text(post("/6114", R"({"camId": 9, "sensitivity": 6, "triChannels": ")" + t70 + R"(", "interval": 4})"),
                "OK");
    row = motion_row(9);
    EXPECT_EQ(row.sensitivity, 6);
    // The earlier "/6113" post stored 1. This page owns the key, so leaving it out resets it to 0,
    // whereas enable is not written here and keeps its value.
    EXPECT_EQ(row.enableQV, 0);
    EXPECT_EQ(row.enable, 1) << "not a key of this page";
    EXPECT_EQ(std::string(row.triChannels), t70.substr(0, 64));
    EXPECT_EQ(row.tri_mask, ~1ULL);
    // requests() returns everything recorded since the test began, so the four requests of "/6113"
    // come first and those of "/6114" sit at index 4 and 5.
    reqs = requests();
    ASSERT_EQ(reqs.size(), 6u);
    EXPECT_EQ(reqs[4].code, REQ_MOTION_CHANGED);
    expect_motion_log(reqs[5], 9);
}

// The cases run in order on one channel and build on each other. Type 1 stores only the channels,
// type 2 only the alarms, so the second case still expects "0010" from the first. Type 3 is
// answered with OK but changes neither, which leaves "0010" and 6 in place.
TEST_F(Motion, TriggerChannelsOrAlarmOutputsAlone)
{
    struct Case {
        const char *body;
        const char *channels;
        int alarms;
    };
    const Case cases[] = {
        {R"({"camId": 4, "type": 1, "triChannels": "0010"})", "0010", 0},
        {R"({"camId": 4, "type": 2, "triAlarms": 6})", "0010", 6},
        {R"({"camId": 4, "type": 3, "triAlarms": 9, "triChannels": "1"})", "0010", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        expect_text(post("/6119", c.body), "OK");
        motion_info row = motion_row(4);
        EXPECT_STREQ(row.triChannels, c.channels);
        // "0010" has its 1 at position 2, so the mask is 1 << 2 = 4. It must hold in all three
        // cases, because none of the later ones replaces the channels.
        EXPECT_EQ(row.tri_mask, 4u);
        EXPECT_EQ(row.triAlarms, c.alarms);
    }
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 6u);
    expect_motion_log(reqs[5], 4);
    for (const char *bad : {R"({"camId": -1, "type": 2})", R"({"camId": 64, "type": 2})"})
        expect_text(post("/6119", bad), "CGI ERROR");
    expect_silent(post("/6119", "x"));
}

// The body mixes keys this page saves with keys it must ignore. The interval is there as proof
// that the save went through; without it the empty results below could equally come from a refused
// post.
TEST_F(Motion, ActionPageLeavesHttpAndPtzAlone)
{
    expect_text(post("/6117", R"({"chnid": 6, "httpParams": {"url": "http://192.0.2.7/"}, "httpSche": )" +
                                  schedule_json("01:00") + R"(, "http_notification_interval": 5,
        "ptzParams": [{"acto_ptz_channel": 1, "acto_ptz_type": 1}], "interval": 3})"),
                "OK");
    // The records start zeroed, so a table without a row for channel 6 leaves them empty and the
    // comparisons are well defined.
    http_notification_param http{};
    read_http_notification_params(kDb, &http, "motion_http_notification_params", 6);
    EXPECT_STREQ(http.url, "");
    week_schedule ws{};
    read_http_notification_schedule(kDb, &ws, "motion_http_notification_sche", 6);
    EXPECT_STREQ(ws.schedule_day[0].schedule_item[0].start_time, "");
    event_ptz_param ptz[MAX_EVENT_ROWS] = {};
    int count = 0;
    read_ptz_params(kDb, ptz, EVENT_PTZ_MOTION, 6, &count);
    EXPECT_EQ(count, 0);
    motion_info row = motion_row(6);
    EXPECT_EQ(row.http_notification_interval, 0);
    EXPECT_EQ(row.interval, 3);
    EXPECT_EQ(codes(requests()), std::vector<int>{REQ_MOTION_CHANGED});

    for (const char *bad : {R"({"chnid": 64, "interval": 1})", "x", ""}) {
        SCOPED_TRACE(bad);
        expect_json_error(post("/6117", bad));
    }
    // Neither the out-of-range channel with interval 1 nor the bodies that name no channel may end
    // up on channel 0.
    EXPECT_EQ(motion_row(0).interval, 0);
}

// The copy argument is inserted as raw JSON, so it must be valid by itself, such as "[2, 5]" or
// "[]". The count is passed separately because the page receives it as its own key; callers keep
// it equal to the length of the list.
std::string batch_body(int chnid, const char *copy, int cnt, int enable_qv)
{
    return R"({"chnid": )" + std::to_string(chnid) + R"(, "enableQV": )" + std::to_string(enable_qv) +
           R"(, "sensitivity": 8, "enableAI": 1, "detection": 2, "motionTable": "abc", "copyChn": )" + copy +
           R"(, "copyCnt": )" + std::to_string(cnt) + "}";
}

// The edited channel 2 is itself in the copy list, so its row is saved along with that of channel
// 5. The next test leaves it out.
TEST_F(Motion, CopyToTickedChannels)
{
    expect_text(post("/6112", batch_body(2, "[2, 5]", 2, 1)), "OK");
    auto reqs = requests();
    ASSERT_EQ(codes(reqs), (std::vector<int>{REQ_OP_LOG_BATCH_ADD, REQ_CAMERA_MOTION_BATCH_SET, REQ_MOTION_MASK_CHANGED,
                                             REQ_CAMERA_MOTION_ENABLE_SET, REQ_CAMERA_MOTION_SCHEDULE_BATCH_SET}));
    batch_log_info log{};
    ASSERT_TRUE(payload_as(reqs[0], &log));
    EXPECT_EQ(log.log.main_type, 4);
    EXPECT_EQ(log.log.sub_type, 204);
    EXPECT_EQ(log.log.param_type, 909);
    EXPECT_EQ(log.log.chnid, 0);
    // Bits 2 and 5 give 4 + 32 = 0x24. The log record names its channels through this mask, and
    // its single channel number stays 0.
    EXPECT_EQ(log.chn_mask, 0x24u);
    ipc_motion_batch b{};
    ASSERT_TRUE(payload_as(reqs[1], &b));
    EXPECT_STREQ(b.map, "abc");
    EXPECT_EQ(b.channel, 2);
    EXPECT_EQ(b.enableQV, 1);
    EXPECT_EQ(b.sensitivity, 8);
    EXPECT_EQ(b.enableAI, 1);
    EXPECT_EQ(b.detection, 2);
    uint64_t mask = 0;
    ASSERT_TRUE(payload_as(reqs[2], &mask));
    EXPECT_EQ(mask, 0x24u);
    ipc_motion_enable en{};
    ASSERT_TRUE(payload_as(reqs[3], &en));
    ipc_motion_schedule s{};
    ASSERT_TRUE(payload_as(reqs[4], &s));
    EXPECT_EQ(en.channel, 2);
    EXPECT_EQ(en.enable, 1);
    // The schedule record leaves its channel at 0 and names its cameras through ids and cnt, while
    // the batch and enable records carry the edited channel 2.
    EXPECT_EQ(s.channel, 0);
    EXPECT_EQ(s.day[6].section[0].end_hour, 24);
    // The three records must carry the same target list. The 0 after the second id shows that
    // entries beyond cnt are cleared.
    for (const int32_t *ids : {b.ids, en.ids, s.ids}) {
        EXPECT_EQ(ids[0], 2);
        EXPECT_EQ(ids[1], 5);
        EXPECT_EQ(ids[2], 0);
    }
    EXPECT_EQ(b.cnt, 2);
    EXPECT_EQ(en.cnt, 2);
    EXPECT_EQ(s.cnt, 2);
    for (int c : {2, 5}) {
        EXPECT_EQ(motion_row(c).sensitivity, 8);
        EXPECT_EQ(motion_row(c).enableQV, 1);
        // Each target row has to keep its own channel number; copying the source row unchanged
        // would put 2 into the row of channel 5.
        EXPECT_EQ(motion_row(c).chnid, c);
    }
}

TEST_F(Motion, CopyLeavesTheEditedRowOutOfAMaskWithoutIt)
{
    expect_text(post("/6112", batch_body(2, "[5]", 1, 0)), "OK");
    // Channel 2 supplies the settings but is not ticked, so its row stays at the default. The
    // camera batch record still names it as its channel.
    EXPECT_EQ(motion_row(2).sensitivity, 0);
    EXPECT_EQ(motion_row(5).sensitivity, 8);
    EXPECT_EQ(motion_row(5).enableQV, 0);
    auto reqs = requests();
    // enableQV is 0 here, so the schedule batch is left out and the copy makes four requests
    // instead of five.
    ASSERT_EQ(codes(reqs), (std::vector<int>{REQ_OP_LOG_BATCH_ADD, REQ_CAMERA_MOTION_BATCH_SET, REQ_MOTION_MASK_CHANGED,
                                             REQ_CAMERA_MOTION_ENABLE_SET}));
    EXPECT_EQ(one_request<ipc_motion_batch>(reqs, REQ_CAMERA_MOTION_BATCH_SET).channel, 2);
    EXPECT_EQ(one_request<ipc_motion_enable>(reqs, REQ_CAMERA_MOTION_ENABLE_SET).enable, 0);

    // A mask of 0 still sends, with cnt 0; a channel outside 0..63 sends nothing.
    expect_text(post("/6112", batch_body(2, "[]", 0, 1)), "OK");
    // Four requests from the first copy plus five from this one, which has enableQV 1 and
    // therefore includes the schedule batch.
    EXPECT_EQ(requests().size(), 9u);
    for (const char *bad : {"64", "-1", "\"2\""}) {
        SCOPED_TRACE(bad);
        expect_text(post("/6112", R"({"chnid": )" + std::string(bad) + "}"), "CGI ERROR");
    }
    expect_silent(post("/6112", "x"));
    EXPECT_EQ(requests().size(), 9u);
}

ipc_motion_map canned_map()
{
    ipc_motion_map m{};
    std::memset(m.map, 'z', sizeof m.map);  // no NUL: the answer stops at the field's end
    m.enable = 1;
    m.sensitivity = 3;
    m.result = 0;
    m.modelType = 7;
    m.fishdisplay = 1;
    m.fishtransfer = 2;
    m.fishinstall = 3;
    m.enableAI = 1;
    return m;
}

TEST_F(Motion, CameraMotionMap)
{
    ipc_motion_map m = canned_map();
    // The reply has to be set up before the post, because the page asks the core service and waits
    // while it handles the request. The record goes over as its raw bytes, at its exact size.
    answer(REQ_CAMERA_MOTION_MAP_GET, std::string(reinterpret_cast<const char *>(&m), sizeof m));
    CgiAnswer a = post("/6098", R"({"id": 70})");
    expect_json(a, R"({"map": ")" + std::string(300, 'z') + R"(", "sensitivity": 3, "result": 0, "enable": 1,
        "modelType": 7, "fishdisplay": 1, "fishtransfer": 2, "fishinstall": 3, "enableAI": 1})");
    auto reqs = requests(REQ_CAMERA_MOTION_MAP_GET);
    ASSERT_EQ(reqs.size(), 1u);
    int32_t id = 0;
    ASSERT_TRUE(payload_as(reqs[0], &id));
    // 70 is beyond the 0..63 range that the settings pages enforce. Here a number from 0 up is
    // passed through, while -1, a text or a missing id stops the request.
    EXPECT_EQ(id, 70) << "sent on as given";

    for (const char *bad : {R"({"id": -1})", R"({"id": "1"})", "{}", "x"}) {
        SCOPED_TRACE(bad);
        expect_silent(post("/6098", bad));
    }
    // Still the one request from the accepted post, so the refused bodies were stopped before
    // anything was sent.
    EXPECT_EQ(requests(REQ_CAMERA_MOTION_MAP_GET).size(), 1u);
}

TEST_F(Motion, CameraMotionMapWithoutAWholeRecord)
{
    ipc_motion_map m = canned_map();
    // One byte short of a full record. The page must report an error and not answer from a partly
    // filled structure.
    answer(REQ_CAMERA_MOTION_MAP_GET, std::string(reinterpret_cast<const char *>(&m), sizeof m - 1));
    expect_text(post("/6098", R"({"id": 1})"), "CGI ERROR");
}

// No reply is set up, so the request goes unanswered and the page has to give its error text.
TEST_F(Motion, CameraMotionMapWithoutAnswer) { expect_text(post("/6098", R"({"id": 1})"), "CGI ERROR"); }

TEST_F(Motion, AFailedSaveIsNotAnsweredAsSuccess)
{
    // Another writer holds the database past the busy timeout: the saves fail.
    CgiAnswer action, batch;
    {
        // The answers are declared outside this block so that they outlive the held database, and
        // the checks run after it is destroyed. Both posts have to stay inside the block.
        HeldDatabase held(root->path(kDb));
        action = post("/6117", R"({"chnid": 1, "interval": 5})");
        batch = post("/6112", R"({"chnid": 1, "copyChn": [2], "copyCnt": 1, "dialog": {"chnid": 1}})");
    }
    expect_json_error(action);
    expect_text(batch, "CGI ERROR");
    EXPECT_TRUE(requests(REQ_CAMERA_MOTION_BATCH_SET).empty()) << "nothing goes to the cameras";
}

TEST_F(Motion, RowAndScheduleLandTogetherOrNotAtAll)
{
    // The schedule's write is refused after the row's went through: the page answers its
    // error, announces nothing, and the row stays as it was.
    struct {
        const char *path;
        const char *table;
    } cases[] = {
        {"/6113", QVDB_MOTION_AUDIBLE_SCHE},
        {"/6118", QVDB_MOTION_EMAIL_SCHE},
    };
    // Each case needs a fresh fixture, so TearDown and SetUp are called by hand. Otherwise the
    // second case would start with whatever the first one left behind. The write refusal is set
    // after SetUp so that it applies to the new database.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        TearDown();
        SetUp();
        fail_writes_of(c.table);
        // The reference dump is taken with the refusal already in place, so the only thing between
        // the two dumps is the post itself.
        const std::string rows = database_dump();
        expect_text(post(c.path, R"({"camId": 9, "sensitivity": 5, "enable": 1, "interval": 30, "schedule": )" +
                                     schedule_json("04:00") + "}"),
                    "CGI ERROR");
        // Compared inside EXPECT_TRUE so that a failure prints the short message; EXPECT_EQ would
        // print both dumps in full.
        EXPECT_TRUE(database_dump() == rows) << "rows changed although the page failed";
        EXPECT_TRUE(requests().empty());
        allow_writes();
    }
}

TEST_F(Motion, AnActionPartTheDatabaseRefusesTakesTheWholeSaveBack)
{
    // The interval would land in the action row; the schedule after it is refused.
    fail_writes_of(QVDB_MOTION_AUDIBLE_SCHE);
    const std::string rows = database_dump();
    // Both parts are valid, so only the refused schedule table can make the save fail. The dump
    // comparison then shows that the interval of 9 was taken back as well.
    expect_json_error(post("/6117", R"({"chnid": 3, "interval": 9, "audible": )" + schedule_json("04:00") + "}"));
    EXPECT_TRUE(database_dump() == rows) << "rows changed although the save failed";
    EXPECT_TRUE(requests().empty());
}

// A user sets every action on channel 2, copies to 5 and 9, reads 9 back, then changes 9's
// e-mail schedule alone.
TEST_F(Motion, ScenarioCopyThenEditOneTarget)
{
    // Each of the seven schedules gets its own start time, from 00:10 to 01:10, so a schedule on
    // the target filled from the wrong source would differ from channel 2's.
    std::string dialog = R"({"chnid": 2, "enable": 1, "triChannels": "0110", "triAlarms": 3, "interval": 30,
        "email_interval": 60, "email_pic_enable": 1, "tri_channels_pic": "001", "audioId": 4,
        "triChnAlarms": ["1", "01"], "effective": )" + schedule_json("00:10") +
                         R"(, "audible": )" + schedule_json("00:20") + R"(, "email": )" + schedule_json("00:30") +
                         R"(, "ptz": )" + schedule_json("00:40") + R"(, "white": )" + schedule_json("00:50") +
                         R"(, "warningLight": )" + schedule_json("01:00") + R"(, "httpSche": )" +
                         schedule_json("01:10") + R"(, "whiteInfo": [[3, 1, 10]], "warningLightInfo": [[4, 20]],
        "httpParams": {"url": "http://192.0.2.8/n", "username": "op", "password": "pw"},
        "ptzParams": [{"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2, "acto_ptz_patrol": 0}]})";
    std::string body = R"({"chnid": 2, "enableQV": 1, "sensitivity": 5, "motionTable": "map", "copyChn": [5, 9],
        "copyCnt": 2, "dialog": )" + dialog + "}";
    expect_text(post("/6112", body), "OK");

    // Read before the later edit and kept, because the end of the test compares channel 2's answer
    // with this text.
    CgiAnswer two = post("/6010", R"({"chnid": 2})");
    CgiAnswer nine = post("/6010", R"({"chnid": 9})");
    JsonPtr j2(json_tokener_parse(two.body.c_str())), j9(json_tokener_parse(nine.body.c_str()));
    ASSERT_TRUE(j2 && j9);
    // Every action key reads the same on the target ("httpParams" names its own source);
    // the source's own row keeps its sensitivity (its bit is not in the mask).
    json_object_object_foreach(j2.get(), key, v2)
    {
        std::string k = key;
        // These keys may differ: the channel number is each row's own, and sensitivity, enableQV
        // and the map go only to the ticked channels 5 and 9, not to the source.
        if (k == "chnid" || k == "sensitivity" || k == "enableQV" || k == "motionTable" || k == "httpParams")
            continue;
        // json_object_equal compares nested values in depth, so whole schedules and parameter
        // lists are covered by this one check.
        EXPECT_TRUE(json_object_equal(v2, json_object_object_get(j9.get(), key))) << k;
    }
    EXPECT_EQ(json_object_get_int(json_object_object_get(j9.get(), "sensitivity")), 5);
    EXPECT_EQ(json_object_get_int(json_object_object_get(j9.get(), "chnid")), 9);
    // The copy page does save the PTZ and HTTP parts of its dialog, although "/6117" ignores the
    // same keys.
    EXPECT_EQ(json_object_array_length(json_object_object_get(j9.get(), "ptzParams")), 1u);
    json_object *hp = json_object_object_get(j9.get(), "httpParams");
    EXPECT_STREQ(json_object_get_string(json_object_object_get(hp, "url")), "http://192.0.2.8/n");
    EXPECT_STREQ(json_object_get_string(json_object_object_get(hp, "password")), "");

    expect_text(post("/6118", R"({"camId": 9, "enable": 1, "interval": 90, "schedule": )" + schedule_json("12:00") +
                                  "}"),
                "OK");
    CgiAnswer mail9 = get("/6120", "9");
    EXPECT_NE(mail9.body.find("12:00"), std::string::npos);
    CgiAnswer after2 = post("/6010", R"({"chnid": 2})");
    // Compares the full answer text, so a change to any answered value or to the key order would
    // show.
    EXPECT_EQ(after2.body, two.body) << "channel 2 is unchanged";
    // Channels 5 and 9 came from the same copy but have rows of their own: the edit moves 9 from
    // 60 to 90 and leaves 5 at 60.
    EXPECT_EQ(motion_row(9).email_interval, 90);
    EXPECT_EQ(motion_row(5).email_interval, 60);
}

} // namespace

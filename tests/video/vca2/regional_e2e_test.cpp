// Regional people counting end to end: the camera's settings relayed both ways, the
// regions' actions stored, copied and answered.

#include <cstring>
#include <memory>
#include <string>

#include "platform/qvdb/qvdb_regional.h"
#include "tests/video/vca2/vca2_e2e.h"
#include "tests/video/events/vevents_e2e.h"
#include "webcgi/video/analytics/regional.h"
#include "webcgi/frontend/action_rows_db.h"

namespace {

using Regional = EventPagesE2E;

// Posts JSON to the set page 6097 and the read page 6096 and checks what comes out on three sides:
// the record sent to the camera, the rows in the database and the JSON answer. A fake core service
// plays the camera, so its reply has to be scripted with answer() before the post that needs it.
// The builders above the tests come in pairs: action() is what a client posts and action_answer()
// what it reads back, while canned() is the camera's record and canned_answer_head() with
// camera_schedule_answer() its JSON. Rows are read straight from the database where the page hides
// or leaves out a value.
event_action_info region_row(int chn, int region)
{
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_regional_pcnt_event(kDb, &row, chn, region), 0);
    return row;
}

// Seven days, one fewer than the eight the camera record holds, so the tests can see what becomes
// of a day that was not posted. Only the first period of a day has times.
std::string camera_days()
{
    std::string day = R"([["01:00","02:00"],["",""],["",""],["",""],["",""],["",""],["",""],["",""],["",""],["",""]])";
    std::string s = "[";
    for (int d = 0; d < 7; d++)
        s += (d ? "," : "") + day;
    return s + "]";
}

// Puts n into the audible times, the interval and the PTZ preset, so that two regions can be told
// apart: n = 2 gives 02:00 to 02:30, interval 2 and preset 2. The times are built as "0" plus n,
// so n has to be a single digit.
std::string action(int n)
{
    const std::string v = std::to_string(n);
    return R"({"audible": )" + schedule_json("0" + v + ":00", "0" + v + ":30", 1) + R"(, "interval": )" + v +
           R"(, "audioId": 1, "email": )" + schedule_json("10:00", "11:00", 1) +
           R"(, "email_interval": 5, "email_pic_enable": 1, "tri_channels_pic": "01",
        "ptz": )" + schedule_json("12:00", "13:00", 1) + R"(, "ptz_interval": 6,
        "ptzParams": [{"acto_ptz_channel": 2, "acto_ptz_type": 1, "acto_ptz_preset": )" + v +
           R"(, "acto_ptz_patrol": 0}],
        "white": )" + schedule_json("14:00", "15:00", 1) + R"(, "whiteInfo": [{"chnid": 3, "mode": 1, "time": 9}],
        "white_interval": 7, "warnLight": )" + schedule_json("16:00", "17:00", 1) +
           R"(, "warnLightInfo": [{"chnid": 4, "time": 8}], "warning_light_interval": 8,
        "httpSche": )" + schedule_json("18:00", "19:00", 1) +
           R"(, "httpParams": {"url": "http://h", "username": "u", "password": "pw"}, "http_notification_interval": 9,
        "triChnAlarms": ["1", "01"], "alarmout_interval": 10, "triAlarms": 3, "triChannels": "101"})";
}

// Differs from the posted action() in three ways: the password comes back empty, httpParams gains
// the channel, and the three warning light values are absent. Those hidden parts need a direct
// look into the database.
std::string action_answer(int chn, int n)
{
    const std::string v = std::to_string(n);
    return R"({"audible": )" + schedule_answer("0" + v + ":00", "0" + v + ":30", 1) + R"(, "interval": )" + v +
           R"(, "audioId": 1, "email": )" + schedule_answer("10:00", "11:00", 1) +
           R"(, "email_interval": 5, "email_pic_enable": 1, "tri_channels_pic": "01", "ptz": )" +
           schedule_answer("12:00", "13:00", 1) + R"(, "ptz_interval": 6,
        "ptzParams": [{"acto_ptz_channel": 2, "acto_ptz_type": 1, "acto_ptz_preset": )" + v +
           R"(, "acto_ptz_patrol": 0}], "white": )" + schedule_answer("14:00", "15:00", 1) +
           R"(, "whiteInfo": [{"chnid": 3, "mode": 1, "time": 9}], "white_interval": 7, "httpSche": )" +
           schedule_answer("18:00", "19:00", 1) + R"(, "httpParams": {"chnId": )" + std::to_string(chn) +
           R"(, "url": "http://h", "username": "u", "password": ""}, "http_notification_interval": 9,
        "alarmout_interval": 10, "triAlarms": 3, "triChannels": "101", "triChnAlarms": ["1", "01"]})";
}

// Gives neighbouring fields different numbers, so a mixed-up index shows in the answer: min_obj
// becomes 1 to 4, max_obj 100 to 103, and region i gets a stay value of 10 * i. Only regions 0 and
// 1 are enabled. Everything not set here stays zero from the memset.
std::unique_ptr<ipc_regional_pcnt> canned(int chn)
{
    auto rec = std::make_unique<ipc_regional_pcnt>();
    std::memset(rec.get(), 0, sizeof *rec);
    rec->result = 0;
    rec->chnid = chn;
    rec->sensitivity = 4;
    for (int i = 0; i < 4; i++) {
        rec->min_obj[i] = i + 1;
        rec->max_obj[i] = 100 + i;
        regional_pcnt_region &r = rec->regions[i];
        r.enable = i < 2;
        std::snprintf(r.polygon_x, sizeof r.polygon_x, "%d,20,30", i);
        std::memset(r.polygon_y, 'y', sizeof r.polygon_y);  // no NUL: answered as 64 characters
        r.max_stay_value = 10 * i;
        r.max_stay_time_value = 7;
    }
    // The whole-day flag is set but has no counterpart in camera_schedule_answer(), which expects
    // only start and end times.
    rec->effective.schedule_day[0].wholeday_enable = 1;
    std::strcpy(rec->effective.schedule_day[0].schedule_item[0].start_time, "01:00");
    std::strcpy(rec->effective.schedule_day[0].schedule_item[0].end_time, "02:00");
    return rec;
}

// Stops right after the "effective" key, leaving the object open. The caller must append the
// schedule, the action list and the closing brace.
std::string canned_answer_head(int chn)
{
    std::string s = R"({"result": 0, "chnid": )" + std::to_string(chn) + R"(, "sensitivity": 4, "minObjX": 1,
        "minObjY": 2, "minObjWidth": 3, "minObjHeight": 4, "maxObjX": 100, "maxObjY": 101, "maxObjWidth": 102,
        "maxObjHeight": 103, "regional": [)";
    for (int i = 0; i < 4; i++)
        s += std::string(i ? "," : "") + "{\"enable\": " + (i < 2 ? "1" : "0") + ", \"polygonX\": \"" +
             std::to_string(i) + ",20,30\", \"polygonY\": \"" + std::string(64, 'y') +
             "\", \"maxStayEnable\": 0, \"maxStayValue\": " + std::to_string(10 * i) +
             ", \"minStayEnable\": 0, \"minStayValue\": 0, \"maxStayTimeEnable\": 0, \"maxStayTimeValue\": 7}";
    return s + "], \"effective\": ";
}

// All 8 days with 12 periods each are expected, empty ones included. Only day 0, period 0 carries
// the times that canned() sets.
std::string camera_schedule_answer()
{
    std::string s = "[";
    for (int d = 0; d < 8; d++) {
        s += d ? ",[" : "[";
        for (int i = 0; i < 12; i++) {
            bool first = d == 0 && i == 0;
            s += std::string(i ? "," : "") + "{\"startTime\":\"" + (first ? "01:00" : "") + "\",\"endTime\":\"" +
                 (first ? "02:00" : "") + "\"}";
        }
        s += "]";
    }
    return s + "]";
}

TEST_F(Regional, ScenarioSetTwoRegionsAndReadThemBack)
{
    answer(REQ_CAMERA_REGIONAL_PCNT_SET, fc_bytes(int32_t{0}));
    // The copy mask is 64 zeros, so no other channel may change. The first polygonX is 80
    // characters long on purpose, to run past the field's end.
    expect_json(post("/6097", R"({"chnid": 6, "sensitivity": 4, "minObjX": 1, "maxObjHeight": 103,
        "copyChn": "0000000000000000000000000000000000000000000000000000000000000000",
        "regional": [{"enable": 1, "polygonX": ")" + std::string(80, 'x') + R"(", "polygonY": "1,2",
        "maxStayValue": 30}, {"enable": 1}], "effective": )" + camera_days() +
                               R"(, "action": [)" + action(1) + "," + action(2) + "]}"),
                R"({"res": 0})");
    auto rec = std::make_unique<ipc_regional_pcnt>();
    auto reqs = requests();
    size_t n = 0;
    // Decodes the first set request and goes on counting, so the check of n below also catches a
    // second one sent by mistake. payload_as() fails unless the payload has exactly the size of
    // the record.
    for (const fc_request &r : reqs)
        if (r.code == REQ_CAMERA_REGIONAL_PCNT_SET && ++n == 1) {
            ASSERT_TRUE(payload_as(r, rec.get()));
        }
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(rec->result, 0);
    EXPECT_EQ(rec->chnid, 6);
    EXPECT_EQ(rec->sensitivity, 4);
    EXPECT_EQ(rec->min_obj[0], 1);
    EXPECT_EQ(rec->max_obj[3], 103);
    // Of the 80 characters posted 63 arrive, which leaves room for the closing NUL.
    EXPECT_EQ(std::string(rec->regions[0].polygon_x), std::string(63, 'x'));
    EXPECT_STREQ(rec->regions[0].polygon_y, "1,2");
    EXPECT_EQ(rec->regions[0].max_stay_value, 30);
    EXPECT_EQ(rec->regions[1].enable, 1);
    EXPECT_EQ(rec->regions[2].enable, 0);
    // Each of the seven posted days gets its whole-day flag set to 1, though the JSON has no such
    // value. The eighth, not posted, stays 0.
    for (int d = 0; d < 8; d++)
        EXPECT_EQ(rec->effective.schedule_day[d].wholeday_enable, d < 7 ? 1 : 0) << "day " << d;
    EXPECT_STREQ(rec->effective.schedule_day[6].schedule_item[0].start_time, "01:00");

    // Regions 0 and 1 stored, 2 and 3 untouched; nothing copied.
    EXPECT_EQ(region_row(6, 0).interval, 1);
    EXPECT_EQ(region_row(6, 1).interval, 2);
    // Character i of "101" stands for bit i, so bits 0 and 2 are set: 1 + 4 = 5.
    EXPECT_EQ(region_row(6, 1).tri_mask, 5u);
    EXPECT_EQ(region_row(6, 2).interval, 0);
    for (int chn = 0; chn < 64; chn++) {
        if (chn == 6)
            continue;
        ASSERT_EQ(region_row(chn, 0).interval, 0) << chn;
    }
    week_schedule warn;
    // The read page does not answer the warning light, so its stored schedule can be checked only
    // here.
    ASSERT_EQ(read_regional_pcnt_schedule(kDb, REGIONAL_PCNT_WARNING_LIGHT, &warn, 6, 1), 0);
    EXPECT_TRUE(schedule_is(warn, "16:00", "17:00", 1));
    http_notification_param http;
    ASSERT_EQ(read_http_notification_params(kDb, &http, "regional_pcnt1_http_notification_params", 6), 0);
    // The store keeps the password that the page answers as an empty string.
    EXPECT_STREQ(http.password, "pw");

    // Read back with the camera's canned answer for channel 6.
    answer(REQ_CAMERA_REGIONAL_PCNT_GET, fc_bytes(*canned(6)));
    // Regions 2 and 3 have no stored action and must still be answered in full, with zeros, empty
    // lists and empty schedules. Only the channel in httpParams is filled in.
    const std::string empty = schedule_answer("", "", 0);
    std::string none = R"({"audible": )" + empty + R"(, "interval": 0, "audioId": 0, "email": )" + empty +
                       R"(, "email_interval": 0, "email_pic_enable": 0, "tri_channels_pic": "", "ptz": )" + empty +
                       R"(, "ptz_interval": 0, "ptzParams": [], "white": )" + empty +
                       R"(, "whiteInfo": [], "white_interval": 0, "httpSche": )" + empty +
                       R"(, "httpParams": {"chnId": 6, "url": "", "username": "", "password": ""},
        "http_notification_interval": 0, "alarmout_interval": 0, "triAlarms": 0, "triChannels": "",
        "triChnAlarms": ["", ""]})";
    // The camera's part comes first, then one action for each of the four regions in region order,
    // the two stored ones before the two empty ones.
    expect_json(post("/6096", R"({"chnid": 6})"), canned_answer_head(6) + camera_schedule_answer() +
                                                       ", \"action\": [" + action_answer(6, 1) + "," +
                                                       action_answer(6, 2) + "," + none + "," + none + "]}");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_CAMERA_REGIONAL_PCNT_GET), 6);
}

// Four regions with six schedules of 8 days and 12 periods make 4 * 6 * 8 * 12 = 2304 periods. At
// 19 characters each they alone take 43776 bytes.
TEST_F(Regional, AFullBodyOfFourRegionsArrivesWhole)
{
    // Every period of every day filled, in all six schedules of the four regions.
    std::string day = "[";
    for (int i = 0; i < 12; i++)
        day += std::string(i ? "," : "") + R"(["00:00","23:59",1])";
    day += "]";
    std::string week = "[";
    for (int d = 0; d < 8; d++)
        week += (d ? "," : "") + day;
    week += "]";
    std::string body = R"({"chnid": 2, "effective": )" + camera_days() + R"(, "action": [)";
    for (int r = 0; r < 4; r++) {
        body += r ? "," : "";
        body += "{";
        for (const char *k : {"audible", "email", "ptz", "white", "warnLight", "httpSche"})
            body += std::string(k == std::string("audible") ? "" : ",") + "\"" + k + "\": " + week;
        body += R"(, "interval": )" + std::to_string(r + 1) + "}";
    }
    body += "]}";
    // Stops the test if a change to the builder above makes the body too small to prove anything
    // about long posts.
    ASSERT_GT(body.size(), 30719u);
    answer(REQ_CAMERA_REGIONAL_PCNT_SET, fc_bytes(int32_t{0}));
    expect_json(post("/6097", body), R"({"res": 0})");
    EXPECT_EQ(region_row(2, 3).interval, 4);
    week_schedule s;
    // Looks at the last period of the last day in the last region's last schedule, which a body
    // cut short would lose.
    ASSERT_EQ(read_regional_pcnt_schedule(kDb, REGIONAL_PCNT_HTTP, &s, 2, 3), 0);
    EXPECT_STREQ(s.schedule_day[7].schedule_item[11].end_time, "23:59");
}

// The camera refuses with -2 and the page hands that on as its result, yet the actions are still
// stored and copied.
TEST_F(Regional, CopyAndChannelMasks)
{
    answer(REQ_CAMERA_REGIONAL_PCNT_SET, fc_bytes(int32_t{-2}));
    // Bits 63 and 31 are the top bits of a 64-bit and a 32-bit word. A mask passed through a
    // 32-bit or signed type would lose the first or spread the second over the upper half.
    std::string tri63 = std::string(63, '0') + "1";
    std::string tri31 = std::string(31, '0') + "1" + std::string(32, '0');
    expect_json(post("/6097", R"({"chnid": 1, "copyChn": "00011", "action": [{"triChannels": ")" + tri63 +
                                  R"("}, {"triChannels": ")" + tri31 + R"(", "interval": 4}]})"),
                R"({"res": -2})");
    EXPECT_EQ(region_row(1, 0).tri_mask, 1ULL << 63);
    EXPECT_EQ(region_row(1, 1).tri_mask, 1ULL << 31);
    // In "00011" the characters at positions 3 and 4 are set, so channels 3 and 4 get the copy.
    // Position 2 is 0 and channel 2 stays empty, as checked below.
    for (int chn : {3, 4}) {
        EXPECT_EQ(region_row(chn, 1).interval, 4) << chn;
        EXPECT_EQ(region_row(chn, 1).tri_mask, 1ULL << 31) << chn;
    }
    EXPECT_EQ(region_row(2, 1).interval, 0);
}

// The two pages refuse differently: the read page gives no answer at all to a body it cannot use,
// the set page gives the JSON error. A missing or short camera reply gives the JSON error on the
// read page.
TEST_F(Regional, RefusalsSilenceAndEmptyActions)
{
    expect_silent(post("/6096", "{nope"));
    expect_silent(post("/6096", R"({"chnid": "1"})"));
    for (const char *body : {"", "{nope", R"({"chnid": 64})", R"({"chnid": 1, "sensitivity": "x"})",
                             R"({"chnid": 1, "regional": [{"enable": 1.5}]})"}) {
        SCOPED_TRACE(body);
        expect_json_error(post("/6097", body));
    }
    // Bad input has to be refused before anything goes to the camera. This must stand ahead of the
    // posts below, which do send requests.
    EXPECT_TRUE(requests().empty());

    // No camera answer, or a short one: the JSON error.
    expect_json_error(post("/6096", R"({"chnid": 1})"));
    expect_json_error(post("/6097", R"({"chnid": 1, "action": []})"));
    EXPECT_EQ(requests(REQ_CAMERA_REGIONAL_PCNT_SET).size(), 1u) << "an empty action list still goes to the camera";
    // 100 bytes cannot hold the record, whose four polygon_y fields alone take 256.
    answer(REQ_CAMERA_REGIONAL_PCNT_GET, std::string(100, '\0'));
    expect_json_error(post("/6096", R"({"chnid": 1})"));

    // A camera answer naming a channel outside 0..63: no stored actions are read.
    auto rec = canned(70);
    // The fake core tries older rules first, so the short reply scripted above would win over the
    // new one. A fresh fixture drops it. The pair stays balanced because the test framework calls
    // TearDown once more after the body.
    TearDown();
    SetUp();
    answer(REQ_CAMERA_REGIONAL_PCNT_GET, fc_bytes(*rec));
    // Channel 70 is still passed on to the camera here, unlike on the set page, which refuses 64.
    // The four regions then come back as empty objects instead of zero-filled actions.
    expect_json(post("/6096", R"({"chnid": 70})"),
                canned_answer_head(70) + camera_schedule_answer() + R"(, "action": [{}, {}, {}, {}]})");
}

} // namespace

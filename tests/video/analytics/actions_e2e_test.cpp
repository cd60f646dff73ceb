// The smart-event action pages end to end, and a user's whole round through the analytics
// pages.

#include <cstring>
#include <memory>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb_event.h"
#include "tests/video/analytics/analytics_e2e.h"
#include "tests/video/analytics/vca_samples.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/analytics/vca_records.h"
#include "webcgi/frontend/json.h"

namespace {

using SmartActions = AnalyticsE2E;

// Posts JSON to the smart-event action pages and checks the answer body, the row kept in the
// database and the notice that reaches the core service. A set writes the row of one channel and
// event kind and announces the channel in a 64-bit mask, so the tests read these back through
// row_of() and notice_mask(). Requests pile up within a test, which is why looped cases count from
// the number taken before each post. The last test also uses the region settings pages and follows
// copied actions to a second channel.
const char *kDb = qvpath::kDatabase;

// The row is zeroed first, so a field that the read leaves alone compares as 0 and not as stack
// garbage.
event_action_info row_of(int chn, int kind)
{
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_smart_event(kDb, &row, chn, kind), 0);
    return row;
}

// Bit n of the 64-bit payload stands for channel n. The mask starts at 0, so it is defined even
// when the payload check fails.
uint64_t notice_mask(const fc_request &r)
{
    uint64_t mask = 0;
    EXPECT_EQ(r.code, REQ_SMART_EVENT_MASK_CHANGED);
    EXPECT_TRUE(payload_as(r, &mask));
    return mask;
}

// json-c walks an object in the order its keys were added, so one string comparison covers the
// names, their order and any extra key. The comma after the last key is part of the expected text.
std::string keys_of(json_object *obj)
{
    std::string keys;
    json_object_object_foreach(obj, k, v)
    {
        (void)v;
        keys += std::string(k) + ",";
    }
    return keys;
}

JsonPtr body_json(const CgiAnswer &a)
{
    EXPECT_EQ(a.headers, kJsonHeader);
    JsonPtr j(json_tokener_parse(a.body.c_str()));
    EXPECT_TRUE(j) << a.body;
    return j;
}

TEST_F(SmartActions, ScheduleSetThenGetEveryKeyInOrder)
{
    expect_text(post("/6149", R"({"chnid": 2, "event": 7, "enable": 1, "triAlarms": 3, "interval": 4,
        "audioId": 1, "email_interval": 5, "email_pic_enable": 1, "tri_channels_pic": "01", "ptz_interval": 6,
        "alarmout_interval": 7, "white_interval": 8, "warning_light_interval": 9, "triChannels": "001",
        "effective": [[["01:00", "02:00", 1]]], "http_notification_interval": 44,
        "httpParams": {"url": "http://x"}, "ptzParams": [{"chnid": 0, "ptzType": 1, "preset": 1}]})"),
                "OK");
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(notice_mask(reqs[0]), 1ULL << 2) << "only the channel: the page copies to nothing";
    event_action_info row = row_of(2, VCA_PEOPLE_COUNT);
    EXPECT_EQ(row.enable, 1);
    // The character position is the channel: "001" has its 1 at index 2, so the mask is 1 << 2 =
    // 4.
    EXPECT_EQ(row.tri_mask, 4u);
    EXPECT_EQ(row.http_notification_interval, 0) << "HTTP keys are not taken here";

    CgiAnswer a = post("/6148", R"({"chnid": 2, "event": 7})");
    JsonPtr j = body_json(a);
    json_object *action = qv_json_array_get(qv_json_get(j.get(), "action"), 0);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(qv_json_array_len(qv_json_get(j.get(), "action")), 1u);
    // http_notification_interval and httpParams were posted but are missing here, while ptzParams
    // is listed even though it comes back empty.
    EXPECT_EQ(keys_of(action),
              "chnid,event,enable,triAlarms,interval,email_interval,email_pic_enable,tri_channels_pic,ptz_interval,"
              "alarmout_interval,triChannels,effective,audible,email,ptz,triChnAlarms,white,whiteInfo,"
              "white_interval,warningLight,warningLightInfo,warning_light_interval,audioId,audioIdMask,ptzParams,");
    EXPECT_EQ(qv_json_get_int(action, "chnid"), 2);
    EXPECT_EQ(qv_json_get_int(action, "event"), 7);
    EXPECT_EQ(qv_json_get_int(action, "warning_light_interval"), 9);
    EXPECT_STREQ(qv_json_get_string(action, "triChannels"), "001");
    EXPECT_STREQ(qv_json_get_string(action, "tri_channels_pic"), "01");
    // People counting's effective schedule is stored and read by this page like any other.
    json_object *day0 = qv_json_array_get(qv_json_get(action, "effective"), 0);
    EXPECT_STREQ(qv_json_get_string(qv_json_array_get(day0, 0), "endTime"), "02:00");
    EXPECT_EQ(qv_json_array_len(qv_json_get(action, "ptzParams")), 0u) << "PTZ rows are not taken here";
}

// A set with no action keys still succeeds and still announces its channel.
TEST_F(SmartActions, ScheduleSetWithOnlyItsSelectorsWritesNothing)
{
    expect_text(post("/6149", R"({"chnid": 9, "event": 3})"), "OK");
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(notice_mask(reqs[0]), 1ULL << 9);
    event_action_info row = row_of(9, 3);
    EXPECT_EQ(row.enable, 0);
    EXPECT_EQ(row.interval, 0);
}

TEST_F(SmartActions, SchedulePagesRefuseTheirSelectors)
{
    // 64 is the first channel past 0..63. kind is the argument of expect_error(): the get /6148
    // answers JSON even to text that does not parse, whereas the set /6149 answers text to an
    // empty body and nothing to a lone brace.
    struct {
        const char *path;
        const char *body;
        int kind;
    } cases[] = {
        {"/6148", R"({"chnid": 64, "event": 0})", 1}, {"/6148", R"({"chnid": 0, "event": 9})", 1},
        {"/6148", R"({"chnid": "1", "event": 0})", 1}, {"/6148", "{", 1},
        {"/6148", "", 1},
        {"/6149", R"({"chnid": 0, "event": 9})", 0}, {"/6149", R"({"chnid": -1, "event": 0})", 0},
        {"/6149", "", 0}, {"/6149", "{", -1},
        {"/6151", R"({"channel": 64, "type": 0})", 0}, {"/6151", R"({"channel": 0, "type": 9})", 0},
        {"/6151", "{", -1},
        {"/6150", "{", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        expect_error(post(c.path, c.body), c.kind);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(SmartActions, TriggerGroupsByType)
{
    // Channel 39 lies above bit 31, so a mask built with a 32-bit shift would not reach the
    // expected 1ULL << 39.
    std::string chn39 = std::string(39, '0') + "1";
    // The cases run in order on one row, so the expected values accumulate. Type 0 stores
    // triAlarms 5 and ignores triChannels, type 1 stores the mask and keeps the 5, and type 2
    // changes neither, though it still answers OK and sends a notice. A chn of -1 marks a refused
    // case.
    struct {
        std::string body;
        const char *answer;
        int chn, kind;
        int32_t tri_alarms;
        uint64_t mask;
    } cases[] = {
        {R"({"channel": 1, "type": 0, "event": 2, "triAlarms": 5, "triChannels": "1"})", "OK", 1, 2, 5, 0},
        {R"({"channel": 1, "type": 1, "event": 2, "triChannels": ")" + chn39 + "\"}", "OK", 1, 2, 5, 1ULL << 39},
        {R"({"channel": 1, "type": 2, "event": 2, "triAlarms": 9, "triChannels": "1"})", "OK", 1, 2, 5, 1ULL << 39},
        {R"({"channel": 64, "type": 0, "event": 2, "triAlarms": 9})", "ERROT", -1, 0, 0, 0},
        {R"({"channel": 1, "type": 0, "event": 9, "triAlarms": 9})", "ERROT", -1, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        size_t before = requests().size();
        expect_text(post("/6150", c.body), c.answer);
        auto reqs = requests();
        if (c.chn < 0) {
            EXPECT_EQ(reqs.size(), before) << "no notice";
            continue;
        }
        ASSERT_EQ(reqs.size(), before + 1);
        EXPECT_EQ(notice_mask(reqs.back()), 1ULL << c.chn);
        event_action_info row = row_of(c.chn, c.kind);
        EXPECT_EQ(row.triAlarms, c.tri_alarms);
        EXPECT_EQ(row.tri_mask, c.mask);
    }
    EXPECT_EQ(row_of(1, 0).triAlarms, 0) << "other kinds untouched";
}

TEST_F(SmartActions, CommonParametersAnswerTheRow)
{
    expect_text(post("/6149", R"({"chnid": 4, "event": 5, "enable": 1, "triAlarms": 2, "interval": 3,
        "email_interval": 4, "email_pic_enable": 1, "tri_channels_pic": "1", "triChannels": "0001"})"),
                "OK");
    // Here "type" is the event kind, 5 as in the set; on /6150 "type" picks the field group and
    // "event" is the kind.
    expect_json(post("/6151", R"({"channel": 4, "type": 5})"),
                R"({"chnid":4,"enable":1,"triAlarms":2,"interval":3,"email_interval":4,"email_pic_enable":1,)"
                R"("tri_channels_pic":"1","triChannels":"0001"})");
}

TEST_F(SmartActions, RegionRoundOfAUser)
{
    // Region entrance on channel 1, its actions copied to channel 2.
    answer_word(REQ_VCA_REGION_ENTRANCE_SET, 0);
    expect_text(post("/6133", R"({"chnid": 1, "type": 0, "enable": 1, "sensitivity": 60, "region": "0,0;10,10",
        "copyChn": "001", "dialog": {"chnid": 1, "triAlarms": 1, "interval": 20, "triChannels": "11",
        "audible": [[["08:00", "18:00", 1]]]}})"),
                "OK");
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The notice comes before the settings record. copyChn "001" adds channel 2 to the page's own
    // channel 1: 0b010 | 0b100 = 0b110.
    EXPECT_EQ(notice_mask(reqs[0]), 0b110u);
    auto sent = std::make_unique<vca_event_info>();
    ASSERT_TRUE(payload_as(reqs[1], sent.get()));
    EXPECT_EQ(sent->sensitivity, 60);
    EXPECT_STREQ(sent->copyChn, "001");

    // Channel 2 carries the copied actions.
    JsonPtr j = body_json(post("/6148", R"({"chnid": 2, "event": 0})"));
    json_object *action = qv_json_array_get(qv_json_get(j.get(), "action"), 0);
    // The dialog said chnid 1, so the copy carries its own channel and not the dialog's.
    EXPECT_EQ(qv_json_get_int(action, "chnid"), 2);
    EXPECT_EQ(qv_json_get_int(action, "interval"), 20);
    EXPECT_STREQ(qv_json_get_string(action, "triChannels"), "11");
    json_object *day0 = qv_json_array_get(qv_json_get(action, "audible"), 0);
    EXPECT_STREQ(qv_json_get_string(qv_json_array_get(day0, 0), "startTime"), "08:00");

    // The camera's settings.
    auto rec = vca_cleared<vca_event_info>();
    rec->enable = 1;
    rec->sensitivity = 60;
    std::memcpy(rec->region, "0,0;10,10", 10);
    // The query is answered from this canned record; the set above has no part in the answer.
    answer(REQ_VCA_REGION_ENTRANCE_GET, bytes(*rec));
    expect_json(post("/6132", R"({"channel": 1, "type": 0})"),
                R"({"region":"0,0;10,10","enable":1,"sensitivity":60,"objtype":0,"polygonX":"","polygonY":""})");

    // New trigger channels, read back.
    expect_text(post("/6150", R"({"channel": 1, "type": 1, "event": 0, "triChannels": "0000001"})"), "OK");
    // enable is 0 because the dialog had none: the 1 in the set belongs to the settings record.
    // triAlarms and interval keep the dialog's values, since type 1 replaces the trigger channels
    // alone.
    expect_json(post("/6151", R"({"channel": 1, "type": 0})"),
                R"({"chnid":1,"enable":0,"triAlarms":1,"interval":20,"email_interval":0,"email_pic_enable":0,)"
                R"("tri_channels_pic":"","triChannels":"0000001"})");
    EXPECT_EQ(row_of(1, 0).tri_mask, 1ULL << 6);
}

} // namespace

// Holidays and record schedules, end to end.

#include <string>

#include "tests/record/record_e2e.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/record/record_records.h"

namespace {

// The tests send holidays and record schedules to the web pages and check what comes of a request:
// its answer, the rows left in the database, and the notices and log records sent. Schedules adds
// to the shared fixture a reader for a channel's stored schedule and one for the channel mask of a
// notice. Refused bodies have to give a silent answer and add no request. Requests pile up over a
// test, so later counts include those of earlier posts.
class Schedules : public RecordE2E {
protected:
    record_schedule schedule(int chn)
    {
        // Cleared first so that any bytes the read leaves alone are zero, which keeps the
        // whole-struct memcmp of two schedules meaningful.
        record_schedule s;
        std::memset(&s, 0, sizeof s);
        EXPECT_EQ(read_record_schedule(kDb, &s, chn), 0);
        return s;
    }
    uint64_t mask_of(int code)
    {
        // Bit n of the mask stands for channel n, so channels 2 and 5 give 4 + 32 = 36.
        event_chn_mask m = one_request<event_chn_mask>(requests(), code);
        return m.mask;
    }
};

const char kHoliday[] = R"({"id": 4, "enable": 1, "name": "New Year", "type": 2, "startYear": 2027,
    "startMon": 1, "startMDay": 1, "startMWeek": 0, "startWDay": 5, "endYear": 2027, "endMon": 1,
    "endMDay": 2, "endMWeek": 0, "endWDay": 6})";

TEST_F(Schedules, HolidaySetStoresNotifiesLogsAndListsAsStored)
{
    expect_json(get("/6030", ""), R"({"holidays": []})");
    expect_text(post("/6031", kHoliday), "OK");
    // A key left out stores 0; a long name keeps its first 255 characters.
    std::string name(300, 'h');
    expect_text(post("/6031", R"({"id": 1, "enable": 0, "type": 0, "name": ")" + name + "\"}"), "OK");

    // Rows come in id order, not in the order stored: id 4 was posted first and is listed last.
    expect_json(get("/6030", ""), R"({"holidays": [
        {"id": 1, "enable": 0, "name": ")" + std::string(255, 'h') + R"(", "type": 0, "startYear": 0,
         "startMon": 0, "startMDay": 0, "startMWeek": 0, "startWDay": 0, "endYear": 0, "endMon": 0,
         "endMDay": 0, "endMWeek": 0, "endWDay": 0},
        {"id": 4, "enable": 1, "name": "New Year", "type": 2, "startYear": 2027, "startMon": 1,
         "startMDay": 1, "startMWeek": 0, "startWDay": 5, "endYear": 2027, "endMon": 1, "endMDay": 2,
         "endMWeek": 0, "endWDay": 6}]})");

    auto reqs = requests();
    // Two accepted posts send two requests apiece, the change notice and then the log record.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].code, REQ_HOLIDAY_CHANGED);
    EXPECT_EQ(reqs[0].payload.size(), 0u);
    EXPECT_EQ(reqs[1].code, REQ_OP_LOG_ADD);
    auto log = logs();
    EXPECT_EQ(log[0].param_type, 920);
    EXPECT_EQ(log[0].sub_type, 204);
    EXPECT_EQ(log[0].chnid, 5) << "holiday id + 1";
    EXPECT_EQ(log[1].chnid, 2);

    // The whole row is replaced.
    expect_text(post("/6031", R"({"id": 4, "enable": 1, "type": 2})"), "OK");
    std::string list = get("/6030", "").body;
    // The second post for id 4 leaves out the name and the years, so finding either would mean
    // that old columns had survived.
    EXPECT_EQ(list.find("New Year"), std::string::npos);
    EXPECT_EQ(list.find("2027"), std::string::npos);
}

TEST_F(Schedules, HolidayRefusalsAreSilent)
{
    // In turn: id 32, enable past 1, a negative type, then id, enable and type missing, an
    // optional key of the wrong type, broken JSON and an empty body. Leaving startMon out is
    // allowed, but giving it as text is not.
    const char *cases[] = {
        R"({"id": 32, "enable": 1, "type": 0})", R"({"id": 0, "enable": 2, "type": 0})",
        R"({"id": 0, "enable": 1, "type": -1})", R"({"enable": 1, "type": 0})",
        R"({"id": 0, "type": 0})",               R"({"id": 0, "enable": 1})",
        R"({"id": 0, "enable": 1, "type": 0, "startMon": "1"})", "{",  "",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        expect_silent(post("/6031", c));
    }
    EXPECT_TRUE(requests().empty());
    expect_json(get("/6030", ""), R"({"holidays": []})");
}

// Completes a body whose head is an object left open, without its closing brace. Day 0 is well
// formed, day 1 has a whole-day type without the flag and a 40-character time, and day 2 has a
// one-element period and a number as start time.
std::string schedule_body(const std::string &head)
{
    std::string time40(40, '7');
    return head + R"(, "schedule": [
        {"wholedayEnable": 1, "wholedayActionType": 2, "plans": [["00:00", "12:00", 1], ["12:00", "23:59", 2]]},
        {"wholedayEnable": 0, "wholedayActionType": 3, "plans": [[")" + time40 + R"(", "", 4]]},
        {"plans": [["01:00"], [5, "02:00", 1]]}
    ]})";
}

TEST_F(Schedules, ScheduleSetWritesListedChannelsWithTheirMode)
{
    // Channel 5 gets the mode beforehand, so the mode mask must leave it out while the schedule
    // mask still holds it.
    record_param r5 = record(5);
    r5.mode = 2;
    put(r5);
    expect_text(post("/6041", schedule_body(R"({"cnt": 3, "chnid": [2, 70, 5], "recordplanmode": 2)")), "OK");

    record_schedule s = schedule(2);
    const day_schedule &d0 = s.week.schedule_day[0];
    EXPECT_EQ(d0.wholeday_enable, 1);
    EXPECT_EQ(d0.wholeday_action_type, 2);
    EXPECT_STREQ(d0.schedule_item[1].start_time, "12:00");
    EXPECT_STREQ(d0.schedule_item[1].end_time, "23:59");
    EXPECT_EQ(d0.schedule_item[1].action_type, 2);
    const day_schedule &d1 = s.week.schedule_day[1];
    EXPECT_EQ(d1.wholeday_enable, 0);
    EXPECT_EQ(d1.wholeday_action_type, 0) << "no whole-day type without the flag";
    EXPECT_EQ(std::string(d1.schedule_item[0].start_time), std::string(31, '7'));
    // Short period arrays and non-text times read as empty.
    const day_schedule &d2 = s.week.schedule_day[2];
    EXPECT_STREQ(d2.schedule_item[0].start_time, "01:00");
    EXPECT_STREQ(d2.schedule_item[0].end_time, "");
    EXPECT_EQ(d2.schedule_item[0].action_type, 0);
    EXPECT_STREQ(d2.schedule_item[1].start_time, "");
    record_schedule s5 = schedule(5);
    EXPECT_EQ(std::memcmp(&s5, &s, sizeof s), 0);
    // Channel 0 was not listed, and entry 70, which is past the last channel, must not end up
    // there either.
    EXPECT_EQ(schedule(0).week.schedule_day[0].wholeday_enable, 0);
    EXPECT_EQ(record(2).mode, 2);
    EXPECT_EQ(record(0).mode, 0);

    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].code, REQ_RECORD_MODE_MASK_CHANGED);
    EXPECT_EQ(reqs[1].code, REQ_RECORD_SCHEDULE_MASK_CHANGED);
    EXPECT_EQ(mask_of(REQ_RECORD_MODE_MASK_CHANGED), 1ULL << 2) << "channel 5 had the mode";
    EXPECT_EQ(mask_of(REQ_RECORD_SCHEDULE_MASK_CHANGED), (1ULL << 2) | (1ULL << 5));
    auto log = logs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].param_type, 907);
    EXPECT_EQ(log[0].chnid, 6) << "the last entry + 1";
}

// A period time holding a NUL reads as empty, like one that is no text, never as its part
// before the NUL.
TEST_F(Schedules, ScheduleSetTimeHoldingANulReadsAsEmpty)
{
    // In the raw string the escapes reach the JSON parser as written, and it turns them into real
    // NUL characters. Read as a plain C string, the first time would pass for 03:00.
    expect_text(post("/6041", R"({"cnt": 1, "chnid": [4], "schedule": [{"plans": [["03:00\u0000x", "\u000004:00", 1],
        [{}, "05:00", 1]]}]})"), "OK");
    const day_schedule &d = schedule(4).week.schedule_day[0];
    EXPECT_STREQ(d.schedule_item[0].start_time, "");
    EXPECT_STREQ(d.schedule_item[0].end_time, "");
    EXPECT_EQ(d.schedule_item[0].action_type, 1);
    EXPECT_STREQ(d.schedule_item[1].start_time, "");
    EXPECT_STREQ(d.schedule_item[1].end_time, "05:00");
}

TEST_F(Schedules, ScheduleSetCountBeyondTheListNamesNoChannel)
{
    expect_text(post("/6041", R"({"cnt": 2, "chnid": [4], "recordplanmode": 1, "schedule": [{"wholedayEnable": 1}]})"),
                "OK");
    EXPECT_EQ(schedule(4).week.schedule_day[0].wholeday_enable, 1);
    // A missing list entry reads as 0 in json-c, so channel 0 is where a loop going by cnt alone
    // would write.
    EXPECT_EQ(schedule(0).week.schedule_day[0].wholeday_enable, 0);
    EXPECT_EQ(record(0).mode, 0);
    EXPECT_EQ(mask_of(REQ_RECORD_SCHEDULE_MASK_CHANGED), 1ULL << 4);
}

TEST_F(Schedules, ScheduleSetEdges)
{
    // Every listed channel already has the mode: the mode notice still goes, empty. A
    // body with no schedule stores the empty one; "cnt" 0 logs channel 1.
    expect_text(post("/6041", R"({"cnt": 1, "chnid": [3]})"), "OK");
    // Checked before the second post, which sends a mode notice of its own.
    EXPECT_EQ(mask_of(REQ_RECORD_MODE_MASK_CHANGED), 0u);
    expect_text(post("/6041", R"({"cnt": 0})"), "OK");
    auto log = logs();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].chnid, 4);
    EXPECT_EQ(log[1].chnid, 1);

    const char *refused[] = {
        R"({"chnid": [1]})", R"({"cnt": "1", "chnid": [1]})", R"({"cnt": 1, "chnid": [1], "recordplanmode": "2"})",
        R"({"cnt": 1, "chnid": [1], "schedule": [{"wholedayEnable": "1"}]})",
        R"({"cnt": 1, "chnid": [1], "schedule": [{"plans": [["a", "b", 1.5]]}]})", "[", "",
    };
    for (const char *c : refused) {
        SCOPED_TRACE(c);
        expect_silent(post("/6041", c));
    }
    // Two accepted posts with three requests apiece make 6, so the refused bodies added none.
    EXPECT_EQ(requests().size(), 6u);
}

TEST_F(Schedules, ScheduleGetListsEightDaysOfAllPeriods)
{
    expect_text(post("/6041", schedule_body(R"({"cnt": 1, "chnid": [5], "recordplanmode": 1)")), "OK");
    CgiAnswer a = get("/6040", "5");
    EXPECT_EQ(a.headers, kJsonHeader);
    json_object *o = json_tokener_parse(a.body.c_str());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(json_object_get_int(json_object_object_get(o, "id")), 5);
    json_object *days = json_object_object_get(o, "schedule");
    ASSERT_EQ(json_object_array_length(days), 8u);
    for (size_t d = 0; d < 8; d++)
        EXPECT_EQ(json_object_array_length(json_object_object_get(json_object_array_get_idx(days, d), "plans")), 48u);
    json_object *day0 = json_object_array_get_idx(days, 0);
    // The plain format has no spaces, so the match is exact down to key order. The body stored two
    // periods and the lambda adds the 46 empty ones, indexes 2 to 47.
    EXPECT_STREQ(json_object_to_json_string_ext(day0, JSON_C_TO_STRING_PLAIN) ,
                 (R"({"wholedayEnable":1,"wholedayActionType":2,"plans":[{"startTime":"00:00","endTime":"12:00","actionType":1},)"
                  R"({"startTime":"12:00","endTime":"23:59","actionType":2})" +
                  [] {
                      std::string rest;
                      for (int i = 2; i < 48; i++)
                          rest += R"(,{"startTime":"","endTime":"","actionType":0})";
                      return rest;
                  }() + "]}")
                     .c_str());
    // Frees the whole tree; days and day0 are borrowed from it and must not be used after this.
    json_object_put(o);
    for (const char *q : {"64", "-1", ""}) {
        SCOPED_TRACE(q);
        expect_silent(get("/6040", q));
    }
}

} // namespace

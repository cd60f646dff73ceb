/*
 * Checks the conversion between a stored week schedule and its JSON, in both directions and for
 * the recorder-side and camera-side functions. A record has 8 days of 48 periods, while the JSON
 * shows the first 12 of each day. Answers hold periods as objects and requests hold them as
 * arrays, so output_to_input bridges the two for the round trips. Records are compared byte for
 * byte, which works because they start zeroed and the converters clear whatever they do not fill.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "webcgi/frontend/json.h"
#include "webcgi/frontend/schedule.h"

namespace {

JsonPtr parse(const std::string &text)
{
    // Owns the parsed tree. A syntax error marks the test failed and returns null.
    JsonPtr p(json_tokener_parse(text.c_str()));
    EXPECT_TRUE(p) << text;
    return p;
}

// Wraps a value under "sched" as the pages send it.
JsonPtr wrap(json_object *value)
{
    JsonPtr obj(json_object_new_object());
    // The object takes over the caller's reference to value, so a caller must not release it
    // afterwards.
    json_object_object_add(obj.get(), "sched", value);
    return obj;
}

std::unique_ptr<week_schedule> new_schedule()
{
    // Zeroing matters beyond the empty fields: bytes after the NUL of a text take part in the
    // memcmp checks.
    return std::make_unique<week_schedule>();  // zeroed
}

// What a page sends back after editing an answered schedule: every object turned into
// the array form [start, end(, action)].
json_object *output_to_input(json_object *week, bool with_action)
{
    // The caller receives the only reference to the new tree and has to release it or pass it on,
    // as the tests do through wrap.
    json_object *in = json_object_new_array();
    for (size_t d = 0; d < json_object_array_length(week); d++) {
        json_object *day = json_object_array_get_idx(week, d);
        json_object *jday = json_object_new_array();
        for (size_t i = 0; i < json_object_array_length(day); i++) {
            json_object *p = json_object_array_get_idx(day, i);
            json_object *a = json_object_new_array();
            // The text still belongs to the answered tree, and adding it to an array takes over a
            // reference, so one is acquired first. Both trees can then be released in any order.
            json_object_array_add(a, json_object_get(json_object_object_get(p, "startTime")));
            json_object_array_add(a, json_object_get(json_object_object_get(p, "endTime")));
            if (with_action)
                json_object_array_add(a, json_object_get(json_object_object_get(p, "actionType")));
            // No extra reference here: the new array belongs to nobody else, so ownership simply
            // moves into the day.
            json_object_array_add(jday, a);
        }
        json_object_array_add(in, jday);
    }
    return in;
}

// Gives every period its own values, so that a swapped day or period shows up. Day 2, period 5
// gets 02:05, 12:15 and action 205. The count must not exceed MAX_PLAN_NUM_PER_DAY, and days and
// periods beyond it are left as they were.
void fill_pattern(week_schedule *s, int plans)
{
    for (int d = 0; d < MAX_DAY_NUM_IN_WEEK; d++)
        for (int i = 0; i < plans; i++) {
            schedule_plan &p = s->schedule_day[d].schedule_item[i];
            snprintf(p.start_time, sizeof p.start_time, "%02d:%02d", d, i);
            snprintf(p.end_time, sizeof p.end_time, "%02d:%02d", d + 10, i + 10);
            p.action_type = d * 100 + i;
        }
}

TEST(Schedule, RecorderSideRoundTrip)
{
    auto s = new_schedule();
    // Filled just as far as the JSON reaches. Later periods would be lost on the way out, and the
    // records could not be equal.
    fill_pattern(s.get(), SCHEDULE_JSON_PLANS);
    JsonPtr out(get_schedule_json_object(s.get()));
    ASSERT_TRUE(out);
    JsonPtr req = wrap(output_to_input(out.get(), true));
    auto back = new_schedule();
    // Dirty bytes instead of zeros: equality below then proves that the converter clears the
    // record, including the tails of the texts.
    std::memset(back.get(), 0x5A, sizeof *back);
    ASSERT_EQ(get_schedule_by_json(req.get(), "sched", back.get()), 0);
    EXPECT_EQ(std::memcmp(s.get(), back.get(), sizeof *s), 0);

    // The _ex names behave the same.
    JsonPtr out_ex(get_schedule_json_object_ex(s.get()));
    EXPECT_TRUE(json_object_equal(out.get(), out_ex.get()));
    auto back_ex = new_schedule();
    ASSERT_EQ(get_schedule_by_json_ex(req.get(), "sched", back_ex.get()), 0);
    EXPECT_EQ(std::memcmp(s.get(), back_ex.get(), sizeof *s), 0);
}

TEST(Schedule, RecorderSideOutputShape)
{
    auto s = new_schedule();
    day_schedule &day2 = s->schedule_day[2];
    strcpy(day2.schedule_item[0].start_time, "00:00");
    strcpy(day2.schedule_item[0].end_time, "08:00");
    day2.schedule_item[0].action_type = 3;
    strcpy(day2.schedule_item[1].start_time, "12:00");
    strcpy(day2.schedule_item[1].end_time, "24:00");
    day2.schedule_item[1].action_type = 1;
    strcpy(day2.schedule_item[12].start_time, "13:00");  // beyond what the pages see
    // A stored field without its NUL must not be read past.
    std::memset(s->schedule_day[3].schedule_item[0].start_time, 'x', 32);

    JsonPtr out(get_schedule_json_object(s.get()));
    // The shape does not depend on the content: unused days and periods are sent as empty entries.
    ASSERT_EQ(json_object_array_length(out.get()), 8u);
    for (size_t d = 0; d < 8; d++)
        ASSERT_EQ(json_object_array_length(json_object_array_get_idx(out.get(), d)), 12u);
    JsonPtr want(parse(R"([
        {"startTime": "00:00", "endTime": "08:00", "actionType": 3},
        {"startTime": "12:00", "endTime": "24:00", "actionType": 1}])"));
    json_object *got2 = json_object_array_get_idx(out.get(), 2);
    for (size_t i = 0; i < 12; i++) {
        // Periods 0 and 1 are compared with the wanted list, 2 to 11 with an empty period. The
        // 13:00 stored in period 12 must not appear.
        json_object *expect = i < 2 ? json_object_array_get_idx(want.get(), i) : nullptr;
        JsonPtr empty(parse(R"({"startTime": "", "endTime": "", "actionType": 0})"));
        EXPECT_TRUE(json_object_equal(json_object_array_get_idx(got2, i), expect ? expect : empty.get()))
            << i;
    }
    json_object *p30 = json_object_array_get_idx(json_object_array_get_idx(out.get(), 3), 0);
    EXPECT_EQ(std::string(json_object_get_string(json_object_object_get(p30, "startTime"))),
              std::string(32, 'x'));
    // Comparing the text fixes the order of the keys too, which json_object_equal ignores.
    EXPECT_EQ(std::string(json_object_to_json_string_ext(json_object_array_get_idx(got2, 0),
                                                         JSON_C_TO_STRING_PLAIN)),
              R"({"startTime":"00:00","endTime":"08:00","actionType":3})");
}

TEST(Schedule, RecorderSideInputClearsAndCuts)
{
    auto s = new_schedule();
    // Uses all 48 periods, so that the ones the JSON cannot reach hold old data as well.
    fill_pattern(s.get(), MAX_PLAN_NUM_PER_DAY);
    for (auto &d : s->schedule_day) {
        d.wholeday_enable = 1;
        d.wholeday_action_type = 7;
    }
    std::string long40(40, 'a');
    JsonPtr req(parse(R"({"sched": [[[")" + long40 + R"(", "23:59", 2]]]})"));
    ASSERT_EQ(get_schedule_by_json(req.get(), "sched", s.get()), 0);
    // The field has 32 bytes and the last is kept for the NUL, so 31 of the 40 characters remain.
    EXPECT_EQ(std::string(s->schedule_day[0].schedule_item[0].start_time), std::string(31, 'a'));
    EXPECT_STREQ(s->schedule_day[0].schedule_item[0].end_time, "23:59");
    EXPECT_EQ(s->schedule_day[0].schedule_item[0].action_type, 2);
    // Everything else is cleared: other periods, periods 12..47 and both day words.
    week_schedule expect{};
    // The one period that was sent is taken from the result, as it is checked above. The
    // comparison is then about all the rest being zero.
    expect.schedule_day[0].schedule_item[0] = s->schedule_day[0].schedule_item[0];
    EXPECT_EQ(std::memcmp(&expect, s.get(), sizeof expect), 0);
}

TEST(Schedule, CameraSideRoundTripAndDaySeven)
{
    auto s = new_schedule();
    fill_pattern(s.get(), SCHEDULE_JSON_PLANS);
    // Flags all 8 days, since the camera side answers the periods of a day only if its flag is
    // set, as the day 7 check below shows.
    for (auto &d : s->schedule_day)
        d.wholeday_enable = 1;
    JsonPtr out(get_schedule_json_object_ipc(s.get()));
    ASSERT_EQ(json_object_array_length(out.get()), 8u);
    json_object *p = json_object_array_get_idx(json_object_array_get_idx(out.get(), 1), 4);
    EXPECT_EQ(json_object_object_length(p), 2);  // no action type on the camera side
    // Day 1, period 4 of the pattern starts at 01:04.
    EXPECT_STREQ(json_object_get_string(json_object_object_get(p, "startTime")), "01:04");

    JsonPtr req = wrap(output_to_input(out.get(), false));
    auto back = new_schedule();
    std::memset(back.get(), 0x5A, sizeof *back);
    ASSERT_EQ(get_schedule_by_json_ipc(req.get(), "sched", back.get()), 0);
    // The request has 8 days of 12 periods, but the camera side keeps 7 days of 10. Periods 10 and
    // 11 and day 7 are dropped and must read as zero.
    week_schedule expect{};
    for (int d = 0; d < 7; d++) {
        for (int i = 0; i < 10; i++) {
            expect.schedule_day[d].schedule_item[i] = s->schedule_day[d].schedule_item[i];
            // The pattern has a nonzero action nearly everywhere, but the request carries none, so
            // the stored value must be 0.
            expect.schedule_day[d].schedule_item[i].action_type = 0;
        }
        expect.schedule_day[d].wholeday_enable = 1;
    }
    EXPECT_EQ(std::memcmp(&expect, back.get(), sizeof expect), 0);

    // Read back: days 0..6 as stored, day 7 (never flagged) empty whatever it holds.
    strcpy(back->schedule_day[7].schedule_item[0].start_time, "01:00");
    JsonPtr again(get_schedule_json_object_ipc(back.get()));
    json_object *day7 = json_object_array_get_idx(again.get(), 7);
    for (size_t i = 0; i < 12; i++) {
        json_object *q = json_object_array_get_idx(day7, i);
        EXPECT_STREQ(json_object_get_string(json_object_object_get(q, "startTime")), "");
        EXPECT_STREQ(json_object_get_string(json_object_object_get(q, "endTime")), "");
    }
    // The last period kept is day 6, period 9. Its end is 6 + 10 and 9 + 10, so 16:19.
    json_object *q = json_object_array_get_idx(json_object_array_get_idx(again.get(), 6), 9);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(q, "endTime")), "16:19");
}

TEST(Schedule, NullRecordGivesNoJson)
{
    // The result is a plain null pointer, so there is nothing to release.
    EXPECT_EQ(get_schedule_json_object(nullptr), nullptr);
    EXPECT_EQ(get_schedule_json_object_ipc(nullptr), nullptr);
}

} // namespace

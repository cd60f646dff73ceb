// Effective event schedules, the camera's own motion detection and its log search.

#include <cstring>
#include <memory>

#include "common/paths.h"
#include "platform/qvdb/qvdb_event.h"
#include "platform/qvdb/qvdb_motion.h"
#include "tests/camera/events/camevents_e2e.h"
#include "webcgi/camera/events/camera_events.h"

namespace {

// Schedules are checked by posting to a page and then reading this database directly, so a fault
// in the reading page can't hide one in the storing page. Camera motion and log search have no
// rows here: a test first registers the reply with answer(), then posts, then inspects the request
// the fixture recorded.
const char *kDb = qvpath::kDatabase;

// Maps the page's kind numbers onto two stores: kind 0 is the motion schedule, and kind k from 1
// up is smart event k - 1, so kind 8 reads smart event 7. A failed read is reported by EXPECT and
// still returns a schedule, so callers can dereference the result.
std::unique_ptr<week_schedule> stored(int chn, int kind)
{
    auto s = std::make_unique<week_schedule>();
    // Zeroed first so that fields a read leaves alone compare as empty text and 0.
    std::memset(s.get(), 0, sizeof *s);
    if (kind == 0)
        EXPECT_EQ(read_motion_effective_schedule(kDb, s.get(), chn), 0);
    else
        EXPECT_EQ(read_smart_event_effective_schedule(kDb, s.get(), chn, kind - 1), 0);
    return s;
}

// Gives one plan as a single comparable text: "08:00-09:00/5" for a set plan, "-/0" for one whose
// fields are all zero.
std::string plan_text(const week_schedule &s, int d, int p)
{
    const schedule_plan &pl = s.schedule_day[d].schedule_item[p];
    return std::string(pl.start_time) + "-" + pl.end_time + "/" + std::to_string(pl.action_type);
}

// One day of one plan, the rest empty.
std::string one_plan(const char *start, const char *end, int type)
{
    // The nesting is days, then plans of a day, then the fields of a plan, so the text always
    // lands in day 0, plan 0.
    return std::string("[[[\"") + start + "\", \"" + end + "\", " + std::to_string(type) + "]]]";
}

TEST_F(CamEvents, EffectiveSchedulesStoreTheKindsOfTheRangeAndReadBack)
{
    // A plan beyond the twelve the pages show is lost when its kind is stored.
    auto seed = stored(3, 1);
    // Index 12 is the thirteenth plan, one past those the pages handle. It is written directly
    // because a page could not put it there.
    qv_copy_text(seed->schedule_day[0].schedule_item[12].start_time, "01:00");
    ASSERT_EQ(write_smart_event_effective_schedule(kDb, seed.get(), 3, 0), 0);

    // The range covers kind 1 alone. The motion schedule is sent along to show that a key outside
    // start to end is ignored even when present.
    expect_text(post("/2036", R"({"channel": 3, "start": 1, "end": 1, "schedule_region_entrance": )" +
                                  one_plan("08:00", "09:00", 5) + R"(, "schedule_motion": )" +
                                  one_plan("01:00", "02:00", 1) + "}"),
                "OK");
    EXPECT_EQ(plan_text(*stored(3, 1), 0, 0), "08:00-09:00/5");
    // Storing replaces the whole week of the kind, which clears the seeded thirteenth plan too.
    EXPECT_EQ(stored(3, 1)->schedule_day[0].schedule_item[12].start_time[0], '\0');
    EXPECT_EQ(plan_text(*stored(3, 0), 0, 0), "-/0") << "kind 0 lies outside the range";

    // A range far past the kinds is bounded; absent keys keep their schedules.
    std::string body = R"({"channel": 3, "start": -5, "end": 2000000000)";
    // These two keys are kinds 0 and 8, the lowest and highest, so both ends of the bounded range
    // are exercised.
    for (const char *key : {"schedule_motion", "schedule_people_counting"})
        body += std::string(", \"") + key + "\": " + one_plan("10:00", "11:00", 2);
    expect_text(post("/2036", body + "}"), "OK");
    EXPECT_EQ(plan_text(*stored(3, 0), 0, 0), "10:00-11:00/2");
    EXPECT_EQ(plan_text(*stored(3, 8), 0, 0), "10:00-11:00/2");
    // Kind 1 lies inside the range but its key was not sent, so the plan from the first post must
    // survive.
    EXPECT_EQ(plan_text(*stored(3, 1), 0, 0), "08:00-09:00/5");

    // A start beyond the end is an empty range: the answer is still "OK", but the schedule sent
    // for kind 6 is not stored.
    expect_text(post("/2036", R"({"channel": 3, "start": 5, "end": 2, "schedule_loitering": )" +
                                  one_plan("12:00", "13:00", 1) + "}"),
                "OK");
    EXPECT_EQ(plan_text(*stored(3, 6), 0, 0), "-/0");

    JsonPtr got = answer_json(post("/2035", R"({"channel": 3})"));
    ASSERT_TRUE(got);
    const char *keys[] = {"schedule_motion",          "schedule_region_entrance", "schedule_region_exit",
                          "schedule_advanced_motion", "schedule_tamper_detection", "schedule_line_crossing",
                          "schedule_loitering",       "schedule_human_detection", "schedule_people_counting"};
    int i = 0;
    // json-c walks an object in insertion order, so this loop checks the order of the keys as well
    // as their names.
    json_object_object_foreach(got.get(), key, val)
    {
        // Guards the keys array against being indexed past its end if the answer holds a tenth
        // key.
        ASSERT_LT(i, 9);
        EXPECT_STREQ(key, keys[i++]);
        ASSERT_EQ(json_object_array_length(val), 8u);
        ASSERT_EQ(json_object_array_length(json_object_array_get_idx(val, 7)), 12u);
    }
    // The loop alone would accept an answer that stops early, so the count is checked as well.
    EXPECT_EQ(i, 9);
    json_object *motion = qv_json_get(got.get(), "schedule_motion");
    EXPECT_EQ(json_text(json_object_array_get_idx(json_object_array_get_idx(motion, 0), 0)),
              R"({"startTime":"10:00","endTime":"11:00","actionType":2})");
    // The last plan of the last day was not set; the page shows it as 00:00 to 00:00 rather than
    // as empty text.
    EXPECT_EQ(json_text(json_object_array_get_idx(json_object_array_get_idx(motion, 7), 11)),
              R"({"startTime":"00:00","endTime":"00:00","actionType":0})");

    // Channel 64 is out of range on both pages, and the refusal is silence rather than an error
    // text.
    expect_silent(post("/2035", R"({"channel": 64})"));
    expect_silent(post("/2036", R"({"channel": 64, "start": 0, "end": 0})"));
    expect_silent(post("/2035", "not json"));
    EXPECT_TRUE(requests().empty()) << "the core service is not involved";
}

TEST_F(CamEvents, CameraMotionSetCarriesTheCopyMaskAndTheCutMap)
{
    // A status other than 0 is used to show that the page hands the reply's number on as "res"
    // unchanged.
    answer(REQ_IPC_MOTION_SET, fc_bytes(int32_t{7}));
    // Longer than the record's field, so the cut can be seen below.
    std::string map(320, 'm');
    expect_json(post("/2052", R"({"chnid": 4, "enable": 1, "sensitivity": 60, "minsize": 3, "mintime": 2,
                                 "adaptability": 1, "map_mask": ")" + map + R"(", "isNtPlatform": 9,
                                 "copyChn": [1, 2], "copyCnt": 2, "effective": [[["08:00", "09:00"]]]})"),
                R"({"res": 7})");
    auto msg = std::make_unique<ipc_motion_set_req>();
    *msg = one_request<ipc_motion_set_req>(requests(), REQ_IPC_MOTION_SET);
    // One bit per channel: the copies 1 and 2 plus the edited channel 4 itself, which "copyChn"
    // does not name. That gives 2 + 4 + 16 = 22.
    EXPECT_EQ(msg->chn_mask, (1ULL << 1) | (1ULL << 2) | (1ULL << 4));
    EXPECT_EQ(msg->info.chnid, 4);
    EXPECT_EQ(msg->info.sensitivity, 60);
    EXPECT_EQ(msg->info.adaptability, 1);
    // Of the 320 characters 299 arrive, followed by the terminating NUL.
    EXPECT_EQ(std::string(msg->info.map_mask), map.substr(0, 299));
    // The body asked for 9, but the page does not take this field from the request.
    EXPECT_EQ(msg->info.isNtPlatform, 0);
    EXPECT_STREQ(msg->info.effective.schedule_day[0].schedule_item[0].start_time, "08:00");
}

TEST_F(CamEvents, CameraMotionSetWithoutCopiesAndItsRefusals)
{
    answer(REQ_IPC_MOTION_SET, fc_bytes(int32_t{0}));
    expect_json(post("/2052", R"({"chnid": 9, "copyCnt": 0})"), R"({"res": 0})");
    // With no copies the mask still holds the channel's own bit.
    EXPECT_EQ(one_request<ipc_motion_set_req>(requests(), REQ_IPC_MOTION_SET).chn_mask, 1ULL << 9);

    // Covers a channel out of range, numbers sent as strings, an empty body and one that does not
    // parse. All five get the same JSON error.
    for (const char *body : {R"({"chnid": 64})", R"({"chnid": "4"})", R"({"chnid": 1, "enable": "1"})", "",
                             "{bad"}) {
        CgiAnswer a = post("/2052", body);
        EXPECT_EQ(a.body, kJsonError) << body;
    }
    // The one request is the accepted post above, so none of the refused bodies reached the
    // service.
    EXPECT_EQ(requests(REQ_IPC_MOTION_SET).size(), 1u);
}

TEST_F(CamEvents, CameraMotionReadDecodesTheWholeRecordOnly)
{
    auto rec = std::make_unique<ipc_motion_detect_info>();
    std::memset(rec.get(), 0, sizeof *rec);
    rec->chnid = 2;
    rec->enable = 1;
    rec->sensitivity = 40;
    qv_copy_text(rec->map_mask, "ff00");
    rec->effective.schedule_day[0].wholeday_enable = 1;
    qv_copy_text(rec->effective.schedule_day[0].schedule_item[0].start_time, "07:00");
    qv_copy_text(rec->effective.schedule_day[0].schedule_item[0].end_time, "08:00");
    rec->isNtPlatform = 1;
    // The reply is the raw record, byte for byte, as the page expects it.
    answer(REQ_IPC_MOTION_GET, fc_bytes(*rec));
    JsonPtr got = answer_json(post("/2051", R"({"chnid": 2})"));
    ASSERT_TRUE(got);
    EXPECT_EQ(qv_json_get_int(got.get(), "chnid"), 2);
    EXPECT_EQ(qv_json_get_int(got.get(), "sensitivity"), 40);
    EXPECT_STREQ(qv_json_get_string(got.get(), "map_mask"), "ff00");
    EXPECT_EQ(qv_json_get_int(got.get(), "isNtPlatform"), 1);
    json_object *eff = qv_json_get(got.get(), "effective");
    ASSERT_EQ(json_object_array_length(eff), 8u);
    // Plans of this page carry the two times and no "actionType", unlike those of "/2035".
    EXPECT_EQ(json_text(json_object_array_get_idx(json_object_array_get_idx(eff, 0), 0)),
              R"({"startTime":"07:00","endTime":"08:00"})");
    // The request's payload is the bare channel number.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_IPC_MOTION_GET), 2);
}

TEST_F(CamEvents, CameraMotionShortAnswerAndNoAnswerGiveTheJsonError)
{
    // Too short for a whole record, so the page must refuse it instead of decoding the part that
    // came.
    answer(REQ_IPC_MOTION_GET, std::string(28039, '\0'));
    EXPECT_EQ(post("/2051", R"({"chnid": 1})").body, kJsonError);
    EXPECT_EQ(post("/2051", R"({"chnid": 64})").body, kJsonError);
}

TEST_F(CamEvents, CameraLogSearchPassesTheCameraTextByteForByte)
{
    // Letter i is 'a' + i % 26, so a lost, doubled or shifted byte changes the text; the last one,
    // i = 999, is 'l'.
    std::string text;
    for (int i = 0; i < 1000; i++)
        text += static_cast<char>('a' + i % 26);
    answer(REQ_IPC_LOG_SEARCH, text);
    CgiAnswer a = post("/2053", R"({"chnid": 5, "mainType": 2, "subType": 3, "time": "2026-12-17"})");
    EXPECT_EQ(a.headers, kTextHeader);
    EXPECT_EQ(a.body, text);
    auto req = one_request<ipc_log_search_req>(requests(), REQ_IPC_LOG_SEARCH);
    EXPECT_EQ(req.chnid, 5);
    EXPECT_EQ(req.mainType, 2);
    EXPECT_EQ(req.subType, 3);
    EXPECT_STREQ(req.time, "2026-12-17");

    // This page answers in plain text, so its refusals are the text error and not the JSON one.
    for (const char *body : {R"({"chnid": 64})", "", "{bad"})
        expect_text(post("/2053", body), "CGI ERROR");
}

TEST_F(CamEvents, CameraLogSearchEmptyAnswerIsAnError)
{
    // A reply did arrive here, but one without any bytes counts as a failure rather than as an
    // empty log.
    answer(REQ_IPC_LOG_SEARCH, "");
    expect_text(post("/2053", R"({"chnid": 1})"), "CGI ERROR");
}

} // namespace

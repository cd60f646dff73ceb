// One user's session over the camera event sources, each page reading back what the
// previous one stored.

#include <string>

#include "tests/camera/events/camevents_e2e.h"
#include "webcgi/camera/events/camera_events.h"

namespace {

// Runs the pages in the order a user would, on one database. Schedules, groups, the report backup
// and POS are written by one post and checked through the matching reading page, so the stored
// form is tested from both sides. Camera motion and face detection are checked on the recorded
// requests instead. Later steps lean on earlier ones: the action is set on group 1 after the group
// itself was stored.
TEST_F(CamEvents, ScenarioSchedulesMotionGroupsPosAndFace)
{
    // Status 0 is registered for these codes before the first post, because the setting pages put
    // the service's reply into their answers.
    for (int code : {REQ_IPC_MOTION_SET, REQ_PEOPLECNT_SETTINGS_SET, REQ_PEOPLECNT_ACTION_SET,
                     REQ_REPORT_AUTO_BACKUP_SET, REQ_PEOPLECNT_DB_RESET, REQ_POS_SET, REQ_FACE_CONFIG_SET})
        answer(code, fc_bytes(int32_t{0}));

    // The nine effective schedules of channel 2, each its own hour.
    const char *keys[] = {"schedule_motion",          "schedule_region_entrance", "schedule_region_exit",
                          "schedule_advanced_motion", "schedule_tamper_detection", "schedule_line_crossing",
                          "schedule_loitering",       "schedule_human_detection", "schedule_people_counting"};
    std::string body = R"({"channel": 2, "start": 0, "end": 8)";
    // Kind k gets its own hour, for example 03:00 to 03:30 for k = 3, so a schedule stored under
    // the wrong kind shows up on reading back.
    for (int k = 0; k < 9; k++)
        body += std::string(", \"") + keys[k] + "\": [[[\"0" + std::to_string(k) + ":00\", \"0" +
                std::to_string(k) + ":30\", 1]]]";
    expect_text(post("/2036", body + "}"), "OK");
    JsonPtr sch = answer_json(post("/2035", R"({"channel": 2})"));
    for (int k = 0; k < 9; k++) {
        // Day 0, plan 0 of the kind, the place the body above filled.
        json_object *first = json_object_array_get_idx(json_object_array_get_idx(qv_json_get(sch.get(), keys[k]), 0), 0);
        EXPECT_EQ(std::string(qv_json_get_string(first, "startTime")), "0" + std::to_string(k) + ":00") << keys[k];
    }

    // Camera motion on channel 2, copied to 5.
    expect_json(post("/2052", R"({"chnid": 2, "enable": 1, "copyChn": [5], "copyCnt": 1})"), R"({"res": 0})");
    // Bit 2 for the channel itself and bit 5 for the copy, 4 + 32 = 36.
    EXPECT_EQ(one_request<ipc_motion_set_req>(requests(), REQ_IPC_MOTION_SET).chn_mask, (1ULL << 2) | (1ULL << 5));

    // A group, its action, the report backup and a counter reset.
    expect_json(post("/2067", R"({"groups": [{}, {"enable": 1, "name": "Entrance"}]})"), R"({"res": 0})");
    // The group number is the position in the "groups" array: the empty object before "Entrance"
    // takes 0, so 1 means "Entrance".
    expect_json(post("/2070", R"({"groupid": 1, "interval": 30, "audible": [[["09:00", "18:00", 1]]]})"),
                R"({"res": 0})");
    expect_json(post("/2076", R"({"report": [{"enable": 1, "triGroups": "1"}]})"), R"({"res": 0})");
    expect_json(post("/2071", R"({"groupid": 1})"), R"({"res": 0})");
    // Asked with action 1, the page returns the group's stored action as its "dialog" object.
    JsonPtr groups = answer_json(post("/2066", R"({"action": 1})"));
    json_object *g1 = json_object_array_get_idx(qv_json_get(groups.get(), "groups"), 1);
    EXPECT_STREQ(qv_json_get_string(g1, "name"), "Entrance");
    json_object *dialog = qv_json_get(g1, "dialog");
    EXPECT_EQ(qv_json_get_int(dialog, "interval"), 30);
    // Just "audible" was posted; the "effective" schedule has to read back the same. Comparing the
    // printed text covers all days and plans at once.
    EXPECT_EQ(json_text(qv_json_get(dialog, "effective")), json_text(qv_json_get(dialog, "audible")));
    // This page needs no parameters, so an empty body is accepted.
    JsonPtr backup = answer_json(post("/2075", ""));
    EXPECT_STREQ(qv_json_get_string(json_object_array_get_idx(qv_json_get(backup.get(), "report"), 0), "triGroups"),
                 "1");

    // POS 3 with an action, read back.
    expect_json(post("/2074", R"({"id": 3, "enable": 1, "name": "Till 3", "action": {"triAlarms": 2}})"),
                R"({"res": 0})");
    JsonPtr pos = answer_json(post("/2073", R"({"id": 3})"));
    // The entries are placed by id, so POS 3 is at index 3. Its action stands beside the "pos"
    // array, not inside the entry.
    EXPECT_STREQ(qv_json_get_string(json_object_array_get_idx(qv_json_get(pos.get(), "pos"), 3), "name"), "Till 3");
    EXPECT_EQ(qv_json_get_int(qv_json_get(pos.get(), "action"), "triAlarms"), 2);

    // Face detection on channel 2 with an action.
    expect_json(post("/2077", R"({"chnId": 2, "enable": 1, "action": {"interval": 10}})"), R"({"status": 0})");
    // Besides the configuration, the change is announced to the service with the channel number as
    // the payload.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_FACE_EVENT_CHANGED), 2);
    EXPECT_EQ(one_request<face_config>(requests(), REQ_FACE_CONFIG_SET).enable, 1);
}

} // namespace

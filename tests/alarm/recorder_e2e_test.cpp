// The recorder's alarm outputs and simple alarm-input pages end to end: answers, requests
// as records, rows and schedules after, log records, refusals.

#include "tests/alarm/alarm_e2e.h"

namespace {

// Stores one output and its schedule directly, then reads them back through the list page and the
// single page. Only the single page is checked for the schedule.
TEST_F(Alarm, OutputsListAndOne)
{
    // Read, changed and written back, because the write call takes no separate id: the row itself
    // says which output it is.
    alarm_out_info row = out_row(2);
    std::strcpy(row.name, "Siren");
    row.type = 1;
    row.enable = 1;
    row.durationTime = 30;
    ASSERT_EQ(write_alarm_out(kDb, &row), 0);
    week_schedule ws;
    std::memset(&ws, 0, sizeof ws);
    // Day 3 rather than day 0, so that an answer with the days shifted would not pass.
    std::strcpy(ws.schedule_day[3].schedule_item[0].start_time, "08:00");
    ASSERT_EQ(write_alarm_out_schedule(kDb, &ws, 2), 0);

    CgiAnswer list = post("/6020", "");
    JsonPtr l = body_json(list);
    ASSERT_EQ(json_object_array_length(l.get()), 4u);
    expect_member_json(json_object_array_get_idx(l.get(), 2),
                R"({"id": 2, "name": "Siren", "type": 1, "enable": 1, "durationTime": 30})");

    JsonPtr one = body_json(post("/6021", R"({"alarmId": 2})"));
    ASSERT_TRUE(one);
    EXPECT_STREQ(json_object_get_string(member(one.get(), "name")), "Siren");
    json_object *day3 = json_object_array_get_idx(member(one.get(), "effective"), 3);
    EXPECT_STREQ(json_object_get_string(member(json_object_array_get_idx(day3, 0), "startTime")), "08:00");

    // With four outputs the valid ids are 0 to 3. An id sent as a string is refused too, not
    // converted.
    for (const char *bad : {R"({"alarmId": 4})", R"({"alarmId": -1})", R"({"alarmId": "1"})", "", "{"})
        expect_json_error(post("/6021", bad));
}

// Edits output 0 and copies it to output 1. The settings and the schedule are copied but not the
// name, and output 2 stays as it was.
TEST_F(Alarm, OutputEditCopiesToOtherOutputsAndLogsTheBatch)
{
    alarm_out_info one = out_row(1);
    std::strcpy(one.name, "Door");
    ASSERT_EQ(write_alarm_out(kDb, &one), 0);

    // Output 1 is listed twice in copyChn on purpose: it must still lead to one notice and one bit
    // in the log mask.
    std::string body = R"({"alarmId": 0, "name": "Hall", "enable": 1, "type": 1, "durationTime": 20,
        "dialog": {"effective": )" + schedule_json("06:00") + R"(}, "copyCnt": 2, "copyChn": [1, 1]})";
    expect_text(post("/6022", body), "OK");

    EXPECT_STREQ(out_row(0).name, "Hall");
    alarm_out_info t = out_row(1);
    EXPECT_STREQ(t.name, "Door") << "names are not copied";
    EXPECT_EQ(t.enable, 1);
    EXPECT_EQ(t.type, 1);
    EXPECT_EQ(t.durationTime, 20);
    EXPECT_EQ(first_start(read_alarm_out_schedule, 1), "06:00");
    // Output 2 was not a target, so its schedule is still empty.
    EXPECT_EQ(first_start(read_alarm_out_schedule, 2), "");

    auto reqs = requests();
    // One notice for each changed output, the edited one first, then a single log request covering
    // them together.
    EXPECT_EQ(codes(reqs), (std::vector<int>{REQ_ALARM_OUT_CHANGED, REQ_ALARM_OUT_CHANGED, REQ_OP_LOG_BATCH_ADD}));
    int32_t id0 = -1, id1 = -1;
    ASSERT_TRUE(payload_as(reqs[0], &id0));
    ASSERT_TRUE(payload_as(reqs[1], &id1));
    EXPECT_EQ(id0, 0);
    EXPECT_EQ(id1, 1);
    // The batch payload is a log record followed directly by the mask of outputs. The struct
    // repeats that layout, so its members must keep this order.
    struct {
        op_log_info log;
        uint64_t mask;
    } batch{};
    ASSERT_TRUE(payload_as(reqs[2], &batch));
    EXPECT_EQ(batch.log.main_type, 4);
    EXPECT_EQ(batch.log.sub_type, OP_LOG_SUB_SETTINGS);
    EXPECT_EQ(batch.log.param_type, OP_LOG_PARAM_ALARM_OUT);
    // The log counts outputs from 1, so output 0 is logged as 1.
    EXPECT_EQ(batch.log.chnid, 1);
    EXPECT_EQ(batch.log.remote, 1);
    EXPECT_STRNE(batch.log.user, "");
    // Bit 0 for the edited output and bit 1 for the copy target: 1 + 2 = 3. Bits count from 0,
    // unlike chnid in the same record.
    EXPECT_EQ(batch.mask, 0x3u);
}

// A body with just the id is a valid edit and sends a notice and a log like a full one. Without an
// id, or with a field of the wrong type, it is refused.
TEST_F(Alarm, OutputEditWithOnlyTheIdAndItsRefusals)
{
    expect_text(post("/6022", R"({"alarmId": 3})"), "OK");
    auto reqs = requests();
    EXPECT_EQ(codes(reqs), (std::vector<int>{REQ_ALARM_OUT_CHANGED, REQ_OP_LOG_BATCH_ADD}));

    for (const char *bad : {R"({})", R"({"alarmId": 4})", R"({"alarmId": "x"})", "{", R"({"alarmId": 1, "enable": "1"})"})
        expect_text(post("/6022", bad), "CGI ERROR");
    {
        // The write lock lasts until the end of this block, so the valid request inside it fails
        // at the database and not at the input check.
        HeldDatabase lock(root->path(kDb));
        expect_text(post("/6022", R"({"alarmId": 1, "name": "x"})"), "CGI ERROR");
    }
    // The two requests are those of the accepted edit at the start of the test.
    EXPECT_EQ(requests().size(), 2u) << "no notice or log after a refusal";
}

// Switching an output sends its state to the core service and then a single log record, not the
// batch form used by the edit page. Bad bodies get no answer at all here, where the edit page
// answers with an error text.
TEST_F(Alarm, ManualOutputSwitchAndItsLog)
{
    expect_text(post("/6023", R"({"id": 2, "enable": 1})"), "OK");
    auto reqs = requests();
    ASSERT_EQ(codes(reqs), (std::vector<int>{REQ_ALARM_OUT_STATE_SET, REQ_OP_LOG_ADD}));
    alarm_output_state st{};
    ASSERT_TRUE(payload_as(reqs[0], &st));
    EXPECT_EQ(st.id, 2);
    EXPECT_EQ(st.state, 1);
    op_log_info log{};
    ASSERT_TRUE(payload_as(reqs[1], &log));
    EXPECT_EQ(log.param_type, OP_LOG_PARAM_ALARM_OUT);
    // Output 2 counted from 1.
    EXPECT_EQ(log.chnid, 3);

    expect_silent(post("/6023", "{"));
    expect_silent(post("/6023", R"({"id": "2"})"));
    EXPECT_EQ(requests().size(), 2u);
}

// The list page gives all 16 inputs; the single page gives one input under "alarm" and its week
// under "schedule", as two separate members.
TEST_F(Alarm, InputsListAndOneWithItsSchedule)
{
    alarm_in_info row = in_row(3);
    std::strcpy(row.name, "Gate");
    std::strcpy(row.triChannels, "1010");
    std::strcpy(row.triSnapshot, "01");
    row.interval = 7;
    ASSERT_EQ(write_alarm_in(kDb, &row), 0);
    week_schedule ws;
    std::memset(&ws, 0, sizeof ws);
    std::strcpy(ws.schedule_day[0].schedule_item[0].start_time, "01:00");
    ASSERT_EQ(write_alarm_in_schedule(kDb, &ws, 3), 0);

    JsonPtr list = body_json(post("/6060", ""));
    ASSERT_EQ(json_object_array_length(list.get()), 16u);
    EXPECT_STREQ(json_object_get_string(member(json_object_array_get_idx(list.get(), 3), "name")), "Gate");

    // This page takes the id as plain text instead of a JSON object. The whole text must be a
    // number from 0 to 15, so "3x" is refused rather than read as 3.
    CgiAnswer one = post("/6061", "3");
    JsonPtr j = body_json(one);
    ASSERT_TRUE(j);
    json_object *alarm = member(j.get(), "alarm");
    expect_member_json(alarm,
                R"({"id": 3, "enable": 0, "name": "Gate", "type": 0, "triChannels": "1010", "triAlarms": 0,
                    "interval": 7, "triSnapshot": "01"})");
    json_object *day0 = json_object_array_get_idx(member(j.get(), "schedule"), 0);
    EXPECT_STREQ(json_object_get_string(member(json_object_array_get_idx(day0, 0), "startTime")), "01:00");

    for (const char *bad : {"", "16", "-1", "3x", "x"})
        expect_silent(post("/6061", bad));
}

// The ranges carry only a start and an end, without the third number that schedule_json adds, so
// the type stored with them has to come from the page.
const char kWhole[] = R"({"alarm": {"id": 4, "enable": 1, "name": "Back door", "type": 1,
    "triChannels": "1010", "triAlarms": 3, "interval": 15}, "schedule": [[["00:00", "12:00"], ["13:00", "14:00"]]]})";

// The whole-input editor replaces the fields it knows and must leave the rest of the row alone,
// including fields set by other pages. It also sets the action type of the schedule's ranges
// itself.
TEST_F(Alarm, WholeInputKeepsItsActionsAndForcesTheRangeType)
{
    // These values are absent from the request; they are stored first so that a row rebuilt from
    // zeros would be noticed.
    alarm_in_info row = in_row(4);
    row.email_enable = 2;
    row.email_interval = 60;
    std::strcpy(row.triChnAlarms[0], "11");
    row.reserved4[10] = 0x5a;
    ASSERT_EQ(write_alarm_in(kDb, &row), 0);

    expect_text(post("/6062", kWhole), "OK");
    alarm_in_info after = in_row(4);
    EXPECT_STREQ(after.name, "Back door");
    EXPECT_EQ(after.enable, 1);
    EXPECT_EQ(after.type, 1);
    EXPECT_EQ(after.tri_mask, 0x5u) << "bits 0 and 2 of \"1010\"";
    EXPECT_EQ(after.triAlarms, 3);
    EXPECT_EQ(after.interval, 15);
    EXPECT_EQ(after.email_interval, 60);
    EXPECT_EQ(after.email_enable, 2);
    EXPECT_STREQ(after.triChnAlarms[0], "11");
    EXPECT_EQ(after.reserved4[10], 0x5a) << "bytes of the core service survive";

    week_schedule ws;
    std::memset(&ws, 0, sizeof ws);
    ASSERT_EQ(read_alarm_in_schedule(kDb, &ws, 4), 0);
    EXPECT_STREQ(ws.schedule_day[0].schedule_item[1].start_time, "13:00");
    EXPECT_EQ(ws.schedule_day[0].schedule_item[1].action_type, 6);
    // The type is also set on ranges the request did not send: day 5 is absent from it, yet its
    // range 11 has type 6. Range 12 keeps 0, so the filling covers indexes 0 to 11 of a day.
    EXPECT_EQ(ws.schedule_day[5].schedule_item[11].action_type, 6);
    EXPECT_EQ(ws.schedule_day[0].schedule_item[12].action_type, 0);

    auto reqs = requests();
    ASSERT_EQ(codes(reqs), (std::vector<int>{REQ_ALARM_IN_CHANGED, REQ_OP_LOG_ADD}));
    op_log_info log{};
    ASSERT_TRUE(payload_as(reqs[1], &log));
    EXPECT_EQ(log.sub_type, OP_LOG_SUB_SETTINGS);
    EXPECT_EQ(log.param_type, OP_LOG_PARAM_ALARM_IN);
    // Input 4 counted from 1.
    EXPECT_EQ(log.chnid, 5);
    EXPECT_STRNE(log.user, "");
    EXPECT_STRNE(log.ip, "");

    // Without a schedule the stored input schedule stays.
    expect_text(post("/6062", R"({"alarm": {"id": 4, "enable": 0, "name": "B", "type": 0, "triChannels": "",
        "triAlarms": 0, "interval": 0}})"),
                "OK");
    // Cleared so that the times from the earlier read cannot satisfy the check below.
    std::memset(&ws, 0, sizeof ws);
    ASSERT_EQ(read_alarm_in_schedule(kDb, &ws, 4), 0);
    EXPECT_STREQ(ws.schedule_day[0].schedule_item[1].start_time, "13:00");
}

// The three input editors stay silent on a bad request: no headers, no body, no notice and no log.
// The cases cover malformed text, a missing "alarm" member, ids out of range and fields of the
// wrong type.
TEST_F(Alarm, InputEditorsAnswerNothingWhenRefused)
{
    struct {
        const char *path;
        const char *body;
    } cases[] = {
        {"/6062", ""},
        {"/6062", "{"},
        {"/6062", R"({"schedule": []})"},
        {"/6062", R"({"alarm": {"id": 4, "enable": 3, "type": 0, "triChannels": "", "triAlarms": 0, "interval": 0}})"},
        {"/6064", R"({"alarm": {"id": 16, "enable": 0, "type": 0, "triChannels": "", "triAlarms": 0, "interval": 0}})"},
        {"/6064", R"({"x": 1})"},
        {"/6063", R"({"alarm": {"camId": 16, "name": "x"}})"},
        {"/6063", R"({"alarm": {"camId": -1}})"},
        {"/6063", R"({"alarm": {"camId": 1, "type": "1"}})"},
        {"/6063", R"({})"},
    };
    for (const auto &c : cases)
        expect_silent(post(c.path, c.body));
    EXPECT_TRUE(requests().empty());
    // One refused body was aimed at input 4, whose row must still have its empty name.
    EXPECT_STREQ(in_row(4).name, "");
}

// Runs both partial editors on the same row, one after the other, so each one's effect on the
// other's fields shows: the second leaves the name and the mask set by the first.
TEST_F(Alarm, BasicAndTriggerEditors)
{
    // The stored enable of 1 differs from the 0 sent by the first request and the 2 sent by the
    // second, so each check tells whose value was kept.
    alarm_in_info row = in_row(2);
    row.enable = 1;
    std::strcpy(row.triChannels, "11");
    row.tri_mask = 3;
    ASSERT_EQ(write_alarm_in(kDb, &row), 0);

    // The trigger editor checks "enable" but keeps the stored one.
    expect_text(post("/6064", R"({"alarm": {"id": 2, "enable": 0, "name": "Lobby", "type": 1, "triChannels": "01",
        "triAlarms": 2, "interval": 5}})"),
                "OK");
    alarm_in_info after = in_row(2);
    EXPECT_EQ(after.enable, 1);
    // "01" sets the character at index 1, so the mask is bit 1, replacing the earlier 3.
    EXPECT_EQ(after.tri_mask, 0x2u);
    EXPECT_STREQ(after.name, "Lobby");
    EXPECT_EQ(after.triAlarms, 2);

    expect_text(post("/6063", R"({"alarm": {"camId": 2, "type": 0, "enable": 2}})"), "OK");
    after = in_row(2);
    EXPECT_STREQ(after.name, "Lobby") << "an absent name keeps the stored one";
    EXPECT_EQ(after.enable, 2);
    EXPECT_EQ(after.type, 0);
    EXPECT_EQ(after.tri_mask, 0x2u);

    auto reqs = requests();
    // Each save sends its notice and then its log, so entries 2 and 3 belong to the second editor.
    ASSERT_EQ(codes(reqs), (std::vector<int>{REQ_ALARM_IN_CHANGED, REQ_OP_LOG_ADD, REQ_ALARM_IN_CHANGED,
                                             REQ_OP_LOG_ADD}));
    int32_t id = -1;
    ASSERT_TRUE(payload_as(reqs[2], &id));
    EXPECT_EQ(id, 2);
    op_log_info log{};
    ASSERT_TRUE(payload_as(reqs[3], &log));
    EXPECT_EQ(log.chnid, 3);
    EXPECT_EQ(log.param_type, OP_LOG_PARAM_ALARM_IN);

    {
        // A valid request that fails at the database is answered with an error text, whereas an
        // invalid one gets no answer. The four requests counted afterwards are those of the two
        // successful saves.
        HeldDatabase lock(root->path(kDb));
        expect_text(post("/6063", R"({"alarm": {"camId": 2, "name": "x"}})"), "CGI ERROR");
    }
    EXPECT_EQ(requests().size(), 4u);
}

} // namespace

// Camera alarm outputs, the names of every alarm terminal and the manual camera output
// switch end to end.

#include "tests/alarm/alarm_e2e.h"

namespace {

// Builds the raw bytes of the core service's answer record: output 0 has type 1, output 1 has type
// 2. Only the count varies between callers.
std::string out_state(int chnid, int count)
{
    camera_alarm_out_state s{chnid, {1, 2}, {0, 1}, count};
    return std::string(reinterpret_cast<const char *>(&s), sizeof s);
}

// Reads the name row of output a of camera chn; the same row also holds the delay.
alarm_chn_out_name out_name(int chn, int a)
{
    alarm_chn_out_name row;
    std::memset(&row, 0, sizeof row);
    alarm_chn_key key = {chn, a};
    EXPECT_EQ(read_alarm_chnOut_event_name(kDb, &row, &key), 0);
    return row;
}

// The page joins two sources: the type comes from the core service's answer, the name and delay
// from the database. With a count of 1 the second output is still listed, which is why index 1 can
// be examined.
TEST_F(Alarm, CameraOutputQuery)
{
    // Channel 5, output 1, delay 12 seconds as the page's delayTime; the output number matches the
    // array index read below.
    alarm_chn_out_name n{5, 1, 12, "Light"};
    ASSERT_EQ(write_alarm_chnOut_event_name(kDb, &n), 0);
    // The answer has to be in place before the page is called, since the page asks for the state
    // while it runs.
    answer(REQ_CAMERA_ALARM_OUT_GET, out_state(5, 1));
    CgiAnswer a = post("/6028", R"({"chnid": 5})");
    JsonPtr j = body_json(a);
    ASSERT_TRUE(j);
    EXPECT_EQ(json_object_get_int(member(j.get(), "alarmCnt")), 1);
    json_object *el = json_object_array_get_idx(member(j.get(), "alarm"), 1);
    EXPECT_STREQ(json_object_get_string(member(el, "alarmName")), "Light");
    EXPECT_EQ(json_object_get_int(member(el, "delayTime")), 12);
    EXPECT_EQ(json_object_get_int(member(el, "alarmType")), 2);
    int32_t chn = -1;
    // The request's payload is the bare channel number, not a larger record.
    ASSERT_TRUE(payload_as(requests(REQ_CAMERA_ALARM_OUT_GET).at(0), &chn));
    EXPECT_EQ(chn, 5);

    // 64 is the first channel past the end: the name pages list 64 cameras, numbered 0 to 63.
    expect_json_error(post("/6028", R"({"chnid": 64})"));
}

// With no answer prepared for the state request the page reports the JSON error; it does not fall
// back on the stored names.
TEST_F(Alarm, CameraOutputQueryWithoutAnswer) { expect_json_error(post("/6028", R"({"chnid": 5})")); }

// Saves the outputs of channel 0 and copies them to channel 4. Delays and schedules follow the
// copy, names do not, and channel 5, which is not in copyChn, stays empty.
TEST_F(Alarm, CameraOutputSetCopiesDelaysAndSchedules)
{
    // Gives the copy target a name and a delay of its own, so the test can tell the kept name from
    // the overwritten delay (1 becomes 10).
    alarm_chn_out_name four{4, 0, 1, "Four"};
    ASSERT_EQ(write_alarm_chnOut_event_name(kDb, &four), 0);
    // Each output gets a different start time and delay, so entries stored under the wrong output
    // would show. The second alarm entry has no name on purpose; its delay must be stored all the
    // same.
    std::string body = R"({"chnid": 0, "alarmCnt": 3, "copyCnt": 1, "copyChn": [4],
        "dialog": [{"alarmId": 0, "effective": )" + schedule_json("02:00") + R"(}, {"alarmId": 1, "effective": )" +
                       schedule_json("03:00") + R"(}, {"alarmId": 2, "effective": )" + schedule_json("04:00") + R"(}],
        "alarm": [{"alarmType": 1, "delayTime": 10, "alarmName": "A"}, {"alarmType": 2, "delayTime": 20},
                  {"alarmType": 3, "delayTime": 30, "alarmName": "C"}]})";
    expect_text(post("/6029", body), "OK");

    alarm_chn_key k40 = {4, 0}, k41 = {4, 1};
    EXPECT_EQ(first_start(read_alarm_chnOut_effective_schedule, static_cast<const alarm_chn_key *>(&k40)), "02:00");
    EXPECT_EQ(first_start(read_alarm_chnOut_effective_schedule, static_cast<const alarm_chn_key *>(&k41)), "03:00");
    EXPECT_STREQ(out_name(0, 0).name, "A");
    EXPECT_EQ(out_name(0, 1).delayTime, 20);
    EXPECT_STREQ(out_name(4, 0).name, "Four") << "names are not copied";
    EXPECT_EQ(out_name(4, 0).delayTime, 10);
    EXPECT_EQ(out_name(4, 1).delayTime, 20);
    EXPECT_EQ(out_name(5, 0).delayTime, 0);

    auto reqs = requests();
    // Two channels were written, yet one set request and one mask notice are sent, in this order:
    // the masks carry the channels.
    EXPECT_EQ(codes(reqs), (std::vector<int>{REQ_CAMERA_ALARM_OUT_SET, REQ_CAMERA_ALARM_OUT_MASK_CHANGED}));
    auto set = one_request<camera_alarm_out_set>(reqs, REQ_CAMERA_ALARM_OUT_SET);
    EXPECT_EQ(set.count, 3);
    EXPECT_EQ(set.entry[1].alarm_id, 1);
    EXPECT_EQ(set.entry[1].type, 2);
    // Bit 0 is the edited channel and bit 4 the copy target: 1 + 16 = 0x11.
    EXPECT_EQ(set.chn_mask, 0x11u);
    EXPECT_EQ(mask_request(reqs, REQ_CAMERA_ALARM_OUT_MASK_CHANGED), 0x11u);
}

// The dialog list may be absent, and alarmCnt may exceed the entries sent: here it is 2 with one
// alarm entry, and the page still answers OK.
TEST_F(Alarm, CameraOutputSetWithoutDialogAndRefusals)
{
    expect_text(post("/6029", R"({"chnid": 7, "alarmCnt": 2, "alarm": [{"alarmType": 1, "delayTime": 3,
        "alarmName": "X"}]})"),
                "OK");
    EXPECT_STREQ(out_name(7, 0).name, "X");
    auto set = one_request<camera_alarm_out_set>(requests(), REQ_CAMERA_ALARM_OUT_SET);
    EXPECT_EQ(set.entry[0].type, 1);
    EXPECT_EQ(set.chn_mask, 1u << 7);
    for (const char *bad : {R"({"chnid": 7})", R"({"chnid": -1, "alarmCnt": 1})", ""})
        expect_json_error(post("/6029", bad));
    // Both requests come from the accepted save; the three refused bodies added none.
    EXPECT_EQ(requests().size(), 2u);
}

// Stores one name near or at the end of each range, then checks that the lists have full length
// and that positions without a stored name appear as empty strings rather than being skipped.
TEST_F(Alarm, AllNames)
{
    alarm_chn_out_name o{5, 1, 0, "Out51"};
    ASSERT_EQ(write_alarm_chnOut_event_name(kDb, &o), 0);
    alarm_chn_in_name i{63, 3, "In633"};
    ASSERT_EQ(write_alarm_chnIn_event_name(kDb, &i), 0);
    // Input 15 is the last of the recorder's 16, so a list cut short by one would lose it.
    alarm_in_info in = in_row(15);
    std::strcpy(in.name, "Last");
    ASSERT_EQ(write_alarm_in(kDb, &in), 0);

    JsonPtr outs = body_json(post("/6032", ""));
    ASSERT_TRUE(outs);
    EXPECT_EQ(json_object_array_length(member(outs.get(), "nvr")), 4u);
    json_object *cam = member(outs.get(), "camera");
    ASSERT_EQ(json_object_array_length(cam), 64u);
    // Two names per camera on the output page; the input page below has four.
    expect_member_json(json_object_array_get_idx(cam, 5), R"(["", "Out51"])");

    JsonPtr ins = body_json(post("/6034", ""));
    ASSERT_TRUE(ins);
    json_object *nvr = member(ins.get(), "nvr");
    ASSERT_EQ(json_object_array_length(nvr), 16u);
    EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(nvr, 15)), "Last");
    cam = member(ins.get(), "camera");
    ASSERT_EQ(json_object_array_length(cam), 64u);
    expect_member_json(json_object_array_get_idx(cam, 63), R"(["", "", "", "In633"])");
    expect_member_json(json_object_array_get_idx(cam, 0), R"(["", "", "", ""])");
}

// The page passes the three numbers to the core service unchanged, with no range check: absent
// fields go out as 0 and even channel 99 is forwarded. Only the form of the body is checked.
TEST_F(Alarm, ManualCameraOutputSwitch)
{
    struct {
        const char *body;
        camera_alarm_output_state sent;
    } cases[] = {
        {R"({"chnid": 3, "alarmId": 1, "state": 1})", {3, 1, 1}},
        {R"({})", {0, 0, 0}},
        {R"({"chnid": 99, "alarmId": -4, "state": 7})", {99, -4, 7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        // Requests pile up over a test, so each case starts the fixture afresh and one_request
        // sees just its own. The calls stay paired: the framework's own SetUp matches the first
        // TearDown, and its final TearDown the last SetUp.
        TearDown();
        SetUp();
        expect_text(post("/6033", c.body), "OK");
        auto st = one_request<camera_alarm_output_state>(requests(), REQ_CAMERA_ALARM_OUT_STATE_SET);
        EXPECT_EQ(st.chnid, c.sent.chnid);
        EXPECT_EQ(st.alarm_id, c.sent.alarm_id);
        EXPECT_EQ(st.state, c.sent.state);
    }
    // An absent chnid counts as 0, but one of the wrong JSON type is an error, as is text that is
    // not a complete object.
    for (const char *bad : {"", "{", R"({"chnid": "3"})"})
        expect_text(post("/6033", bad), "CGI ERROR");
}

} // namespace

// Alarm inputs with their actions end to end: the recorder's inputs ("/6026", "/6027") and
// the cameras' inputs ("/6024", "/6025"), their copies, notices and refusals, and a
// user's scenario across both.

#include "platform/qvdb/qvdb_lookup.h"
#include "tests/alarm/alarm_e2e.h"

namespace {

// Every interval has its own number and every schedule its own start time, so a value stored in
// the wrong field or table shows up in the checks. Channels 0 and 63 are set in triChannels to
// cover both ends of the mask.
std::string full_dialog()
{
    return R"({"triChannels": "1000000000000000000000000000000000000000000000000000000000000001", "triAlarms": 3,
        "interval": 30, "email_interval": 60, "email_pic_enable": 1, "tri_channels_pic": "001", "audioId": 4,
        "ptz_interval": 5, "alarmout_interval": 6, "white_interval": 7, "warning_light_interval": 8,
        "http_notification_interval": 9, "triSnapshot": "0101", "triChnAlarms": ["1", "01"], "effective": )" +
           schedule_json("00:10") + R"(, "audible": )" + schedule_json("00:20") + R"(, "email": )" +
           schedule_json("00:30") + R"(, "ptz": )" + schedule_json("00:40") + R"(, "white": )" +
           schedule_json("00:50") + R"(, "warningLight": )" + schedule_json("01:00") + R"(, "httpSche": )" +
           schedule_json("01:10") + R"(, "whiteInfo": [[3, 1, 10]], "warningLightInfo": [[4, 20]],
        "httpParams": {"url": "http://192.0.2.8/n", "username": "op", "password": "pw"},
        "ptzParams": [{"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2, "acto_ptz_patrol": 0}]})";
}

// Counts the PTZ rows stored for one event type and source. The read's own result is not looked
// at, and count starts at 0.
int ptz_rows(int type, int source)
{
    event_ptz_param rows[MAX_EVENT_ROWS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    read_ptz_params(kDb, rows, type, source, &count);
    return count;
}

// ---- Recorder inputs ----

TEST_F(Alarm, RecorderInputActionsAreStoredAndAnswered)
{
    // enable is sent as 0 on purpose: the 2 expected below can then only come from the dialog's
    // interval.
    std::string body = R"({"alarmId": 3, "alarmType": 1, "name": "Gate", "enable": 0, "dialog": )" + full_dialog() + "}";
    expect_text(post("/6027", body), "OK");

    alarm_in_info row = in_row(3);
    EXPECT_STREQ(row.name, "Gate");
    EXPECT_EQ(row.type, 1);
    EXPECT_EQ(row.enable, 2) << "an interval switches the input to 2";
    EXPECT_EQ(row.email_enable, 2) << "an e-mail interval switches e-mail to 2";
    // The first and the last of the 64 characters are "1", which sets bits 0 and 63.
    EXPECT_EQ(row.tri_mask, 0x8000000000000001u);
    EXPECT_STREQ(row.triSnapshot, "0101");
    EXPECT_STREQ(row.triChnAlarms[1], "01");
    EXPECT_EQ(row.audioId, 4);
    EXPECT_EQ(row.http_notification_interval, 9);
    EXPECT_EQ(first_start(read_alarmin_ptz_schedule, 3), "00:40");
    EXPECT_EQ(ptz_rows(EVENT_PTZ_ALARM_IN, 3), 1) << "PTZ rows under type 0 and the input";
    // No copy was asked for, so the notice's mask holds input 3 alone, the value 8.
    EXPECT_EQ(mask_request(requests(), REQ_ALARM_IN_MASK_CHANGED), 1u << 3);

    CgiAnswer a = post("/6026", R"({"alarmId": 3})");
    JsonPtr j = body_json(a);
    ASSERT_TRUE(j);
    // The answer's keys are checked in this order as well as by name. The HTTP settings of the
    // dialog are stored, yet are not among the keys of this answer.
    const char *const kKeys[] = {
        "alarmId", "name", "alarmType", "enable", "triAlarms", "interval", "email_interval", "email_pic_enable",
        "tri_channels_pic", "ptz_interval", "alarmout_interval", "triChannels", "triSnapshot", "effective",
        "audible", "email", "ptz", "triChnAlarms", "white", "whiteInfo", "white_interval", "warningLight",
        "warningLightInfo", "warning_light_interval", "audioId", "audioIdMask", "ptzParams"};
    size_t i = 0;
    json_object_object_foreach(j.get(), key, val)
    {
        (void)val;
        // The fatal assertion comes before the index is used, so an extra key ends the test
        // instead of reading past the array. The count after the loop catches keys missing at the
        // end.
        ASSERT_LT(i, std::size(kKeys));
        EXPECT_STREQ(key, kKeys[i++]);
    }
    EXPECT_EQ(i, std::size(kKeys));
    EXPECT_EQ(json_object_get_int(member(j.get(), "enable")), 2);
    EXPECT_STREQ(json_object_get_string(member(j.get(), "triSnapshot")), "0101");
    EXPECT_EQ(json_object_array_length(member(j.get(), "ptzParams")), 1u);

    // Inputs run from 0 to 15, so 16 is the first id out of range; the others are an id of the
    // wrong type and a JSON text that is cut off.
    for (const char *bad : {R"({"alarmId": 16})", R"({"alarmId": "3"})", "{"}) {
        expect_json_error(post("/6026", bad));
        expect_json_error(post("/6027", bad));
    }
    expect_json_error(post("/6027", R"({"alarmId": 3, "alarmType": "1"})"));
    // The one notice is still that of the first save, so the refused saves sent none.
    EXPECT_EQ(requests(REQ_ALARM_IN_MASK_CHANGED).size(), 1u);
}

TEST_F(Alarm, RecorderInputSmallEdits)
{
    // The linkage action starts at 3 and the mask at 0x11, which lets the cases tell a kept value
    // from a cleared one.
    disarming_info d{0, 3, 0x11, 0};
    ASSERT_EQ(write_disarming(kDb, &d), 0);

    // Each interval switches on only its own field. linkageAction takes effect for input 0 but is
    // passed over for input 3, and an edit of the name alone leaves it as it was.
    struct {
        const char *body;
        int id;
        int32_t enable, email_enable, linkage;
    } cases[] = {
        {R"({"alarmId": 1, "dialog": {"interval": 10}})", 1, 2, 0, 3},
        {R"({"alarmId": 2, "dialog": {"email_interval": 10}})", 2, 0, 2, 3},
        {R"({"alarmId": 3, "linkageAction": 9})", 3, 0, 0, 3},
        {R"({"alarmId": 0, "name": "Zero"})", 0, 0, 0, 3},
        {R"({"alarmId": 0, "linkageAction": 5})", 0, 0, 0, 5},
    };
    // The cases share one database and run in order: the one that changes the linkage action to 5
    // must stay last, because all the others expect 3.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        expect_text(post("/6027", c.body), "OK");
        alarm_in_info row = in_row(c.id);
        EXPECT_EQ(row.enable, c.enable);
        EXPECT_EQ(row.email_enable, c.email_enable);
        disarming_info after{};
        ASSERT_EQ(read_disarming(kDb, &after), 0);
        EXPECT_EQ(after.linkageAction, c.linkage);
        EXPECT_EQ(after.disarmActionMask, 0x11);
    }
    // The name came from the fourth case, so this also shows that the fifth, which sends no name,
    // left it in place.
    EXPECT_STREQ(in_row(0).name, "Zero");
}

// A text holding a NUL would be stored cut ("a" of "a\u0000b"): it is no text, so each
// reader treats it as it treats a wrong type, and the stored texts stay.
TEST_F(Alarm, RecorderInputTextsWithANulAreNoTexts)
{
    // The stored texts differ from what a cut would leave: "a" is not "Gate" or "01", and "1" is
    // not "11". The mask 3 matches "11", bits 0 and 1.
    alarm_in_info row = in_row(2);
    std::strcpy(row.name, "Gate");
    std::strcpy(row.triChannels, "11");
    row.tri_mask = 3;
    std::strcpy(row.triSnapshot, "01");
    ASSERT_EQ(write_alarm_in(kDb, &row), 0);

    // The paths differ in how they treat such a text: "/6027" and "/6063" skip the field and
    // answer OK, while "/6062" gives no answer at all.
    struct {
        const char *path;
        const char *body;
        const char *answer;  // null: no answer
    } cases[] = {
        {"/6027", R"({"alarmId": 2, "name": "a\u0000b"})", "OK"},
        {"/6027", R"({"alarmId": 2, "dialog": {"triSnapshot": "a\u0000b"}})", "OK"},
        {"/6027", R"({"alarmId": 2, "dialog": {"triChannels": "1\u00001"}})", "OK"},
        {"/6063", R"({"alarm": {"camId": 2, "type": 0, "enable": 0, "name": "a\u0000b"}})", "OK"},
        {"/6062", R"({"alarm": {"id": 2, "enable": 0, "type": 0, "triChannels": "1\u00001", "triAlarms": 0,
            "interval": 0}})", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        CgiAnswer a = post(c.path, c.body);
        if (c.answer)
            expect_text(a, c.answer);
        else
            expect_silent(a);
        // The row is read again after each case, so a change is reported under the body that
        // caused it.
        alarm_in_info after = in_row(2);
        EXPECT_STREQ(after.name, "Gate");
        EXPECT_STREQ(after.triChannels, "11");
        EXPECT_EQ(after.tri_mask, 3u);
        EXPECT_STREQ(after.triSnapshot, "01");
    }
}

TEST_F(Alarm, RecorderInputCopyTargets)
{
    // In order: the source itself and an id out of range are skipped; a count larger than the list
    // ends with the list; a count of 0 copies nothing although the list has an entry; an element
    // of the wrong type is skipped; and 15 is the last valid target.
    struct {
        const char *copy;
        uint64_t copied;
    } cases[] = {
        {R"("copyCnt": 3, "copyChn": [5, 3, 99])", 1u << 5},
        {R"("copyCnt": 2, "copyChn": [5])", 1u << 5},
        {R"("copyCnt": 0, "copyChn": [5])", 0},
        {R"("copyCnt": 2, "copyChn": [5, "6"])", 1u << 5},
        {R"("copyCnt": 2, "copyChn": [5, 15])", (1u << 5) | (1u << 15)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copy);
        // Each case starts from a fresh fixture; otherwise inputs copied by an earlier case would
        // still look copied in this one.
        TearDown();
        SetUp();
        // Input 5 gets values of its own beforehand, so that the checks below can tell what a copy
        // replaces from what it leaves to the target.
        alarm_in_info five = in_row(5);
        std::strcpy(five.name, "Five");
        std::strcpy(five.triChannels, "0001");
        five.tri_mask = 8;
        five.warning_light_interval = 77;
        five.reserved1[0] = 0x42;
        ASSERT_EQ(write_alarm_in(kDb, &five), 0);

        std::string body = R"({"alarmId": 3, "name": "Three", "dialog": )" + full_dialog() + ", " + c.copy + "}";
        expect_text(post("/6027", body), "OK");
        // The notice covers the source and its targets in one mask: for the first case bits 3 and
        // 5, which is 0x28.
        EXPECT_EQ(mask_request(requests(), REQ_ALARM_IN_MASK_CHANGED), c.copied | (1u << 3));
        for (int n = 0; n < 16; n++) {
            // The source holds the dialog in every case, even when nothing is copied, so it is
            // left out of the comparison.
            if (n == 3)
                continue;
            alarm_in_info t = in_row(n);
            bool copied = (c.copied >> n) & 1;
            // Three samples stand for the three places a copy must reach: the input's row, a
            // schedule table and the PTZ rows. The inputs that are not targets must stay empty in
            // all three.
            EXPECT_EQ(t.email_interval, copied ? 60 : 0) << n;
            EXPECT_EQ(first_start(read_alarmin_effective_schedule, n), copied ? "00:10" : "") << n;
            EXPECT_EQ(ptz_rows(EVENT_PTZ_ALARM_IN, n), copied ? 1 : 0) << n;
        }
        // Name, trigger channels with their mask, warning light interval and reserved bytes stay
        // the target's; the switches, the snapshot text and the channel alarms come from the
        // source. The dialog's interval was 8, so 77 proves that it was not copied.
        if (c.copied & (1u << 5)) {
            alarm_in_info t = in_row(5);
            EXPECT_STREQ(t.name, "Five");
            EXPECT_STREQ(t.triChannels, "0001");
            EXPECT_EQ(t.tri_mask, 8u);
            EXPECT_EQ(t.warning_light_interval, 77);
            EXPECT_EQ(t.reserved1[0], 0x42);
            EXPECT_EQ(t.enable, 2);
            EXPECT_EQ(t.email_enable, 2);
            EXPECT_STREQ(t.triSnapshot, "0101");
            EXPECT_STREQ(t.triChnAlarms[0], "1");
            EXPECT_STREQ(t.tri_channels_pic, "") << "the pictures' channels stay the target's";
        }
    }
}

TEST_F(Alarm, RecorderInputRefusedWriteAnswersTheError)
{
    {
        // The inner block ends the lock's life, so the checks after it run with the database free
        // again.
        HeldDatabase lock(root->path(kDb));
        expect_json_error(post("/6027", R"({"alarmId": 1, "dialog": {"interval": 10}})"));
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(in_row(1).interval, 0);
}

// A number of the wrong JSON type anywhere in the action object refuses the whole save of
// a recorder input and of a camera's inputs: nothing stored, nothing sent.
TEST_F(Alarm, WrongTypedActionValuesRefuseTheWholeSave)
{
    // Each entry has one value of the wrong type, at different depths: a string or a fraction
    // inside a row, a boolean in a row written as an object, a string next to the rows, and a
    // string at the top of the dialog.
    const char *const cases[] = {
        R"("whiteInfo": [["3", 1, 10]])",
        R"("whiteInfo": [{"chnid": 3, "mode": true, "time": 10}])",
        R"("warningLightInfo": [[4, 20.5]])",
        R"("ptzParams": [{"acto_ptz_channel": "6", "acto_ptz_type": 1}])",
        R"("ptzParams": [{"acto_ptz_channel": 6}], "ptzType": "1")",
        R"("interval": "30")",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        // Valid values stand ahead of the wrong one, so a save that wrote as it read would leave
        // triAlarms or the audible schedule behind.
        std::string dialog = std::string(R"({"triAlarms": 3, "audible": )") + schedule_json("00:20") + ", " + c + "}";
        expect_json_error(post("/6027", R"({"alarmId": 3, "name": "Gate", "dialog": )" + dialog + "}"));
        // The first dialog element here is valid and the second is not. The refusal must cover
        // both, along with the name in the alarm list.
        expect_json_error(post("/6025", R"({"chnid": 2, "alarmCnt": 2, "alarm": [{"alarmName": "Door"}],
            "dialog": [{"alarmId": 0, "triAlarms": 2}, )" + dialog + "]}"));
    }
    EXPECT_STREQ(in_row(3).name, "");
    EXPECT_EQ(in_row(3).triAlarms, 0);
    EXPECT_EQ(first_start(read_alarmin_audible_schedule, 3), "");
    EXPECT_EQ(ptz_rows(EVENT_PTZ_ALARM_IN, 3), 0);
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    // Channel 2, input 0 is the row that the valid first element would have filled, so it is the
    // one to find untouched.
    alarm_chn_key k0 = {2, 0};
    read_alarm_chnIn_event(kDb, &row, &k0);
    EXPECT_EQ(row.triAlarms, 0);
    alarm_chn_in_name name;
    std::memset(&name, 0, sizeof name);
    read_alarm_chnIn_event_name(kDb, &name, &k0);
    EXPECT_STREQ(name.name, "");
    EXPECT_TRUE(requests().empty());
}

// ---- Camera inputs ----

std::string in_state(int chnid, int count)
{
    camera_alarm_in_state s;
    std::memset(&s, 0, sizeof s);
    s.chnid = chnid;
    s.count = count;
    // All four slots are filled whatever count says, so a reader that ignored count would return
    // too many inputs. Slot 1 gets type 1 and status 1, slot 2 gets type 2 and status 0.
    for (int i = 0; i < 4; i++) {
        s.enable[i] = 1;
        s.type[i] = i;
        s.status[i] = i % 2;
    }
    return std::string(reinterpret_cast<const char *>(&s), sizeof s);
}

TEST_F(Alarm, CameraInputQuery)
{
    // The camera's answer has to be set up before the post, which asks for it while it runs.
    answer(REQ_CAMERA_ALARM_IN_GET, in_state(6, 2));
    alarm_chn_in_name name{6, 1, "Window"};
    ASSERT_EQ(write_alarm_chnIn_event_name(kDb, &name), 0);
    JsonPtr j = body_json(post("/6024", R"({"chnid": 6})"));
    ASSERT_TRUE(j);
    EXPECT_EQ(json_object_get_int(member(j.get(), "alarmCnt")), 2);
    json_object *alarm = member(j.get(), "alarm");
    ASSERT_EQ(json_object_array_length(alarm), 2u);
    // One element joins two sources: type and status come from the camera's answer, the name from
    // the database row written above.
    json_object *el = json_object_array_get_idx(alarm, 1);
    EXPECT_STREQ(json_object_get_string(member(el, "alarmName")), "Window");
    EXPECT_EQ(json_object_get_int(member(el, "alarmType")), 1);
    EXPECT_EQ(json_object_get_int(member(el, "alarmStatus")), 1);
    const char *const kKeys[] = {
        "alarmEnable", "alarmType", "alarmStatus", "alarmName", "effective", "audible", "interval", "audioId",
        "audioIdMask", "email", "email_interval", "email_pic_enable", "tri_channels_pic", "ptz", "ptz_interval",
        "ptzParams", "alarmout_interval", "triAlarms", "triChannels", "triChnAlarms", "white", "whiteInfo",
        "white_interval", "warningLight", "warningLightInfo", "warning_light_interval",
        "http_notification_interval", "httpSche", "httpParams"};
    size_t i = 0;
    json_object_object_foreach(el, key, val)
    {
        (void)val;
        ASSERT_LT(i, std::size(kKeys));
        EXPECT_STREQ(key, kKeys[i++]);
    }
    EXPECT_EQ(i, std::size(kKeys));

    auto req = one_request<camera_alarm_in_state>(requests(), REQ_CAMERA_ALARM_IN_GET);
    // The request asks for four inputs with its other fields at 0, although the camera then
    // reports only two.
    EXPECT_EQ(req.chnid, 6);
    EXPECT_EQ(req.count, 4);
    EXPECT_EQ(req.enable[0], 0);

    for (const char *bad : {R"({"chnid": 64})", R"({"chnid": "1"})", ""})
        expect_json_error(post("/6024", bad));
}

TEST_F(Alarm, CameraInputQueryWithoutAWholeAnswer)
{
    // The answer is cut short at 55 bytes. A partial state must lead to the error and not to an
    // answer filled from what did arrive.
    answer(REQ_CAMERA_ALARM_IN_GET, in_state(6, 2).substr(0, 55));
    expect_json_error(post("/6024", R"({"chnid": 6})"));
}

TEST_F(Alarm, CameraInputSetCopiesTheNamedInputsToChannels)
{
    // Input 2 of channel 9 was set before; only the inputs the dialog names are copied.
    event_action_info keep;
    std::memset(&keep, 0, sizeof keep);
    keep.chnid = 9;
    keep.triAlarms = 44;
    alarm_chn_key k92 = {9, 2};
    ASSERT_EQ(write_alarm_chnIn_event(kDb, &keep, &k92), 0);

    // The dialog elements name their inputs: the one without an alarmId lands on input 0, the last
    // on input 1, and alarmId 4 lies past the four inputs. The alarm list goes by position and has
    // two elements, although alarmCnt is 4.
    std::string body = R"({"chnid": 2, "alarmCnt": 4, "copyCnt": 2, "copyChn": [5, 9],
        "dialog": [)" + full_dialog() + R"(, {"alarmId": 4, "interval": 1}, {"alarmId": 1, "triAlarms": 2}],
        "alarm": [{"alarmEnable": 1, "alarmType": 1, "alarmName": "Door"}, {"alarmEnable": 0, "alarmType": 0}]})";
    expect_text(post("/6025", body), "OK");

    // The source channel and both copy targets must hold the same actions, each row under its own
    // channel number.
    for (int chn : {2, 5, 9}) {
        SCOPED_TRACE(chn);
        alarm_chn_key k0 = {chn, 0}, k1 = {chn, 1};
        event_action_info row;
        std::memset(&row, 0, sizeof row);
        ASSERT_EQ(read_alarm_chnIn_event(kDb, &row, &k0), 0);
        EXPECT_EQ(row.chnid, chn);
        EXPECT_EQ(row.triAlarms, 3);
        EXPECT_EQ(row.enable, 2);
        EXPECT_EQ(row.tri_mask, 0x8000000000000001u);
        EXPECT_EQ(first_start(read_alarm_chnIn_mail_schedule, static_cast<const alarm_chn_key *>(&k0)), "00:30");
        // Camera inputs are keyed the other way round from recorder inputs: the event type carries
        // the input number and the source is the channel.
        EXPECT_EQ(ptz_rows(converse_chn_alarmid_to_event_in(0), chn), 1);
        // The input number is part of the table name, so the key itself needs only the channel.
        event_table_key wk = {chn, "alarm_chnIn0_white_led_params"};
        white_led_param white[MAX_EVENT_ROWS];
        std::memset(white, 0, sizeof white);
        int count = 0;
        read_whiteled_params(kDb, white, &wk, &count);
        EXPECT_EQ(count, 1);
        ASSERT_EQ(read_alarm_chnIn_event(kDb, &row, &k1), 0);
        EXPECT_EQ(row.triAlarms, 2);
    }
    // A channel outside the save reads back as an empty row; the read itself still succeeds.
    alarm_chn_key k42 = {4, 2};
    event_action_info none;
    ASSERT_EQ(read_alarm_chnIn_event(kDb, &none, &k42), 0);
    EXPECT_EQ(none.triAlarms, 0);
    event_action_info kept;
    // Channel 9 is a copy target, yet its input 2 keeps the 44 stored at the start.
    ASSERT_EQ(read_alarm_chnIn_event(kDb, &kept, &k92), 0);
    EXPECT_EQ(kept.triAlarms, 44) << "input 2 had no dialog element";

    alarm_chn_in_name name;
    alarm_chn_key n0 = {2, 0}, n1 = {2, 1};
    std::memset(&name, 0, sizeof name);
    ASSERT_EQ(read_alarm_chnIn_event_name(kDb, &name, &n0), 0);
    EXPECT_STREQ(name.name, "Door");

    auto reqs = requests();
    // Comparing the whole list fixes the order too: the settings go to the cameras first and the
    // change notice follows, one request of each for all three channels.
    EXPECT_EQ(codes(reqs), (std::vector<int>{REQ_CAMERA_ALARM_IN_SET, REQ_CAMERA_ALARM_IN_MASK_CHANGED}));
    auto set = one_request<camera_alarm_in_set>(reqs, REQ_CAMERA_ALARM_IN_SET);
    // Bits 2, 5 and 9 make 4 + 32 + 512 = 548; both requests must carry this same mask.
    uint64_t mask = (1u << 2) | (1u << 5) | (1u << 9);
    EXPECT_EQ(set.chn_mask, mask);
    // The count sent is alarmCnt and not the length of the alarm list; the entries without an
    // element stay at 0.
    EXPECT_EQ(set.count, 4);
    EXPECT_EQ(set.entry[0].enable, 1);
    EXPECT_EQ(set.entry[0].type, 1);
    EXPECT_EQ(set.entry[1].alarm_id, 1);
    EXPECT_EQ(set.entry[2].alarm_id, 0) << "no element for input 2";
    EXPECT_EQ(mask_request(reqs, REQ_CAMERA_ALARM_IN_MASK_CHANGED), mask);
    (void)n1;
}

TEST_F(Alarm, CameraInputSetCountsAndRefusals)
{
    // alarmCnt is 1 while the list has two elements, so the second must be neither stored nor
    // sent.
    expect_text(post("/6025", R"({"chnid": 3, "alarmCnt": 1, "alarm": [{"alarmEnable": 1, "alarmType": 1,
        "alarmName": "A"}, {"alarmEnable": 1, "alarmType": 1, "alarmName": "B"}]})"),
                "OK");
    alarm_chn_in_name name;
    alarm_chn_key k1 = {3, 1};
    // The name is cleared before the read, so the empty text expected below cannot fail on
    // leftover stack bytes.
    std::memset(&name, 0, sizeof name);
    ASSERT_EQ(read_alarm_chnIn_event_name(kDb, &name, &k1), 0);
    EXPECT_STREQ(name.name, "");
    auto reqs = requests();
    auto set = one_request<camera_alarm_in_set>(reqs, REQ_CAMERA_ALARM_IN_SET);
    EXPECT_EQ(set.count, 1);
    EXPECT_EQ(set.entry[1].enable, 0);
    EXPECT_EQ(set.chn_mask, 1u << 3) << "no copy: the channel alone";
    EXPECT_EQ(mask_request(reqs, REQ_CAMERA_ALARM_IN_MASK_CHANGED), 1u << 3);

    // The bodies are refused for a missing alarmCnt, a channel past 63, a count given as text, an
    // alarm type given as text, and JSON that is cut off.
    for (const char *bad : {R"({"chnid": 3})", R"({"chnid": 64, "alarmCnt": 1})", R"({"chnid": 1, "alarmCnt": "1"})",
                            R"({"chnid": 1, "alarmCnt": 1, "alarm": [{"alarmType": "1"}]})", "{"})
        expect_json_error(post("/6025", bad));
    {
        HeldDatabase lock(root->path(kDb));
        expect_json_error(post("/6025", R"({"chnid": 1, "alarmCnt": 1, "dialog": [{"interval": 3}]})"));
    }
    // The two requests are those of the first save, so neither the refused bodies nor the save
    // under the held lock sent anything.
    EXPECT_EQ(requests().size(), 2u);
}

// A user edits input 3 with a dialog copied to 5, reads 5, renames an output and lists the
// names, sets a camera's inputs copied to channel 9 and reads channel 9.
TEST_F(Alarm, Scenario)
{
    // Input 5 gets no values of its own first, so whatever it answers besides the defaults must
    // come from the copy.
    std::string body = R"({"alarmId": 3, "name": "Gate", "dialog": )" + full_dialog() +
                       R"(, "copyCnt": 1, "copyChn": [5]})";
    expect_text(post("/6027", body), "OK");
    JsonPtr three = body_json(post("/6026", R"({"alarmId": 3})"));
    JsonPtr five = body_json(post("/6026", R"({"alarmId": 5})"));
    ASSERT_TRUE(three && five);
    // Whole JSON values are compared, so nested schedules and parameter rows have to match in
    // every element.
    for (const char *key : {"enable", "triAlarms", "interval", "email_interval", "triSnapshot", "effective", "email",
                            "ptz", "triChnAlarms", "white", "whiteInfo", "warningLight", "warningLightInfo",
                            "audioId", "ptzParams"})
        EXPECT_TRUE(json_object_equal(member(three.get(), key), member(five.get(), key))) << key;
    EXPECT_STREQ(json_object_get_string(member(five.get(), "name")), "");
    // Wrapping one side in std::string makes this compare the texts; two plain char pointers would
    // be compared by address.
    EXPECT_NE(json_object_get_string(member(three.get(), "triChannels")),
              std::string(json_object_get_string(member(five.get(), "triChannels"))));

    expect_text(post("/6022", R"({"alarmId": 1, "name": "Bell"})"), "OK");
    JsonPtr names = body_json(post("/6032", ""));
    EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(member(names.get(), "nvr"), 1)), "Bell");

    // Only input 0 has a dialog and an alarm element, although alarmCnt is 2, so the checks on
    // channel 9 look at input 0.
    std::string cam = R"({"chnid": 4, "alarmCnt": 2, "copyCnt": 1, "copyChn": [9], "dialog": [)" + full_dialog() +
                      R"(], "alarm": [{"alarmEnable": 1, "alarmType": 0, "alarmName": "Door"}]})";
    expect_text(post("/6025", cam), "OK");
    // The state that channel 9 answers is prepared here, while its actions must come from the
    // database rows the copy wrote.
    answer(REQ_CAMERA_ALARM_IN_GET, in_state(9, 2));
    JsonPtr nine = body_json(post("/6024", R"({"chnid": 9})"));
    ASSERT_TRUE(nine);
    json_object *in0 = json_object_array_get_idx(member(nine.get(), "alarm"), 0);
    EXPECT_EQ(json_object_get_int(member(in0, "interval")), 30);
    EXPECT_STREQ(json_object_get_string(member(in0, "alarmName")), "") << "names stay with their channel";
    EXPECT_EQ(json_object_array_length(member(in0, "ptzParams")), 1u);
    // A schedule is a list of lists, so it takes two steps to reach the first period and its start
    // time.
    json_object *eff = json_object_array_get_idx(member(in0, "effective"), 0);
    EXPECT_STREQ(json_object_get_string(member(json_object_array_get_idx(eff, 0), "startTime")), "00:10");
    JsonPtr in_names = body_json(post("/6034", ""));
    // The answer is indexed by channel and then by input, so the name given to input 0 of channel
    // 4 is found at 4, then 0.
    json_object *ch4 = json_object_array_get_idx(member(in_names.get(), "camera"), 4);
    EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(ch4, 0)), "Door");
}

} // namespace

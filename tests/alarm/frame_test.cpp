// The alarm module's frame in process: its table, the dispatcher's routing and record
// counts, the decoders on short and long answers, the input check.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qvdb/qvdb_lookup.h"
#include "tests/support/answer_capture.h"
#include "tests/support/sim_root_env.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/alarm/alarm.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/webres.h"

namespace {

// Pins the table's length, order, access right and upload rule, and checks that registration makes
// the same handlers reachable by path. A page added to the module needs its path here and both
// counts raised.
TEST(AlarmTable, EighteenPathsOnceInOrderWithTheEventRight)
{
    const char *const kPaths[] = {"/6020", "/6021", "/6022", "/6060", "/6061", "/6062", "/6063", "/6064", "/6023",
                                  "/6032", "/6024", "/6025", "/6026", "/6027", "/6028", "/6029", "/6033", "/6034"};
    ASSERT_EQ(alarm_module.resource_count, 18);
    // Lookup by path works only between register and unregister; the check after unregistering
    // also shows that nothing stays behind for later tests.
    ASSERT_EQ(alarm_webres_register(), 0);
    for (int i = 0; i < 18; i++) {
        const WebResEntry &e = alarm_module.resources[i];
        EXPECT_STREQ(e.path, kPaths[i]);
        EXPECT_NE(e.handler, nullptr) << e.path;
        EXPECT_EQ(e.right, web_right::event) << e.path;
        EXPECT_EQ(e.upload, web_upload::refused) << e.path;
        const WebResEntry *found = FindWebRes(kPaths[i]);
        ASSERT_NE(found, nullptr) << e.path;
        // The registered entry must lead to the table's handler, not merely to some entry with
        // that path.
        EXPECT_EQ(found->handler, e.handler) << e.path;
    }
    EXPECT_EQ(alarm_webres_unregister(), 0);
    EXPECT_EQ(FindWebRes("/6020"), nullptr);
    EXPECT_EQ(alarm_module.dispatcher, &on_alarm_ipc_callback);
}

// The action rows of a camera's four inputs use consecutive types starting at ptz_type. This must
// agree with the database lookup, or rows written under one type would be searched for under
// another.
TEST(AlarmTable, CameraInputPtzRowsUseTheLookupsType)
{
    for (int a = 0; a < 4; a++)
        EXPECT_EQ(kCameraAlarmInActions.ptz_type + a, converse_chn_alarmid_to_event_in(a));
}

// Calls the dispatcher directly with made-up messages and examines what it writes as the page's
// answer. g_callback_done is global, so it is cleared before each test, and again before any
// further delivery whose result is checked.
class AlarmDispatch : public ::testing::Test {
protected:
    AnswerCapture capture;

    void SetUp() override
    {
        ASSERT_TRUE(capture.ok());
        g_callback_done.store(0);
    }
    std::string written() { return capture.written(); }
    // Parses what follows the first blank line of the written answer; the 4 skips the two line
    // ends themselves. Gives null when no header end was written, so callers assert the pointer
    // before using it.
    JsonPtr written_json()
    {
        std::string s = written();
        size_t body = s.find("\r\n\r\n");
        return JsonPtr(body == std::string::npos ? nullptr : json_tokener_parse(s.c_str() + body + 4));
    }
    // The length in the head is given separately from the buffer, so a test can announce fewer
    // bytes than it holds, or announce bytes with a null payload.
    void deliver(int code, const void *payload, uint32_t len)
    {
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = code;
        head.len = len;
        on_alarm_ipc_callback(0, &head, payload);
    }
};

// None of these deliveries may write output or mark the wait as done, or a page would stop waiting
// before its real answer came.
TEST_F(AlarmDispatch, NullPayloadsShortAnswersAndOtherCodesAreIgnored)
{
    std::vector<char> payload(256, 0);
    deliver(8296, nullptr, 24);
    deliver(8298, nullptr, 56);
    // One byte short of a whole record, which is 24 bytes for 8296 and 56 for 8298, so the length
    // divided by the record size gives zero records.
    deliver(8296, payload.data(), 23);
    deliver(8298, payload.data(), 55);
    // The length is enough for either record here, so these are passed over because of their code
    // alone.
    for (int code : {6404, 6415, 8324, 8325, 8352, 8485, 8509, 8206, 0})
        deliver(code, payload.data(), 56);
    EXPECT_EQ(written(), "");
    EXPECT_EQ(cgi_callback_result(), 0);
}

// Separates the number of records, taken from the message length, from the number of inputs within
// a record, taken from its count field.
TEST_F(AlarmDispatch, InputAnswerCountIsLengthOverRecordSize)
{
    // Two records (112 bytes): the first alone is answered; its count field decides the
    // number of inputs, bounded by 4.
    struct {
        int32_t count;
        size_t elements;
    } cases[] = {{2, 2}, {6, 4}, {0, 0}, {-1, 0}};
    // alarmCnt repeats the count as received, while the array is bounded: a count of 6 gives
    // alarmCnt 6 with 4 elements, and -1 gives alarmCnt -1 with none.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        camera_alarm_in_state recs[2];
        std::memset(recs, 0, sizeof recs);
        recs[0].chnid = 7;
        recs[0].count = c.count;
        recs[0].enable[1] = 1;
        recs[0].status[1] = 1;
        // A different channel in the second record shows which of the two was answered.
        recs[1].chnid = 9;
        recs[1].count = 4;
        // The previous case left the flag at 1, so without this the check at the end of the loop
        // would prove nothing.
        g_callback_done.store(0);
        deliver(8298, recs, sizeof recs);
        JsonPtr j = written_json();
        ASSERT_TRUE(j);
        EXPECT_EQ(json_object_get_int(json_object_object_get(j.get(), "chnid")), 7);
        EXPECT_EQ(json_object_get_int(json_object_object_get(j.get(), "alarmCnt")), c.count);
        json_object *alarm = json_object_object_get(j.get(), "alarm");
        ASSERT_EQ(json_object_array_length(alarm), c.elements);
        if (c.elements > 1) {
            json_object *el = json_object_array_get_idx(alarm, 1);
            EXPECT_EQ(json_object_get_int(json_object_object_get(el, "alarmEnable")), 1);
            EXPECT_EQ(json_object_get_int(json_object_object_get(el, "alarmStatus")), 1);
        }
        EXPECT_EQ(cgi_callback_result(), 1);
    }
}

// Unlike the input answer, the count does not limit the array: with a count of 1 both outputs are
// listed, and the second shows its own type and status.
TEST_F(AlarmDispatch, OutputAnswerHasBothOutputsWhateverTheCount)
{
    camera_alarm_out_state rec;
    std::memset(&rec, 0, sizeof rec);
    rec.chnid = 3;
    rec.count = 1;
    rec.type[1] = 2;
    rec.status[1] = 1;
    deliver(8296, &rec, sizeof rec);
    JsonPtr j = written_json();
    ASSERT_TRUE(j);
    EXPECT_EQ(json_object_get_int(json_object_object_get(j.get(), "alarmCnt")), 1);
    json_object *alarm = json_object_object_get(j.get(), "alarm");
    ASSERT_EQ(json_object_array_length(alarm), 2u);
    json_object *el = json_object_array_get_idx(alarm, 1);
    EXPECT_EQ(json_object_get_int(json_object_object_get(el, "alarmType")), 2);
    EXPECT_EQ(json_object_get_int(json_object_object_get(el, "alarmStatus")), 1);
    EXPECT_EQ(json_object_array_length(json_object_object_get(el, "effective")), 8u);
    EXPECT_EQ(cgi_callback_result(), 1);
}

// The refused objects each break one rule. Accepted are id 0 to 15, enable 0 to 2, type 0 or 1,
// triChannels as any string, even an empty one, and triAlarms and interval from 0 up. A name is
// not required. Numbers must be JSON integers, so "1" and 1.5 are refused.
TEST(AlarmCheck, InputObject)
{
    const char *const kGood = R"({"id": 15, "enable": 2, "type": 1, "triChannels": "", "triAlarms": 0, "interval": 0})";
    struct {
        const char *text;
        int result;
    } cases[] = {
        {kGood, 0},
        {R"({"id": 0, "enable": 0, "type": 0, "triChannels": "1", "triAlarms": 5, "interval": 9})", 0},
        {R"({"id": 16, "enable": 0, "type": 0, "triChannels": "1", "triAlarms": 0, "interval": 0})", -1},
        {R"({"id": -1, "enable": 0, "type": 0, "triChannels": "1", "triAlarms": 0, "interval": 0})", -1},
        {R"({"enable": 0, "type": 0, "triChannels": "1", "triAlarms": 0, "interval": 0})", -1},
        {R"({"id": 1, "enable": 3, "type": 0, "triChannels": "1", "triAlarms": 0, "interval": 0})", -1},
        {R"({"id": 1, "enable": 0, "type": 2, "triChannels": "1", "triAlarms": 0, "interval": 0})", -1},
        {R"({"id": 1, "enable": 0, "type": 0, "triAlarms": 0, "interval": 0})", -1},
        {R"({"id": 1, "enable": 0, "type": 0, "triChannels": 11, "triAlarms": 0, "interval": 0})", -1},
        {R"({"id": 1, "enable": 0, "type": 0, "triChannels": "1", "triAlarms": -1, "interval": 0})", -1},
        {R"({"id": 1, "enable": 0, "type": 0, "triChannels": "1", "triAlarms": 0, "interval": -5})", -1},
        {R"({"id": 1, "enable": 0, "type": 0, "triChannels": "1", "triAlarms": 0})", -1},
        {R"({"id": "1", "enable": 0, "type": 0, "triChannels": "1", "triAlarms": 0, "interval": 0})", -1},
        {R"({"id": 1.5, "enable": 0, "type": 0, "triChannels": "1", "triAlarms": 0, "interval": 0})", -1},
        {R"([1])", -1},
    };
    for (const auto &c : cases) {
        JsonPtr j(json_tokener_parse(c.text));
        EXPECT_EQ(check_alarm_input_info(j.get()), c.result) << c.text;
    }
    // Malformed text parses to null, so a failed parse is refused in the same way as a bad object.
    EXPECT_EQ(check_alarm_input_info(nullptr), -1);
}

} // namespace

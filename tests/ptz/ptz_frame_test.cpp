// The PTZ module's frame in process: its resource table and registration, the answer
// table and the dispatcher's routing, and the module's number maps.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "webcgi/ptz/ptz.h"
#include "webcgi/ptz/ptz_handlers.h"
#include "webcgi/ptz/ptz_records.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"

namespace {

// The rows are compared by index, so their order counts too: /6056 stands before /6055.
TEST(PtzTable, TwentyOnePathsInOrderEachReachingItsHandler)
{
    const struct {
        const char *path;
        WebResHandler handler;
    } want[] = {
        {"/5000", on_send_ptz_cmd},        {"/5001", on_preset_op},          {"/6050", on_get_ptzport_info},
        {"/6051", on_set_ptzport_info},    {"/6052", on_get_ptzsupport_info}, {"/6053", on_get_ptz_speed},
        {"/6054", on_set_ptz_speed},       {"/6056", on_set_fish_ptz_tour_set}, {"/6055", on_set_ptz_tour_set},
        {"/6057", on_set_ptz_tour_clear},  {"/5002", on_set_ptz_tour_run},   {"/5003", on_set_ptz_tour_stop},
        {"/5004", on_set_ptz_pattern},     {"/5005", on_get_ptz_info},       {"/5006", on_set_ptz_preset_call},
        {"/5007", on_set_ptz_zomm},        {"/5008", on_set_ipc_speed},      {"/5009", on_cgi_set_ptz_control},
        {"/5010", on_cgi_get_led_status},  {"/5011", on_cgi_get_ptz_basic},  {"/5012", on_cgi_set_ptz_basic},
    };
    // This must stop the test on a mismatch, because the loop below indexes the module's table up
    // to 20.
    ASSERT_EQ(ptz_module.resource_count, 21);
    for (int i = 0; i < 21; i++) {
        SCOPED_TRACE(want[i].path);
        EXPECT_STREQ(ptz_module.resources[i].path, want[i].path);
        EXPECT_EQ(ptz_module.resources[i].handler, want[i].handler);
        EXPECT_EQ(ptz_module.resources[i].right, web_right::camera);
        EXPECT_EQ(ptz_module.resources[i].upload, web_upload::refused);
    }
    // Other modules may have registered paths already, so only the difference of 21 is checked,
    // and unregistering has to bring the count back to this value.
    int before = WebResCount();
    ASSERT_EQ(ptz_webres_register(), 0);
    EXPECT_EQ(WebResCount(), before + 21);
    for (const auto &w : want) {
        const WebResEntry *e = FindWebRes(w.path);
        ASSERT_NE(e, nullptr) << w.path;
        EXPECT_EQ(e->handler, w.handler) << w.path;
    }
    ASSERT_EQ(ptz_webres_unregister(), 0);
    EXPECT_EQ(WebResCount(), before);
    EXPECT_EQ(FindWebRes("/5000"), nullptr);
}

TEST(PtzTable, AnswerTable)
{
    const struct {
        int32_t code;
        uint32_t size;
        cgi_decoder decoder;
    } want[] = {
        {6262, 4, on_ip_ptzsupport_cb},       {6265, 15604, on_ptz_reply_info},      {6268, 15604, on_ptz_reply_info},
        {6270, 136, on_cgi_get_ptz_basic_cb}, {6271, 4, on_cgi_set_ptz_basic_cb},   {8226, 4, on_set_ipc_common_cb},
        {8361, 4, on_cgi_set_ptz_control_cb}, {8363, 8, on_cgi_get_led_status_cb},
    };
    // The rows are looked up by code below, so their order is free. Eight rows in total and eight
    // different codes found leave no room for an extra one.
    ASSERT_EQ(ptz_module.answer_count, 8);
    for (const auto &w : want) {
        SCOPED_TRACE(w.code);
        const cgi_answer *a = cgi_module_answer(ptz_module, w.code);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->record_size, w.size);
        EXPECT_EQ(a->decoder, w.decoder);
        EXPECT_EQ(a->wait_rounds, 0) << "the default wait";
    }
}

// Answers written by the decoders, captured in memory.
class PtzDispatch : public ::testing::Test {
protected:
    // open_memstream owns these two while the stream is open and brings them up to date only on a
    // flush or close. The buffer it allocates must be freed by the caller.
    char *buf = nullptr;
    size_t len = 0;
    FILE *out = nullptr;

    void SetUp() override
    {
        out = open_memstream(&buf, &len);
        ASSERT_NE(out, nullptr);
        cgiOut = out;
        // The flag is global, so a value left by an earlier test would look like an answer that
        // had already arrived.
        g_callback_done.store(0);
    }
    void TearDown() override
    {
        // The global pointer is cleared first so that it does not refer to a closed stream. The
        // buffer can be freed only after the close, which may still write to it.
        cgiOut = nullptr;
        std::fclose(out);
        std::free(buf);
    }
    // What was written since the last call.
    std::string written()
    {
        std::fflush(out);
        std::string s(buf, len);
        // Going back to the start makes the next output overwrite the old. On a flush, len becomes
        // the smaller of the buffer's length and the current position, so a call with nothing new
        // written returns an empty string.
        std::rewind(out);
        return s;
    }
    // Hands one answer to the dispatcher as if it had come from the core. The size goes only into
    // the header, so a test can claim fewer bytes than the payload really holds.
    void deliver(int code, const void *payload, uint32_t size)
    {
        sock_msg_head head{};
        head.code = code;
        head.len = size;
        on_ptz_ipc_callback(0, &head, payload);
    }
};

TEST_F(PtzDispatch, ShortAnswersLeaveTheFlagExceptTheInformation)
{
    // Sized for the information reply and shared by the smaller records, so a full-size delivery
    // does not read past its end.
    std::vector<char> payload(sizeof(ptz_info_reply), 0);
    const struct {
        int code;
        uint32_t size;
    } decoders[] = {{6262, 4}, {6270, 136}, {6271, 4}, {8226, 4}, {8361, 4}, {8363, 8}};
    for (const auto &d : decoders) {
        SCOPED_TRACE(d.code);
        g_callback_done.store(0);
        // One byte less than a record writes nothing and leaves the flag at 0, so a waiting page
        // goes on waiting. The full size then writes an answer and sets the flag.
        deliver(d.code, payload.data(), d.size - 1);
        EXPECT_EQ(written(), "");
        EXPECT_EQ(cgi_callback_result(), 0);
        deliver(d.code, payload.data(), d.size);
        EXPECT_NE(written(), "");
        EXPECT_EQ(cgi_callback_result(), 1);
    }
    // The information answers its own error for less than a record, under both codes.
    for (int code : {6265, 6268}) {
        g_callback_done.store(0);
        deliver(code, payload.data(), sizeof(ptz_info_reply) - 1);
        EXPECT_EQ(written(), "Content-type: application/json\r\n\r\n{\"status\":\"Error\"}");
        EXPECT_EQ(cgi_callback_result(), 1);
    }
    // Codes of no row (answers to requests sent without waiting, the camera module's own).
    g_callback_done.store(0);
    for (int code : {6251, 6264, 8225, 8485, 0})
        deliver(code, payload.data(), 64);
    // A null payload is dropped even though the code has a row and the stated size of 4 is right.
    deliver(6262, nullptr, 4);
    EXPECT_EQ(written(), "");
    EXPECT_EQ(cgi_callback_result(), 0);
}

TEST(PtzMaps, CameraSpeedAndPatternActions)
{
    EXPECT_EQ(ptz_camera_speed(2), 1);
    EXPECT_EQ(ptz_camera_speed(1), 0);
    EXPECT_EQ(ptz_camera_speed(0), 1);
    EXPECT_EQ(ptz_camera_speed(-1), 1);
    // Subtracting one from the smallest number would overflow, so it has to take the same branch
    // as the other values below 1.
    EXPECT_EQ(ptz_camera_speed(INT32_MIN), 1);
    // Only 0 to 4 have an action of their own; numbers on either side of that range give 0.
    const int32_t actions[][2] = {{0, 26}, {1, 21}, {2, 25}, {3, 27}, {4, 40}, {5, 0}, {-1, 0}, {INT32_MAX, 0}};
    for (const auto &a : actions)
        EXPECT_EQ(ptz_pattern_action(a[0]), a[1]) << a[0];
}

TEST(PtzMaps, FisheyePresetNames)
{
    // An empty name is accepted, and so are bytes above 0x7f, such as the two that encode the
    // accented letter here.
    for (const char *ok : {"", "Gate 1", "caf\xc3\xa9", "a-b_c.d/e"})
        EXPECT_EQ(check_fisheye_preset_name(ok), 0) << ok;
    // The refused characters are : & = ? # and %, along with control bytes such as a line break,
    // 0x01 and 0x7f. One of them anywhere in the name is enough, as the last character of "100%"
    // shows.
    for (const char *bad : {"a:b", "a&b", "a=b", "a?b", "a#b", "100%", "a\nb", "\x7f", "\x01"})
        EXPECT_EQ(check_fisheye_preset_name(bad), -1) << bad;
}

} // namespace

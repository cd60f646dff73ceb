// Driving a camera directly, end to end: moves with the camera's speed, the speed alone,
// preset calls, zoom, PTZ commands, the LED status and the PTZ support query.

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "tests/ptz/ptz_e2e.h"

namespace {

using Control = PtzE2E;

// The outer braces are left out so that a test can append further keys, such as isAutoFocus,
// before closing the object.
const std::string kMove = R"("channelId": 3, "action": 21, "panSpeed": 5, "tiltSpeed": 6, "zoomSpeed": 7,
    "focusSpeed": 8, "fisheyeType": 1, "streamId": 2)";

TEST_F(Control, AutoFocusMoveSendsTwoActionsThenTheSpeed)
{
    answer_status(REQ_CAMERA_PARAM_SET, 5);
    // The move went out: a camera that refuses the speed still reads as done.
    expect_text(post("/5000", "{" + kMove + R"(, "isAutoFocus": 1})"), "OK");

    auto reqs = requests();
    EXPECT_EQ(codes_of(reqs), (std::vector<int>{REQ_PTZ_ACTION, REQ_PTZ_ACTION, REQ_CAMERA_PARAM_SET, REQ_OP_LOG_ADD}));
    auto acts = records_of<ptz_action>(reqs, REQ_PTZ_ACTION);
    ASSERT_EQ(acts.size(), 2u);
    // The whole record is compared byte by byte, so fields that were not given, like the preset of
    // 0, are checked along with the rest.
    ptz_action want = make_action(3, 21, 0, {5, 6, 7, 8}, 1, 2);
    EXPECT_EQ(std::memcmp(&acts[0], &want, sizeof want), 0);
    want.action = 12;
    EXPECT_EQ(std::memcmp(&acts[1], &want, sizeof want), 0) << "the second differs only in its action";
    // The camera gets the pan speed less one: panSpeed 5 becomes "4". The tilt, zoom and focus
    // speeds travel only in the action records.
    expect_camera_param(camera_param(reqs), 3, "ptzspeed", "4");
    // Two actions and a speed still make one log record, with channel 3 counted from 1 as 4.
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{900, 4}}));
}

TEST_F(Control, CameraSpeedValue)
{
    // "/5000" from "panSpeed", "/5008" from "Speed": 2, 1, 0, -1 and absent.
    struct {
        const char *speed;
        // Speeds above 0 are lowered by one, so 2 gives "1" and 1 gives "0". Zero, negative and
        // absent speeds all give "1", so the camera does not receive a negative value.
        const char *value;
    } cases[] = {{"2", "1"}, {"1", "0"}, {"0", "1"}, {"-1", "1"}, {nullptr, "1"}};
    answer_status(REQ_CAMERA_PARAM_SET, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed ? c.speed : "absent");
        // A null speed leaves the key out altogether, which is a different input from a speed of 0
        // even though both end as "1".
        std::string pan = c.speed ? std::string(R"(, "panSpeed": )") + c.speed : "";
        std::string speed = c.speed ? std::string(R"(, "Speed": )") + c.speed : "";
        expect_text(post("/5000", R"({"channelId": 0, "action": 1)" + pan + "}"), "OK");
        expect_text(post("/5008", R"({"chn": 9)" + speed + "}"), "OK");
    }
    auto params = records_of<ipc_common_param>(requests(), REQ_CAMERA_PARAM_SET);
    ASSERT_EQ(params.size(), 10u);
    for (size_t i = 0; i < 5; i++) {
        // Each round posts to /5000 and then to /5008, so even indexes hold the parameter for
        // channel 0 and odd ones that for channel 9.
        expect_camera_param(params[2 * i], 0, "ptzspeed", cases[i].value);
        expect_camera_param(params[2 * i + 1], 9, "ptzspeed", cases[i].value);
    }
    // One action each, no second one without auto focus.
    EXPECT_EQ(requests(REQ_PTZ_ACTION).size(), 5u);
}

TEST_F(Control, MoveRefusals)
{
    // With eight cameras the valid channels are 0 to 7, so channel 8 in the first body is the
    // lowest one refused.
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "max_cameras", 8), 0);
    const char *bodies[] = {
        R"({"channelId": 8, "action": 1})",
        R"({"channelId": -1, "action": 1})",
        R"({"channelId": 1})",
        R"({"channelId": 1, "action": -1})",
        R"({"channelId": "1", "action": 1})",
        R"({"channelId": 1, "action": 1, "panSpeed": "fast"})",
        R"({"channelId": 1, "action": 1, "isAutoFocus": 1.5})",
        R"([1, 2])",
        "not json",
        "",
    };
    // A wrong type in an optional key, like a panSpeed of "fast" or an isAutoFocus of 1.5, refuses
    // the whole move instead of falling back to a default.
    for (const char *b : bodies) {
        SCOPED_TRACE(b);
        expect_silent(post("/5000", b));
    }
    EXPECT_TRUE(requests().empty());

    // The setting is clamped to 64 channels: 64 is never a channel.
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "max_cameras", 100), 0);
    expect_silent(post("/5000", R"({"channelId": 64, "action": 1})"));
    EXPECT_TRUE(requests().empty());
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "max_cameras", 8), 0);
    answer_status(REQ_CAMERA_PARAM_SET, 0);
    // Channel 7 is the last one allowed by a setting of 8, which shows the limit is not one too
    // low.
    expect_text(post("/5000", R"({"channelId": 7, "action": 1})"), "OK");
}

TEST_F(Control, SpeedSetAnswersTheCameraStatus)
{
    rule(fc_answer(REQ_CAMERA_PARAM_SET, fc_bytes(int32_t{0})));
    // 63 is the highest channel /5008 takes. It is logged as 64, and speed 3 is sent as "2".
    expect_text(post("/5008", R"({"chn": 63, "Speed": 3})"), "OK");
    auto reqs = requests();
    expect_camera_param(camera_param(reqs), 63, "ptzspeed", "2");
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{904, 64}}));
}

TEST_F(Control, SpeedSetRefusedByTheCameraIsAnError)
{
    answer_status(REQ_CAMERA_PARAM_SET, 2);
    // Here the speed is the whole task, so a status other than 0 is reported as an error. /5000
    // ignores such a status because its move has already gone out.
    expect_text(post("/5008", R"({"chn": 1, "Speed": 3})"), "ERROR");
    EXPECT_EQ(ptz_logs(requests()).size(), 1u);
}

TEST_F(Control, UnansweredSpeedIsTheTextErrorAndStillLogged)
{
    // Silence is treated differently from a refusal: without any answer to the speed even /5000
    // reports an error, although its action was sent.
    expect_text_error(post("/5000", "{" + kMove + "}"));
    expect_text_error(post("/5008", R"({"chn": 2, "Speed": 1})"));
    EXPECT_EQ(ptz_logs(requests()), (std::vector<ptz_log_entry>{{900, 4}, {904, 3}}));
}

TEST_F(Control, PresetCallAndZoom)
{
    // No answer rule is set in this test, and the posts still give OK: the preset call and the
    // zoom do not depend on a reply from the core.
    expect_text(post("/5006", R"({"channelId": 4, "action": 17})"), "OK");
    expect_text(post("/5007", R"({"camId": 5, "Zoom": -1, "ZoomSpeed": 3})"), "OK");
    expect_text(post("/5007", R"({"camId": 6})"), "OK");
    auto reqs = requests();
    EXPECT_EQ(one_request<int_pair>(reqs, REQ_PTZ_PRESET_CALL), (int_pair{4, 17}));
    auto zooms = records_of<int_triple>(reqs, REQ_PTZ_ZOOM);
    ASSERT_EQ(zooms.size(), 2u);
    EXPECT_EQ(zooms[0], (int_triple{5, -1, 3}));
    // Missing Zoom and ZoomSpeed keys are sent as 0.
    EXPECT_EQ(zooms[1], (int_triple{6, 0, 0}));
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{900, 5}, {900, 6}, {900, 7}}));
}

TEST_F(Control, ChannelsThatFillALogRecordAreRefused)
{
    // The bound of 64 applies on all three paths. The other rows are negative channels, a value of
    // the wrong type, an array in place of an object and a body that does not parse.
    const struct {
        const char *path;
        const char *body;
    } cases[] = {
        {"/5006", R"({"channelId": 64, "action": 1})"}, {"/5006", R"({"channelId": -1})"},
        {"/5006", R"({"channelId": 1, "action": "x"})"}, {"/5007", R"({"camId": 64, "Zoom": 1})"},
        {"/5007", "[]"},                                {"/5008", R"({"chn": 64, "Speed": 1})"},
        {"/5008", R"({"chn": -5})"},                    {"/5008", "{"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        expect_silent(post(c.path, c.body));
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(Control, PtzCommand)
{
    answer(REQ_PTZ_CONTROL_SET, fc_bytes(int32_t{7}));
    // The core's number is passed on as it is; 7 is not turned into an error.
    expect_json(post("/5009", R"({"chnid": 12, "ptzCmd": 33})"), R"({"res": 7})");
    auto reqs = requests();
    EXPECT_EQ(one_request<int_pair>(reqs, REQ_PTZ_CONTROL_SET), (int_pair{12, 33}));
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{904, 13}}));
}

TEST_F(Control, PtzCommandFailures)
{
    // Refused before sending: the JSON error, nothing sent, no log record.
    for (const char *b : {R"({"chnid": 64, "ptzCmd": 1})", R"({"ptzCmd": 1})", R"({"chnid": 1, "ptzCmd": "up"})",
                          "garbage", ""}) {
        SCOPED_TRACE(b);
        expect_json_error(post("/5009", b));
    }
    EXPECT_TRUE(requests().empty());
    // Unanswered, or answered without a whole record: the JSON error, and the log record.
    expect_json_error(post("/5009", R"({"chnid": 0, "ptzCmd": 2})"));
    // The rule is added after the first post, so that post met silence while the next one gets an
    // answer with no bytes.
    answer(REQ_PTZ_CONTROL_SET, "");
    expect_json_error(post("/5009", R"({"chnid": 1, "ptzCmd": 2})"));
    EXPECT_EQ(ptz_logs(requests()), (std::vector<ptz_log_entry>{{904, 1}, {904, 2}}));
}

TEST_F(Control, LedStatus)
{
    answer(REQ_PTZ_LED_STATUS_GET, fc_bytes(int_pair{9, 1}));
    expect_json(post("/5010", R"({"chnid": 9})"), R"({"chnid": 9, "status": 1})");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PTZ_LED_STATUS_GET), 9);
}

TEST_F(Control, LedStatusFailures)
{
    expect_json_error(post("/5010", R"({"chnid": 64})"));
    expect_json_error(post("/5010", R"({"chnid": true})"));
    expect_json_error(post("/5010", "x"));
    EXPECT_TRUE(requests().empty());
    expect_json_error(post("/5010", R"({"chnid": 3})"));
    // Seven bytes are one short of the pair of 32-bit numbers the status needs, so the answer
    // counts as incomplete.
    answer(REQ_PTZ_LED_STATUS_GET, std::string(7, '\0'));
    expect_json_error(post("/5010", R"({"chnid": 3})"));
    // The LED status is a query and leaves no log record, even for the two requests that did reach
    // the core.
    EXPECT_TRUE(ptz_logs(requests()).empty());
}

TEST_F(Control, PtzSupport)
{
    // The replies are tied to the order of the requests, so the posts below must keep their
    // sequence: the first gets -1, the second 5 and the third an empty answer.
    answer_nth(REQ_PTZ_SUPPORT_GET, 1, fc_bytes(int32_t{-1}));
    answer_nth(REQ_PTZ_SUPPORT_GET, 2, fc_bytes(int32_t{5}));
    answer_nth(REQ_PTZ_SUPPORT_GET, 3, "");
    expect_text(post("/6052", R"({"camId": 2})"), "-1");
    // Channel 70 is sent without a range check. The core's 5 comes out as "0" while -1 stays "-1",
    // so the reply is not simply echoed.
    expect_text(post("/6052", R"({"camId": 70})"), "0");
    // No record: the full wait, then the text error.
    expect_text_error(post("/6052", R"({"camId": 2})"));
    expect_silent(post("/6052", R"({"camId": "2"})"));
    auto chans = records_of<int32_t>(requests(), REQ_PTZ_SUPPORT_GET);
    // Four posts leave three requests, because the channel given as text was refused before
    // sending.
    EXPECT_EQ(chans, (std::vector<int32_t>{2, 70, 2})) << "the channel goes as given";
}

} // namespace

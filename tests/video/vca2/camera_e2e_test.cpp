// Camera-side settings end to end: second-form analytics, fisheye settings and the
// privacy-mask edit. Nothing of these is stored by the recorder, except the line-crossing
// actions.

#include <cstring>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb_event.h"
#include "tests/video/vca2/vca2_e2e.h"
#include "webcgi/video/video_records.h"
#include "webcgi/video/fisheye.h"
#include "webcgi/video/analytics/vca2.h"

namespace {

using Camera = WebE2E;

// Posts camera settings and checks both directions of the relay: the fixed-layout record a handler
// builds from the page's JSON, and the answer it makes from the core's reply. The reply has to be
// registered before the post; the record sent is then picked from requests() by its code.
// One-number replies are packed here: for the line and fisheye mode settings 0 gives "OK" and
// other values give "FAILED", while other paths hand the number back as "res". Line positions are
// scaled between the page's 460 x 260 frame and the stream size on the way in and out.
std::string word(int32_t v) { return fc_bytes(v); }

// The end points are fixed at 1920 x 1080 values and do not follow w and h, so a test can pass a
// size of 0 with real coordinates. The y2 values are 1080, 540, 360 and 270, which become 260,
// 130, 87 and 65 in the page's frame; the third (86.67) shows that the result is rounded, not cut.
ipc_vca_line2 canned_lines(int w, int h)
{
    ipc_vca_line2 rec;
    std::memset(&rec, 0, sizeof rec);
    rec.chnid = 3;
    rec.sensitivity = 7;
    rec.width = w;
    rec.height = h;
    for (int i = 0; i < VCA2_LINES; i++) {
        rec.line[i] = vca2_line{};
        rec.line[i].enable = i % 2;
        rec.line[i].x1 = 0;
        rec.line[i].y1 = 0;
        rec.line[i].x2 = 1920;
        rec.line[i].y2 = 1080 / (i + 1);
        rec.line[i].direction = i;
        rec.line[i].objtype = 10 + i;
    }
    rec.line_type = 2;  // not answered
    return rec;
}

// W and H are placeholders that the tests fill in with replace(); no key in the text has a capital
// W or H, so nothing else is touched. The fourth position is a parameter, the first three suit a
// 1920 x 1080 stream.
std::string lines_answer(const std::string &pos3)
{
    std::string s = R"({"chnid": 3, "width": W, "height": H, "sensitivity": 7, "line": [)";
    const char *pos[4] = {"0;0;460;260", "0;0;460;130", "0;0;460;87", pos3.c_str()};
    for (int i = 0; i < 4; i++)
        s += std::string(i ? ", " : "") + "{\"enable\": " + std::to_string(i % 2) + ", \"objtype\": " +
             std::to_string(10 + i) + ", \"direction\": " + std::to_string(i) + ", \"position\": \"" + pos[i] +
             "\"}";
    return s + "]}";
}

// Each search starts again from the beginning, so `to` must not contain `from`, or the loop would
// not end.
std::string replace(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at; (at = s.find(from)) != std::string::npos;)
        s.replace(at, from.size(), to);
    return s;
}

TEST_F(Camera, LineGetAnswersPositionsInTheWebFrame)
{
    answer(REQ_CAMERA_VCA_LINE2_GET, fc_bytes(canned_lines(1920, 1080)));
    expect_json(post("/6192", R"({"chnid": 3})"),
                replace(replace(lines_answer("0;0;460;65"), "W", "1920"), "H", "1080"));
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_CAMERA_VCA_LINE2_GET), 3);
}

TEST_F(Camera, LineGetOfAStreamWithoutSizeAnswersZeros)
{
    // One missing side is enough: the height is valid, but with a width of 0 all four positions
    // are answered as zeros, while both sizes are passed on as they came.
    answer(REQ_CAMERA_VCA_LINE2_GET, fc_bytes(canned_lines(0, 1080)));
    std::string want = lines_answer("0;0;0;0");
    for (const char *p : {"0;0;460;260", "0;0;460;130", "0;0;460;87"})
        want = replace(want, p, "0;0;0;0");
    expect_json(post("/6192", R"({"chnid": 3})"), replace(replace(want, "W", "0"), "H", "1080"));
}

TEST_F(Camera, RefusalsSilenceAndShortAnswers)
{
    struct Case {
        const char *path, *body;
        const char *want;  // "" silent, "JSON", "TEXT"
    };
    // The reaction to broken JSON depends on the path: /6192 answers the JSON error, /6193 the
    // text error, and /6194, /6195 and /6131 stay silent. /6194 does answer an error once the text
    // parses but the channel is out of range.
    const Case cases[] = {
        {"/6192", R"({"chnid": 64})", "JSON"},
        {"/6192", "{nope", "JSON"},
        {"/6192", R"({"chnid": "2"})", "JSON"},
        {"/6193", "{nope", "TEXT"},
        {"/6193", R"({"chnid": 1, "sensitivity": "high"})", "TEXT"},
        {"/6194", "{nope", ""},
        {"/6194", R"({"channel": -1})", "JSON"},
        {"/6195", "{nope", ""},
        {"/6131", "{nope", ""},
        {"/6131", R"({"chnid": 1.5})", ""},
        {"/6196", R"({"ipaddr": 5})", ""},
        {"/6198", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        CgiAnswer a = post(c.path, c.body);
        if (!*c.want)
            expect_silent(a);
        else if (std::string(c.want) == "JSON")
            expect_json_error(a);
        else
            expect_text(a, "CGI ERROR");
    }
    // Every case above must be turned down before anything is sent to the core.
    EXPECT_TRUE(requests().empty());

    // The camera does not answer, or answers less than one record: the handler's error.
    const Case silent[] = {
        {"/6192", R"({"chnid": 1})", "JSON"}, {"/6193", R"({"chnid": 1})", "TEXT"},
        {"/6194", R"({"channel": 1})", "JSON"}, {"/6195", R"({"chnid": 1})", "JSON"},
        {"/6131", R"({"chnid": 1})", "JSON"}, {"/6196", R"({"ipaddr": "a"})", "JSON"},
        {"/6197", R"({"ipaddr": "a"})", "JSON"}, {"/6198", R"({"chnid": 1})", "JSON"},
    };
    // Two bytes are too short even for a one-number reply, so each path has to take its failure
    // branch.
    for (int code : {1209, 1210, 1211, 1212, 3231, 3373, 3374, 3353})
        answer(code, std::string(2, '\0'));
    for (const Case &c : silent) {
        SCOPED_TRACE(std::string("short answer ") + c.path);
        CgiAnswer a = post(c.path, c.body);
        if (std::string(c.want) == "JSON")
            expect_json_error(a);
        else
            expect_text(a, "CGI ERROR");
    }
}

TEST_F(Camera, LineSetScalesClampsAndSavesTheActions)
{
    answer(REQ_CAMERA_VCA_LINE2_SET, word(0));
    // No stream size: 1920 x 1080. Line type 1: the page's sub-lines are not sent.
    expect_text(post("/6193", R"({"chnid": 5, "sensitivity": 4, "lineType": 1, "lineScene": 3,
        "copyChn": "0000011", "line": [{"enable": 1, "direction": 2, "objtype": 1, "position": "0;0;460;260",
        "line": [{"position": "10;10;20;20", "direction": 1}]}, {"position": "230;130"}],
        "dialog": {"chnid": 5, "interval": 30, "triAlarms": 3}})"),
                "OK");
    auto rec = one_request<ipc_vca_line2>(requests(), REQ_CAMERA_VCA_LINE2_SET);
    EXPECT_EQ(rec.chnid, 5);
    EXPECT_EQ(rec.sensitivity, 4);
    // The default size is used for scaling only; the record still carries the 0 the page left out.
    EXPECT_EQ(rec.width, 0);
    EXPECT_EQ(rec.height, 0);
    EXPECT_EQ(rec.line_type, 1);
    EXPECT_EQ(rec.line_scene, 3);
    // Each character stands for one channel by position, so "0000011" marks channels 5 and 6.
    EXPECT_STREQ(rec.copy_chn, "0000011");
    const vca2_line &l0 = rec.line[0];
    EXPECT_EQ(l0.enable, 1);
    EXPECT_EQ(l0.direction, 2);
    EXPECT_EQ(l0.objtype, 1);
    // The page sent 0;0 here. Coordinates are raised to at least 1 after scaling, while 460;260
    // becomes the full 1920 and 1080.
    EXPECT_EQ(l0.x1, 1);
    EXPECT_EQ(l0.y1, 1);
    EXPECT_EQ(l0.x2, 1920);
    EXPECT_EQ(l0.y2, 1080);
    // The page did send a sub-line for this line, so zeros prove that line type 1 drops it.
    vca2_sub_line zero{};
    for (int j = 0; j < VCA2_SUB_LINES; j++)
        EXPECT_EQ(std::memcmp(&l0.sub[j], &zero, sizeof zero), 0);
    // 230;130 is the middle of the page's frame and lands on 960, 540.
    EXPECT_EQ(rec.line[1].x1, 960);
    EXPECT_EQ(rec.line[1].y1, 540);
    EXPECT_EQ(rec.line[1].x2, 1) << "a missing number reads 0, then 1";
    // Missing elements: every coordinate at least 1, the rest 0.
    EXPECT_EQ(rec.line[3].x1, 1);
    EXPECT_EQ(rec.line[3].enable, 0);

    // The line-crossing actions (kind 4) are stored and copied to channels 5 and 6.
    for (int chn : {5, 6}) {
        event_action_info row;
        std::memset(&row, 0, sizeof row);
        ASSERT_EQ(read_smart_event(qvpath::kDatabase, &row, chn, 4), 0) << chn;
        EXPECT_EQ(row.interval, 30);
        EXPECT_EQ(row.triAlarms, 3);
    }
}

TEST_F(Camera, LineSetOfTypeTwoSendsTheSubLines)
{
    // A result other than 0 turns the answer into "FAILED", but the record has been sent by then
    // and can be checked as usual.
    answer(REQ_CAMERA_VCA_LINE2_SET, word(9));
    expect_text(post("/6193", R"({"chnid": 2, "lineType": 2, "width": 460, "height": 260, "line": [{},
        {"position": "5;6;7;8", "line": [{}, {"position": "10;20;30;40", "direction": 2}]}]})"),
                "FAILED");
    auto rec = one_request<ipc_vca_line2>(requests(), REQ_CAMERA_VCA_LINE2_SET);
    // The stream size in the request equals the page's frame, so the positions pass through
    // unscaled and 10;20;30;40 arrives as written.
    const vca2_sub_line &s = rec.line[1].sub[1];
    EXPECT_EQ(s.x1, 10);
    EXPECT_EQ(s.y1, 20);
    EXPECT_EQ(s.x2, 30);
    EXPECT_EQ(s.y2, 40);
    EXPECT_EQ(s.direction, 2);
    // An empty element is read as a position of zeros, which the lower limit raises to 1.
    EXPECT_EQ(rec.line[1].sub[0].x1, 1);
    EXPECT_EQ(rec.line[1].sub[4].y2, 1) << "a missing element counts as one without keys";
    EXPECT_EQ(rec.line[0].sub[0].x1, 0) << "no sub-line array: left zero";
}

TEST_F(Camera, SettingsGetAndSet)
{
    ipc_vca_settings2 canned;
    std::memset(&canned, 0, sizeof canned);
    canned.chnid = 1;
    canned.fps = 25;
    canned.mode = 1;
    canned.installation = 2;
    canned.analysis = 3;
    canned.width = 704;
    canned.height = 576;
    // The record keeps one array per field, while the answer has one object per box. Numbering the
    // first and the last field of each box shows whether the two are matched up correctly.
    for (int i = 0; i < VCA2_BOXES; i++) {
        canned.min_start_x[i] = i;
        canned.max_height[i] = 100 + i;
    }
    answer(REQ_CAMERA_VCA_SETTINGS2_GET, fc_bytes(canned));
    std::string want = R"({"fps": 25, "mode": 1, "installation": 2, "analysis": 3, "width": 704, "height": 576,
        "position": [)";
    // Each box repeats the record's width and height, so a page can read a box on its own.
    for (int i = 0; i < VCA2_BOXES; i++)
        want += std::string(i ? "," : "") + "{\"minStartX\": " + std::to_string(i) +
                R"(, "minStartY": 0, "minWidth": 0, "minHeight": 0, "maxStartX": 0, "maxStartY": 0,
                "maxWidth": 0, "maxHeight": )" + std::to_string(100 + i) + R"(, "width": 704, "height": 576})";
    // The settings GET names its channel "channel": "chnid" is not read.
    expect_json(post("/6194", R"({"chnid": 3})"), want + "]}");
    // The 3 sent as "chnid" is ignored, and the missing "channel" counts as 0.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_CAMERA_VCA_SETTINGS2_GET), 0);

    answer(REQ_CAMERA_VCA_SETTINGS2_SET, word(0));
    expect_text(post("/6195", R"({"chnid": 7, "fps": 12, "width": 1280, "copyChn": "1",
        "position": [{"minStartX": 4, "maxWidth": 9}, {}, {"maxHeight": 3}]})"),
                "OK");
    auto rec = one_request<ipc_vca_settings2>(requests(), REQ_CAMERA_VCA_SETTINGS2_SET);
    EXPECT_EQ(rec.chnid, 7);
    EXPECT_EQ(rec.fps, 12);
    EXPECT_EQ(rec.width, 1280);
    EXPECT_EQ(rec.min_start_x[0], 4);
    EXPECT_EQ(rec.max_width[0], 9);
    // The empty object before it keeps its place, so the third element fills box 2.
    EXPECT_EQ(rec.max_height[2], 3);
    // Boxes the page did not send stay 0; the lower limit of 1 for line coordinates does not apply
    // here.
    EXPECT_EQ(rec.max_height[7], 0);
    EXPECT_STREQ(rec.copy_chn, "1");
}

TEST_F(Camera, FisheyeAndPrivacyEditRelays)
{
    fc_rule ok = fc_answer(REQ_FISHEYE_MODE_SET, word(0)), refused = fc_answer(REQ_FISHEYE_MODE_SET, word(-1));
    // Both rules share one request code. nth gives the first post the reply 0 and the second the
    // reply -1.
    ok.nth = 1;
    refused.nth = 2;
    rule(ok);
    rule(refused);
    expect_text(post("/6131", R"({"chnid": 2, "fishmount": 1, "fishdisplay": 3, "fishcorrect": 0})"), "OK");
    auto mode = one_request<fisheye_mode>(requests(), REQ_FISHEYE_MODE_SET);
    // Comparing the raw words fixes the layout as well as the values: channel, mount, display,
    // correction, then a fifth word that is sent as 0.
    int32_t words[5];
    std::memcpy(words, &mode, sizeof words);
    const int32_t want[5] = {2, 1, 3, 0, 0};
    EXPECT_EQ(std::memcmp(words, want, sizeof want), 0);

    expect_text(post("/6131", R"({"chnid": 2})"), "FAILED");

    // With 2 as the first value the answer gives support as 0; the other four, 1 to 4, come back
    // in order as transfer, install, display and streamCnt.
    fisheye_support sup = {2, 1, 2, 3, 4};
    answer(REQ_FISHEYE_INFO_CHECK, fc_bytes(sup));
    expect_json(post("/6196", R"({"ipaddr": "10.0.0.9", "username": "admin", "password": "s3cret", "port": 80})"),
                R"({"support": 0, "transfer": 1, "install": 2, "display": 3, "streamCnt": 4})");
    auto probe = one_request<fisheye_probe>(requests(), REQ_FISHEYE_INFO_CHECK);
    EXPECT_STREQ(probe.ipaddr, "10.0.0.9");
    EXPECT_STREQ(probe.password, "s3cret") << "the login goes to the core for the connection";
    EXPECT_EQ(probe.port, 80);
    EXPECT_STREQ(probe.ddns, "");

    answer(REQ_FISHEYE_INFO_SET, word(5));
    expect_json(post("/6197", R"({"ddns": ")" + std::string(80, 'd') + R"(", "transfer": 1, "install": 2,
        "display": 3})"),
                R"({"res": 5})");
    auto set = one_request<fisheye_probe_set>(requests(), REQ_FISHEYE_INFO_SET);
    // 80 characters are sent and 63 arrive: a long name is cut, not refused.
    EXPECT_EQ(std::string(set.probe.ddns), std::string(63, 'd'));
    EXPECT_EQ(set.transfer, 1);
    EXPECT_EQ(set.install, 2);
    EXPECT_EQ(set.display, 3);

    // A negative result is handed to the page as it is and does not become the handler's error.
    answer(REQ_PRIVACY_EDIT_SET, word(-3));
    expect_json(post("/6198", R"({"chnid": 4})"), R"({"res": -3})");
    auto edit = one_request<privacy_edit>(requests(), REQ_PRIVACY_EDIT_SET);
    EXPECT_EQ(edit.chnid, 4);
    // The request names no mask, so the field goes out as 0.
    EXPECT_EQ(edit.maskid, 0);
}

} // namespace

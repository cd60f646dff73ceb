// A user drives a PTZ camera and keeps its settings, one request after another.

#include "common/paths.h"
#include "platform/qvdb/qvdb_ptz.h"
#include "tests/ptz/ptz_e2e.h"

namespace {

using Scenario = PtzE2E;

// One session in which later steps build on earlier ones. Nothing is checked request by request
// except the answers; the full order of requests and log entries is compared at the end, so adding
// or moving a step means updating both lists.
TEST_F(Scenario, DriveAndConfigureAPtzCamera)
{
    // Replies are prepared only for the requests whose result the handlers need. Moves, zooms,
    // tours and notices have none and still answer OK.
    answer(REQ_PTZ_SUPPORT_GET, fc_bytes(int32_t{0}));
    answer(REQ_CAMERA_PARAM_SET, fc_bytes(int32_t{0}));
    auto info = std::make_unique<ptz_info_reply>();
    std::memset(info.get(), 0, sizeof *info);
    // The reply is canned and does not come from the requests below. It is filled to agree with
    // them: slot 4 stands for preset 5, and tour slot 0 for tour 1.
    info->preset[4].enable = 1;
    std::strcpy(info->preset[4].name, "Gate");
    info->tour[0].preset[0] = 5;
    info->tour[0].time[0] = 10;
    info->tour[0].speed[0] = 3;
    info->tour_status[0][0] = 1;
    answer(REQ_PTZ_INFO_GET, fc_bytes(*info));
    ptz_basic basic;
    std::memset(&basic, 0, sizeof basic);
    basic.chnId = 1;
    basic.presetSpeed = 4;
    answer(REQ_PTZ_BASIC_GET, fc_bytes(basic));
    answer(REQ_PTZ_BASIC_SET, fc_bytes(int32_t{0}));

    // The answer is the bare number from the support reply, not OK.
    expect_text(post("/6052", R"({"camId": 1})"), "0");
    // A move makes two requests, the action and then a camera parameter, before its log entry. The
    // zoom after it makes only one.
    expect_text(post("/5000", R"({"channelId": 1, "action": 3, "panSpeed": 4, "tiltSpeed": 4})"), "OK");
    expect_text(post("/5007", R"({"camId": 1, "Zoom": 1, "ZoomSpeed": 2})"), "OK");
    expect_text(post("/5001", R"({"channelId": 1, "action": 22, "presetId": 5, "name": "Gate", "panSpeed": 0,
        "tiltSpeed": 0, "zoomSpeed": 0, "focusSpeed": 0})"),
                "OK");
    expect_text(post("/5006", R"({"channelId": 1, "action": 5})"), "OK");
    // Setting a tour both stores it and sends it to the camera; the stored half is read back at
    // the end of the test.
    expect_text(post("/6055", R"({"chn": 1, "tourid": 1, "rowsize": 1, "path": [{"preset": 5, "speed": 3, "time": 10}]})"),
                "OK");
    expect_text(post("/5002", R"({"chn": 1, "tourid": 1})"), "OK");
    expect_text(post("/5003", R"({"chn": 1, "tourid": 1})"), "OK");
    CgiAnswer got = post("/5005", R"({"chn": 1, "fisheyeType": 0})");
    // The stored time comes back as timeout. The empty list right behind shows that tour 2 has no
    // points. The text is matched exactly, so key order and spacing matter here.
    EXPECT_NE(got.body.find(R"("TOUR":[[{"preset_id":5,"speed":3,"timeout":10}],[],)"), std::string::npos) << got.body;
    EXPECT_NE(got.body.find(R"({"enable":1,"name":"Gate"})"), std::string::npos);
    expect_text(post("/5004", R"({"chn": 1, "action": 0, "tourid": 1})"), "OK");
    // Two listed channels give two pairs of notice and log entry, each channel finished before the
    // next one starts.
    expect_text(post("/6051", R"({"cnt": 2, "chnid": [1, 2], "connectType": 0, "baudRate": 2400, "dataBits": 8,
        "stopBits": 1, "parityType": 0, "protocol": 1, "address": 1})"),
                "OK");
    expect_json(post("/6050", R"({"chnid": 2})"), R"({"camId": 2, "connectType": 0, "baudRate": 2400, "dataBits": 8,
        "stopBits": 1, "parityType": 0, "protocol": 1, "address": 1})");
    // Speeds are kept in the database only, so this step adds a log entry and no other request.
    expect_text(post("/6054", R"({"camId": 1, "pan_speed": 5, "tilt_speed": 5, "zoom_speed": 2, "foucs_speed": 1})"), "OK");
    expect_json(post("/6053", R"({"camId": 1})"), R"({"pan_speed": 5, "tilt_speed": 5, "zoom_speed": 2, "foucs_speed": 1})");
    CgiAnswer b = post("/5011", R"({"chnId": 1})");
    EXPECT_NE(b.body.find(R"("presetSpeed":4)"), std::string::npos) << b.body;
    // Reading and writing the basic settings is not logged, which is why the list below ends with
    // two bare requests.
    expect_json(post("/5012", R"({"chnId": 1, "presetSpeed": 6})"), R"({"status": 0})");

    auto reqs = requests();
    EXPECT_EQ(codes_of(reqs), (std::vector<int>{
                                  REQ_PTZ_SUPPORT_GET,
                                  REQ_PTZ_ACTION, REQ_CAMERA_PARAM_SET, REQ_OP_LOG_ADD,
                                  REQ_PTZ_ZOOM, REQ_OP_LOG_ADD,
                                  REQ_PTZ_PRESET_OP, REQ_OP_LOG_ADD,
                                  REQ_PTZ_PRESET_CALL, REQ_OP_LOG_ADD,
                                  REQ_PTZ_TOUR_SET, REQ_OP_LOG_ADD,
                                  REQ_PTZ_TOUR_RUN, REQ_OP_LOG_ADD,
                                  REQ_PTZ_TOUR_STOP, REQ_OP_LOG_ADD,
                                  REQ_PTZ_INFO_GET,
                                  REQ_PTZ_PATTERN_OP, REQ_OP_LOG_ADD,
                                  REQ_PTZ_PORT_CHANGED, REQ_OP_LOG_ADD, REQ_PTZ_PORT_CHANGED, REQ_OP_LOG_ADD,
                                  REQ_OP_LOG_ADD,
                                  REQ_PTZ_BASIC_GET, REQ_PTZ_BASIC_SET,
                              }));
    // Driving the camera (move, zoom, preset call, tour run and stop) is logged as 900, and
    // changing its settings as 904. The second number is the channel plus one, so only the port
    // change of channel 2 shows 3.
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{900, 2}, {900, 2}, {904, 2}, {900, 2}, {904, 2}, {900, 2},
                                                          {900, 2}, {904, 2}, {904, 2}, {904, 3}, {904, 2}}));
    ptz_tour_info tours;
    ASSERT_EQ(read_ptz_tour(qvpath::kDatabase, &tours, 1), 0);
    // Tour 1 of the requests is index 0 in the database, and running and stopping it has not
    // changed its points.
    EXPECT_EQ(tours.tour[0][0].preset, 5);
    EXPECT_EQ(tours.tour[0][0].time, 10);
}

} // namespace

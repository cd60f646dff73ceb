// A viewing session: start and stop live view, set and reset the image, read the stream
// addresses and ports, log a view, check the download state, download, stop.

#include <cstring>
#include <string>

#include "tests/playback/liveview/liveview_e2e.h"

namespace {

using LiveScenario = LiveE2E;

// Walks one viewer's session through the CGI pages against prepared answers. The answers are
// registered by request code before the first post, because a page asks the core while it is being
// served. The pages are then called one after another, and the codes of the requests that reached
// the core are compared as one list at the end.
TEST_F(LiveScenario, ViewAdjustReadLogAndDownload)
{
    live_stream_info live{};
    live.chn = 1;
    live.port = 554;
    std::strcpy(live.rtsp_addr, "rtsp://nvr/ch1");
    answer(REQ_LIVE_START, as_payload(live));
    rtsp_addr_info addr{};
    std::strcpy(addr.ipc_main, "rtsp://cam/main");
    answer(REQ_RTSP_ADDR_GET, as_payload(addr));
    answer(REQ_EXTERN_PORT_GET, as_payload(extern_port_info{1, 2}));
    // The only reply is the end chunk, so this recording holds no frames. The body must still open
    // with RIFF, the tag of an AVI file.
    fc_rule dl;
    dl.code = REQ_RECORD_DOWNLOAD;
    dl.replies.push_back(fc_reply{ANS_RECORD_DOWNLOAD, 1, download_end_chunk(DOWNLOAD_PIECE_END), 0});
    rule(dl);

    CgiAnswer a = post("/4010", R"({"id": 1, "streamType": 0, "streamFrom": 0})");
    EXPECT_NE(a.body.find("rtsp://nvr/ch1"), std::string::npos);
    expect_text(post("/3001", R"({"id": 1, "brightness": 200, "contrast": 100, "saturation": 50})"), "OK");
    // The set before this sent 200, 100 and 50, so a reset that echoed the earlier values instead
    // of 128 would fail here.
    expect_json(post("/3002", "1"), R"({"ChannelId":1,"Brightness":128,"Contrast":128,"Saturation":128,
                                        "Sharpness":128,"NoiseReduction":128})");
    EXPECT_NE(post("/4018", "").body.find("rtsp://cam/main"), std::string::npos);
    expect_json(post("/4021", ""), R"({"upnp_extern_port":1,"ddns_extern_port":2})");
    expect_text(post("/4024", "1"), "OK");
    expect_text(post("/4019", "{}"), R"({"isOK": 1})");
    CgiAnswer d = post_env("/4013", R"({"id": 1, "streamType": 0, "startTime": "2024-01-05T10:00:00Z",
                                        "endTime": "2024-01-05T10:05:00Z"})",
                           {}, "20");
    EXPECT_EQ(d.body.substr(0, 4), "RIFF");
    expect_text(post("/4011", R"({"id": 1, "streamType": 0, "streamFrom": 1})"), "OK");
    expect_text(post("/4027", ""), "OK");
    // The comparison is exact: a missing, extra or reordered request fails. Ten posts give twelve
    // codes because log entries are requests of their own.
    EXPECT_EQ(codes(), (std::vector<int>{REQ_LIVE_START, REQ_OP_LOG_ADD, REQ_IMAGE_PARAM_SET, REQ_OP_LOG_ADD,
                                         REQ_IMAGE_PARAM_SET, REQ_RTSP_ADDR_GET, REQ_EXTERN_PORT_GET,
                                         REQ_OP_LOG_ADD, REQ_OP_LOG_ADD, REQ_RECORD_DOWNLOAD, REQ_LIVE_STOP,
                                         REQ_RECORD_DOWNLOAD_STOP}));
}

} // namespace

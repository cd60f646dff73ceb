// Live view, image parameters, stream addresses and channel log records end to end.

#include <cstring>
#include <string>

#include "tests/playback/liveview/liveview_e2e.h"

namespace {

using Live = LiveE2E;

// The core service gets the raw values from 0 to 255, while the log gets percentages rounded to
// the nearest: 128 is 50.2 and becomes 50, 64 is 25.1 and becomes 25, and 191 is 74.9 and becomes
// 75, where cutting off would give 74.
TEST_F(Live, ImageSetSendsValuesAndLogsPercents)
{
    expect_text(post("/3001", R"({"id": 3, "brightness": 128, "contrast": 0, "saturation": 255,
                                 "Sharpness": 64, "NoiseReduction": 191, "i2ddnr": 7})"),
                "OK");
    auto p = one_request<image_param>(requests(), REQ_IMAGE_PARAM_SET);
    EXPECT_EQ(p.chn, 3);
    EXPECT_EQ(p.brightness, 128);
    EXPECT_EQ(p.saturation, 255);
    EXPECT_EQ(p.sharpness, 64);
    EXPECT_EQ(p.noise_reduction, 191);
    EXPECT_EQ(p.i2ddnr, 7);
    auto log = one_request<op_log_info>(requests(), REQ_OP_LOG_ADD);
    EXPECT_EQ(log.main_type, 4);
    EXPECT_EQ(log.sub_type, OP_LOG_SUB_IMAGE);
    EXPECT_EQ(log.param_type, 900);
    // The log counts channels from 1, so channel 3 appears as 4.
    EXPECT_EQ(log.chnid, 4);
    int32_t head[2];
    image_log_detail d;
    // The detail is a byte field that opens with two 32-bit numbers, the kind and the value 20,
    // with the percentages from byte 8 on. Copying them out avoids any demand on alignment.
    std::memcpy(head, log.detail, sizeof head);
    std::memcpy(&d, log.detail + sizeof head, sizeof d);
    EXPECT_EQ(head[0], OP_LOG_DETAIL_IMAGE);
    EXPECT_EQ(head[1], 20);
    EXPECT_EQ(d.brightness, 50);
    EXPECT_EQ(d.contrast, 0);
    EXPECT_EQ(d.saturation, 100);
    EXPECT_EQ(d.sharpness, 25);
    EXPECT_EQ(d.noise_reduction, 75);
}

// Each row breaks one rule: a channel outside 0 to 63, a level above 255, an unknown stream type
// or source, a value of the wrong type, a missing field, or a body that is empty or not JSON. Such
// requests get no answer text at all, unlike those that fail later in the core service.
TEST_F(Live, RefusedRequestsWriteAndSendNothing)
{
    struct {
        const char *path;
        const char *body;
    } cases[] = {
        {"/3001", R"({"id": 0, "brightness": 256, "contrast": 0, "saturation": 0})"},
        {"/3001", R"({"id": 64, "brightness": 1, "contrast": 0, "saturation": 0})"},
        {"/3001", R"({"id": 0, "brightness": 1, "contrast": 0, "saturation": 0, "Sharpness": "x"})"},
        {"/3001", "not json"},
        {"/3000", R"({"chnid": 64})"},
        {"/3002", "64"},
        {"/3002", "x"},
        {"/4010", R"({"id": 1, "streamType": 0, "streamFrom": 2})"},
        {"/4011", R"({"id": 1, "streamType": 2, "streamFrom": 0})"},
        {"/4015", "64"},
        {"/4016", "-1"},
        {"/4024", "64"},
        {"/4014", ""},
        {"/4017", "99"},
        {"/4013", R"({"id": 64, "startTime": "2024-01-05T10:00:00Z", "endTime": "2024-01-05T11:00:00Z"})"},
        {"/4013", R"({"id": 1, "startTime": "2024-01-05T10:00:00Z"})"},
        {"/4019", ""},
    };
    for (const auto &c : cases)
        expect_silent(post(c.path, c.body));
    // Checked once after the loop, since the fixture is not restarted: no row may have sent
    // anything, log entries included.
    EXPECT_TRUE(codes().empty());
}

// A reset is an ordinary set request with 128 for each level and 0 for i2ddnr, and unlike a set by
// the user it leaves no log entry. The read part then maps each field of the answer to its JSON
// key.
TEST_F(Live, ImageResetAndRead)
{
    expect_json(post("/3002", "5"), R"({"ChannelId":5,"Brightness":128,"Contrast":128,"Saturation":128,
                                        "Sharpness":128,"NoiseReduction":128})");
    auto p = one_request<image_param>(requests(), REQ_IMAGE_PARAM_SET);
    EXPECT_EQ(p.chn, 5);
    EXPECT_EQ(p.contrast, 128);
    EXPECT_EQ(p.noise_reduction, 128);
    EXPECT_EQ(p.i2ddnr, 0);
    EXPECT_TRUE(requests(REQ_OP_LOG_ADD).empty());

    image_param_info info{};
    // The order is channel, brightness, contrast, saturation, sharpness, noise reduction and
    // i2ddnr. Distinct values make a swapped pair visible in the JSON. The result field stays 0,
    // which is reported as OK.
    info.param = {2, 10, 20, 30, 40, 50, 1};
    info.support_lpr = 1;
    info.is_panorama_stitch = 1;
    answer(REQ_IMAGE_PARAM_GET, as_payload(info));
    expect_json(post("/3000", R"({"chnid": 2})"),
                R"({"status":"OK","brightness":10,"contrast":20,"saturation":30,"Sharpness":40,
                    "NoiseReduction":50,"i2ddnr":1,"supportLpr":1,"isNtPlatform":0,"isPanoramaStitch":1})");
    // The request for reading carries just the channel number as a 32-bit integer.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_IMAGE_PARAM_GET), 2);
}

// A complete record with a negative result is a reported failure and gives the status ERROR. An
// empty answer and no answer at all both give the general JSON error instead.
TEST_F(Live, ImageReadFailureEmptyAndSilence)
{
    image_param_info info{};
    info.result = -1;
    answer(REQ_IMAGE_PARAM_GET, as_payload(info));
    expect_json(post("/3000", R"({"chnid": 1})"), R"({"status":"ERROR"})");
    // Restarting the fixture drops the scripted answer, so the last part really runs without one.
    TearDown();
    SetUp();
    answer(REQ_IMAGE_PARAM_GET, "");
    expect_json_error(post("/3000", R"({"chnid": 1})"));
    TearDown();
    SetUp();
    expect_json_error(post("/3000", R"({"chnid": 1})"));
}

TEST_F(Live, LiveStartLogsBeforeItAnswers)
{
    live_stream_info info{};
    info.chn = 6;
    info.port = 554;
    info.direct = 1;
    std::strcpy(info.rtsp_addr, "rtsp://10.0.0.2/ch6");
    std::memset(info.res_path, 'p', sizeof info.res_path);  // no NUL: bounded by its field
    answer(REQ_LIVE_START, as_payload(info));
    CgiAnswer a = post("/4010", R"({"id": 6, "streamType": 1, "streamFrom": 1})");
    // The path is expected at exactly the length of its field. Reading on past the field, or
    // keeping a byte for a terminator, would give another string.
    expect_json(a, R"({"status":"OK","port":554,"direct":1,"rtspAddr":"rtsp://10.0.0.2/ch6","resPath":")" +
                       std::string(sizeof info.res_path, 'p') + R"("})");
    // The log entry follows the start request because it depends on the outcome: only a successful
    // start is logged.
    EXPECT_EQ(codes(), (std::vector<int>{REQ_LIVE_START, REQ_OP_LOG_ADD}));
    auto req = one_request<live_stream_req>(requests(), REQ_LIVE_START);
    EXPECT_EQ(req.chn, 6);
    EXPECT_EQ(req.stream_type, 1);
    EXPECT_EQ(req.stream_from, 1);
    auto log = one_request<op_log_info>(requests(), REQ_OP_LOG_ADD);
    EXPECT_EQ(log.sub_type, OP_LOG_SUB_LIVE_VIEW);
    EXPECT_EQ(log.chnid, 7);
}

// A start can fail through a negative result or through an answer too short for the record. The
// page tells the two apart, but in both cases the start request stays the only one sent.
TEST_F(Live, FailedOrEmptyLiveStartLogsNothing)
{
    live_stream_info info{};
    info.result = -3;
    answer(REQ_LIVE_START, as_payload(info));
    expect_json(post("/4010", R"({"id": 1, "streamType": 0, "streamFrom": 0})"), R"({"status":"ERROR"})");
    EXPECT_EQ(codes(), (std::vector<int>{REQ_LIVE_START}));
    TearDown();
    SetUp();
    answer(REQ_LIVE_START, "short");
    expect_json_error(post("/4010", R"({"id": 1, "streamType": 0, "streamFrom": 0})"));
    EXPECT_EQ(codes(), (std::vector<int>{REQ_LIVE_START}));
}

TEST_F(Live, StopsAndChannelLogs)
{
    expect_text(post("/4011", R"({"id": 4, "streamType": 1, "streamFrom": 1})"), "OK");
    auto stop = one_request<live_stream_req>(requests(), REQ_LIVE_STOP);
    EXPECT_EQ(stop.chn, 4);
    EXPECT_EQ(stop.stream_type, 1);
    // The body asks for source 1, yet the stop request carries 0: the source is not passed on.
    EXPECT_EQ(stop.stream_from, 0);
    expect_text(post("/4012", "anything"), "OK");
    expect_text(post("/4015", "0"), "OK");
    expect_text(post("/4016", "63"), "OK");
    expect_text(post("/4024", "2"), "OK");
    expect_text(post("/4014", "3"), "OK");
    expect_text(post_env("/4017", "9", {{"REMOTE_USER", "webadmin"}}), "OK");
    // Of the calls above just three leave a log entry. Their channels are one higher than the
    // bodies: 2 gives 3 from /4024, 3 gives 4 from /4014 and 9 gives 10 from /4017.
    auto logs = requests(REQ_OP_LOG_ADD);
    ASSERT_EQ(logs.size(), 3u);
    const int64_t subs[] = {OP_LOG_SUB_LIVE_VIEW, OP_LOG_SUB_CHANNEL_OPERATION, OP_LOG_SUB_USER_CHANNEL_OPERATION};
    const int chns[] = {3, 4, 10};
    for (size_t i = 0; i < logs.size(); i++) {
        op_log_info rec;
        ASSERT_TRUE(payload_as(logs[i], &rec));
        EXPECT_EQ(rec.sub_type, subs[i]);
        EXPECT_EQ(rec.chnid, chns[i]);
        // Only the last call set REMOTE_USER, and its value has to arrive as the user of the log
        // entry.
        if (i == 2) {
            EXPECT_STREQ(rec.user, "webadmin");
        }
    }
    EXPECT_EQ(requests(REQ_LIVE_STOP_ALL).size(), 1u);
    EXPECT_TRUE(requests(REQ_LIVE_STOP_ALL)[0].payload.empty());
}

TEST_F(Live, RtspAddressesAndPorts)
{
    rtsp_addr_info r[2];
    // Clearing both records first leaves each text empty and each port 0, so the second entry can
    // be checked against the empty block except for its one port.
    std::memset(r, 0, sizeof r);
    std::strcpy(r[0].ipc_main, "rtsp://cam1/main");
    std::strcpy(r[0].ipc_sub, "rtsp://cam1/sub");
    std::strcpy(r[0].nvr_main.user, "u");
    std::strcpy(r[0].nvr_main.password, "p");
    r[0].nvr_main.port = 554;
    r[0].nvr_main.external_port = 1554;
    r[0].nvr_main.ddns_port = 2554;
    r[0].nvr_main.external_http_port = 80;
    r[0].nvr_main.ddns_http_port = 81;
    std::strcpy(r[0].nvr_main.res_path, "/ch1/main");
    r[1].nvr_sub.port = 555;
    // The answer is the two records back to back, and the page lists one entry for each.
    answer(REQ_RTSP_ADDR_GET, std::string(reinterpret_cast<const char *>(r), sizeof r));
    const std::string empty_block = R"("Username":"","Password":"","Port":0,"ExternalPort":0,"DDNSPort":0,
                                       "ResPath":"","ExternalHttpPort":0,"DDNSHttpPort":0)";
    // Puts the prefix in front of each key, so that "Port" becomes "mainPort". The search includes
    // the opening quote and therefore does not hit the end of "ExternalPort". Each key must occur
    // in the block, as replace throws when find comes back without a position.
    auto block = [&](const char *prefix, const std::string &b) {
        std::string s = b;
        for (const char *k : {"Username", "Password", "Port", "ExternalPort", "DDNSPort", "ResPath",
                              "ExternalHttpPort", "DDNSHttpPort"}) {
            std::string key = std::string("\"") + k + "\"";
            s.replace(s.find(key), key.size(), std::string("\"") + prefix + k + "\"");
        }
        return s;
    };
    std::string main0 = R"("Username":"u","Password":"p","Port":554,"ExternalPort":1554,"DDNSPort":2554,
                           "ResPath":"/ch1/main","ExternalHttpPort":80,"DDNSHttpPort":81)";
    std::string sub1 = R"("Username":"","Password":"","Port":555,"ExternalPort":0,"DDNSPort":0,
                          "ResPath":"","ExternalHttpPort":0,"DDNSHttpPort":0)";
    expect_json(post("/4018", ""),
                R"({"rtspaddr":[{"ipc":{"main":"rtsp://cam1/main","sub":"rtsp://cam1/sub"},"nvr":{)" +
                    block("main", main0) + "," + block("sub", empty_block) + R"(}},{"ipc":{"main":"","sub":""},"nvr":{)" +
                    block("main", empty_block) + "," + block("sub", sub1) + "}}]}");
    EXPECT_TRUE(requests(REQ_RTSP_ADDR_GET)[0].payload.empty());

    answer(REQ_EXTERN_PORT_GET, as_payload(extern_port_info{8080, 9090}));
    expect_json(post("/4021", ""), R"({"upnp_extern_port":8080,"ddns_extern_port":9090})");
    TearDown();
    SetUp();
    // An empty answer and a request with no scripted answer both end in the JSON error; /4021
    // shows the first and /4018 the second.
    answer(REQ_EXTERN_PORT_GET, "");
    expect_json_error(post("/4021", ""));
    expect_json_error(post("/4018", ""));
}

} // namespace

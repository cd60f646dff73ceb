// Single camera feature relays end to end: channel sets from channel texts, the copy text,
// the nested audio options, and the family's failure answers.

#include <cstring>
#include <memory>

#include "tests/camera/params/camparam_e2e.h"
#include "webcgi/camera/features/feature_handlers.h"

namespace {

using CamFeature = CamParam;

// Wraps one status number as the bytes of an answer that consists of nothing else.
std::string status(int32_t v) { return bytes_of(v); }

TEST_F(CamFeature, AutoTrackingSetMaskByteAndSchedule)
{
    // Character n of the text stands for channel n, and the request's own channel is always added.
    // "0101" gives bits 1 and 3, which is 0xa, and channel 2 adds 4, making 0xe. Empty and null
    // leave just the 4, and the long row of ones fills all 64 bits.
    struct {
        const char *channels;
        uint64_t mask;
    } cases[] = {{"\"0101\"", 0xe}, {"\"\"", 4}, {"null", 4}, {"\"1111111111111111111111111111111111111111111111111111111111111111111\"", ~uint64_t{0}}};
    for (auto &c : cases) {
        // An answer serves one request, so it is queued again for each round.
        answer(REQ_CAMERA_AUTO_TRACKING_SET, status(0));
        expect_json(post("/2055", std::string(R"({"chnid": 2, "channels": )") + c.channels +
                                      R"(, "reportMotion": 257, "area": "a1", "zoom_number": 9,
            "schedule": [[["00:00", "23:59", 1]]]})"),
                    R"({"res": 0})");
        auto req = requests(REQ_CAMERA_AUTO_TRACKING_SET).back();
        // The 64-bit mask comes first and the settings record follows, which is why the offsets
        // below start from 8.
        ASSERT_EQ(req.payload.size(), 8u + 28056u);
        uint64_t mask = 0;
        std::memcpy(&mask, req.payload.data(), 8);
        EXPECT_EQ(mask, c.mask) << c.channels;
        EXPECT_EQ(int_at(req, 8), 2);
        EXPECT_EQ(int_at(req, 8 + 28), 9);
        // The field is a single byte, so 257 is stored as 257 - 256 = 1.
        EXPECT_EQ(static_cast<uint8_t>(req.payload[8 + 28052]), 1);
        EXPECT_EQ(text_at(req, 8 + 27744, 300), "a1");
        EXPECT_EQ(text_at(req, 8 + 32, 32), "00:00") << "the schedule's first start";
    }
    // A schedule the converter refuses goes out empty; the request still goes.
    answer(REQ_CAMERA_AUTO_TRACKING_SET, status(0));
    post("/2055", R"({"chnid": 1, "schedule": 5})");
    EXPECT_EQ(text_at(requests(REQ_CAMERA_AUTO_TRACKING_SET).back(), 8 + 32, 32), "");
    // Remembered so the three bad requests can be shown to send nothing: a channel past 63, a text
    // where a number belongs, and a body that is not JSON.
    size_t sent = requests(REQ_CAMERA_AUTO_TRACKING_SET).size();
    expect_json_error(post("/2055", R"({"chnid": 64})"));
    expect_json_error(post("/2055", R"({"chnid": 1, "enable": "on"})"));
    expect_json_error(post("/2055", "x"));
    EXPECT_EQ(requests(REQ_CAMERA_AUTO_TRACKING_SET).size(), sent);
}

TEST_F(CamFeature, AutoTrackingReadAnswersEveryKey)
{
    auto a = std::make_unique<ipc_auto_tracking>();
    // The whole record is handed over as raw answer bytes, so all of it has to be defined.
    std::memset(a.get(), 0, sizeof *a);
    a->chnid = 3;
    a->enable = 1;
    // Above 127 on purpose: read as a signed byte, it would come back as -56.
    a->reportMotion = 200;
    std::strcpy(a->area, "zone");
    answer(REQ_CAMERA_AUTO_TRACKING_GET, bytes_of(*a));
    CgiAnswer got = post("/2054", R"({"chnid": 3})");
    json_object *o = json_tokener_parse(got.body.c_str());
    ASSERT_NE(o, nullptr) << got.body.substr(0, 200);
    EXPECT_EQ(json_object_get_int(qv_json_get(o, "reportMotion")), 200);
    EXPECT_STREQ(qv_json_get_string(o, "area"), "zone");
    // The schedule is listed with all eight days even though the record holds none.
    EXPECT_EQ(qv_json_array_len(qv_json_get(o, "schedule")), 8u);
    // Releases the whole tree, including the area text and the schedule borrowed from it above.
    json_object_put(o);
    EXPECT_EQ(int_at(requests(REQ_CAMERA_AUTO_TRACKING_GET).at(0), 0), 3);
    // All zero bytes would decode as a valid empty record, so the error can only come from the
    // length.
    answer(REQ_CAMERA_AUTO_TRACKING_GET, std::string(100, '\0'));
    expect_json_error(post("/2054", R"({"chnid": 3})"));
    expect_json_error(post("/2054", R"({"chnid": -1})"));
}

TEST_F(CamFeature, PlainReadsAnswerTheirRecords)
{
    ipc_channel_model m{};
    m.chnid = 1;
    std::strcpy(m.ipaddr, "10.0.0.9");
    std::strcpy(m.model, "M1");
    std::memset(m.fwversion, 'v', sizeof m.fwversion); // no NUL: bounded by the field
    ipc_watermark w{};
    w.chnid = 1;
    w.enable = 1;
    std::strcpy(w.watermark, "wm");
    // In order: channel, fisheye type, enable, frame rate, bit rate and key frame interval. The
    // expected JSON below has no fisheye type.
    ipc_event_stream e{1, 0, 1, 15, 512, 30};
    ipc_night_mode n{1, 2};
    ipc_system_info s{};
    s.res = 0;
    s.audioSupport = 1;
    s.systemAutoTrackingSupport = 1;
    ipc_custom_param_info c{};
    c.chnid = 1;
    std::strcpy(c.data, "k=v");
    struct {
        const char *path;
        int code;
        std::string payload;
        std::string want;
    } cases[] = {
        {"/2056", REQ_PTZ_SUPPORT_GET, status(1), R"({"res": 1})"},
        {"/2057", REQ_CAMERA_TYPE_GET, bytes_of(m),
         R"({"chnid": 1, "ipaddr": "10.0.0.9", "model": "M1", "fwversion": ")" + std::string(64, 'v') + "\"}"},
        {"/2058", REQ_CAMERA_WATERMARK_GET, bytes_of(w), R"({"chnid": 1, "enable": 1, "watermark": "wm"})"},
        {"/2060", REQ_CAMERA_EVENT_STREAM_GET, bytes_of(e),
         R"({"chnid": 1, "enable": 1, "framerate": 15, "bitrate": 512, "iframeinterval": 30})"},
        {"/2062", REQ_CAMERA_LPR_NIGHT_MODE_GET, bytes_of(n), R"({"chnid": 1, "nightMode": 2})"},
        {"/2065", REQ_CAMERA_SYSTEM_INFO_GET, bytes_of(s),
         R"({"res": 0, "audioSupport": 1, "audioSupportMode": 0, "audioLineInputSupport": 0,
             "systemSpeakerSupport": 0, "systemManualSpeedSupport": 0, "systemAutoTrackingSupport": 1})"},
        {"/2068", REQ_CAMERA_CUSTOM_PARAM_GET, bytes_of(c), R"({"res": 0, "chnid": 1, "data": "k=v"})"},
    };
    // One body serves all the paths. "fisheyeType" and "url" matter only to the event stream and
    // custom parameter reads, and the others must tolerate them.
    for (auto &k : cases) {
        answer(k.code, k.payload);
        expect_json(post(k.path, R"({"chnid": 1, "fisheyeType": 4, "url": "/cgi?x=1"})"), k.want);
        // Short answer: the decoder's JSON error; then no answer: the handler's.
        answer(k.code, std::string(k.payload.size() - 1, '\0'));
        expect_json_error(post(k.path, R"({"chnid": 1})"));
        expect_json_error(post(k.path, R"({"chnid": 1})"));
        expect_json_error(post(k.path, "not json"));
    }
    // The first recorded request is the good one; the later ones in the loop carry no fisheye
    // type.
    EXPECT_EQ(int_at(requests(REQ_CAMERA_EVENT_STREAM_GET).at(0), 4), 4) << "the read sends the fisheye type";
    auto custom = requests(REQ_CAMERA_CUSTOM_PARAM_GET).at(0);
    // Four bytes of channel followed by a 256-byte text.
    ASSERT_EQ(custom.payload.size(), 260u);
    EXPECT_EQ(text_at(custom, 4, 256), "/cgi?x=1");
    // Bad channels: the JSON error, but text for the custom parameter.
    expect_json_error(post("/2058", R"({"chnid": -1})"));
    expect_text(post("/2068", R"({"chnid": -1})"), "CGI ERROR");
}

TEST_F(CamFeature, ChangesWatermarkCopyEventStreamAndAudio)
{
    answer(REQ_CAMERA_WATERMARK_SET, status(0));
    // The copy text has one digit per channel, and the camera's own digit is switched on, so
    // channel 5 turns ten zeros into "0000010000".
    expect_json(post("/2059", R"({"chnid": 5, "enable": 1, "watermark": "x", "copy": "0000000000"})"), R"({"res": 0})");
    auto r = one_request<ipc_watermark_set>(requests(), REQ_CAMERA_WATERMARK_SET);
    EXPECT_STREQ(r.copy, "0000010000");
    answer(REQ_CAMERA_WATERMARK_SET, status(0));
    // A text that ends before the channel is filled with zeros first: "1" grows to eight digits so
    // that position 7 can be set.
    post("/2059", R"({"chnid": 7, "copy": "1"})");
    EXPECT_EQ(text_at(requests(REQ_CAMERA_WATERMARK_SET).at(1), 44, 65), "10000001") << "padded up to the channel";

    // A status other than 0 is passed on in "res" and is not turned into an error.
    answer(REQ_CAMERA_EVENT_STREAM_SET, status(2));
    expect_json(post("/2061", R"({"chnid": 3, "fisheyeType": 9, "enable": 1, "framerate": 10, "bitrate": 256,
                                  "iframeinterval": 20})"),
                R"({"res": 2})");
    auto es = one_request<ipc_event_stream>(requests(), REQ_CAMERA_EVENT_STREAM_SET);
    // The change sends 0 although the request says 9, unlike the read, which forwards the value.
    EXPECT_EQ(es.fisheyeType, 0);
    EXPECT_EQ(es.iframeinterval, 20);

    answer(REQ_CAMERA_AUDIO_SET, status(0));
    // Unlike the tracking change, this one accepts a channel past 63. The number still goes out in
    // chnid, but a 64-bit mask has no place for it, so only bits 0 and 1 from "11" are set.
    expect_text(post("/2064", R"({"chnid": 70, "channels": "11", "twoWayOutVol": 8})"), "OK");
    auto au = one_request<ipc_audio_set>(requests(), REQ_CAMERA_AUDIO_SET);
    EXPECT_EQ(au.chnid, 70);
    EXPECT_EQ(au.chn_mask, 3u) << "no bit of its own for 70";
    EXPECT_EQ(au.twoWayOutVol, 8);
    answer(REQ_CAMERA_AUDIO_SET, status(4));
    // Three failures, three outcomes: a nonzero status gives the text ERROR, an unreadable body
    // gives nothing, and a missing answer gives the JSON error.
    expect_text(post("/2064", R"({"chnid": 1})"), "ERROR");
    expect_silent(post("/2064", "nope"));
    expect_json_error(post("/2064", R"({"chnid": 1})"));
}

TEST_F(CamFeature, AudioOptionsNestAndClampTheirCounts)
{
    auto a = std::make_unique<ipc_audio_info>();
    std::memset(a.get(), 0, sizeof *a);
    a->support = 1;
    a->count = 2;
    a->option[0].value = 11;
    a->option[0].count = 1;
    // A sample rate, the number of bit rates in use, then the bit rates themselves.
    a->option[0].rate[0] = {8000, 2, {16, 32}};
    a->option[1].value = 12;
    // Three rates are counted but none is filled in. They are listed all the same, because the
    // count decides and not the content.
    a->option[1].count = 3;
    a->config.chnid = 4;
    a->config.audioBitrate = 64;
    answer(REQ_CAMERA_AUDIO_GET, bytes_of(*a));
    CgiAnswer got = post("/2063", R"({"chnid": 4})");
    json_object *o = json_tokener_parse(got.body.c_str());
    ASSERT_NE(o, nullptr) << got.body;
    json_object *opts = qv_json_get(o, "options");
    ASSERT_EQ(qv_json_array_len(opts), 2u);
    json_object *r0 = qv_json_get(qv_json_array_get(opts, 0), "sampleRateInfo");
    EXPECT_EQ(qv_json_array_len(r0), 1u);
    EXPECT_EQ(qv_json_array_len(qv_json_get(qv_json_array_get(r0, 0), "bitrateInfo")), 2u);
    EXPECT_EQ(qv_json_array_len(qv_json_get(qv_json_array_get(opts, 1), "sampleRateInfo")), 3u);
    EXPECT_EQ(json_object_get_int(qv_json_get(qv_json_get(o, "config"), "audioBitrate")), 64);
    // Must come before o is reused below; opts and r0 point into this tree and are stale until
    // they are fetched again.
    json_object_put(o);

    // Counts beyond the record are clamped: 9 options, 9 rates, 16 bitrates.
    a->count = 1000;
    // Each nested count is limited on its own: 50 rates become 9, -3 bit rates become 0 and 99
    // become 16. Without that, the decoder would read past the arrays in the record.
    a->option[0].count = 50;
    a->option[0].rate[0].count = -3;
    a->option[0].rate[1].count = 99;
    answer(REQ_CAMERA_AUDIO_GET, bytes_of(*a));
    got = post("/2063", R"({"chnid": 4})");
    o = json_tokener_parse(got.body.c_str());
    ASSERT_NE(o, nullptr);
    opts = qv_json_get(o, "options");
    EXPECT_EQ(qv_json_array_len(opts), 9u);
    r0 = qv_json_get(qv_json_array_get(opts, 0), "sampleRateInfo");
    EXPECT_EQ(qv_json_array_len(r0), 9u);
    EXPECT_EQ(qv_json_array_len(qv_json_get(qv_json_array_get(r0, 0), "bitrateInfo")), 0u);
    EXPECT_EQ(qv_json_array_len(qv_json_get(qv_json_array_get(r0, 1), "bitrateInfo")), 16u);
    json_object_put(o);
}

} // namespace

// Playback sessions end to end: the start of one channel, the mask start, the stream
// information both answer with, the operation-log record, and transcoding.

#include <cstring>

#include "tests/playback/playback_e2e.h"

namespace {

using Session = PlaybackE2E;

// The play time differs from both the start and the end time, so a handler that mixed up these
// fields would fail the record checks in the tests below.
const char *const kStart = R"({"channelId": 5, "sid": 11, "startTime": "2024-03-01 00:00:00",
    "endTime": "2024-03-01 23:59:59", "playTime": "2024-03-01 08:00:00"})";

// Builds the body of a mask start. The comma before "mask7" belongs to the optional piece, so
// leaving that key out still gives valid JSON and the missing key is the sole reason for a
// refusal. The values cover both ends of a signed 32-bit number, -1 and 0.
std::string mask_body(const std::string &play = "2024-03-01 08:00:00", bool with_mask7 = true)
{
    std::string b = R"({"mask0": 1, "mask1": -1, "mask2": 2147483647, "mask3": -2147483648, "mask4": 0,
        "mask5": 5, "mask6": 6)";
    if (with_mask7)
        b += R"(, "mask7": 7)";
    return b + R"(, "playTime": ")" + play + "\"}";
}

TEST_F(Session, StartOfOneChannel)
{
    // A single status word of 0 accepts the start. It carries neither a session nor a time, so the
    // realPlayTime expected below is the playTime of the request, unlike the mask start, where the
    // core supplies it.
    answer(REQ_PLAYBACK_START, words({0}));
    answer(REQ_PLAYBACK_STREAM_INFO_GET, fc_bytes(stream_info(11, "rtsp://x/pb/11")));
    expect_json(post("/4001", kStart),
                R"({"sessionId":11,"sourcePath":"rtsp://x/pb/11","port":554,"status":"OK",
                    "realPlayTime":"2024-03-01 08:00:00","external_port":10554,"external_http_port":10080,
                    "ddns_port":20554,"ddns_http_port":20080})");
    // The order matters: the stream information is asked for after the start was accepted, and the
    // log record goes out last.
    EXPECT_EQ(codes(), (std::vector<int>{REQ_PLAYBACK_START, REQ_PLAYBACK_STREAM_INFO_GET, REQ_OP_LOG_ADD}));
    auto rec = one_request<playback_start_req>(requests(), REQ_PLAYBACK_START);
    EXPECT_EQ(rec.chn, 5);
    EXPECT_EQ(rec.sid, 11);
    EXPECT_STREQ(rec.start, "2024-03-01 00:00:00");
    EXPECT_STREQ(rec.end, "2024-03-01 23:59:59");
    EXPECT_STREQ(rec.play, "2024-03-01 08:00:00");
    // The reserved bytes must arrive as zeros, which holds only if the record is cleared before
    // its fields are filled in.
    for (uint8_t b : rec.reserved)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PLAYBACK_STREAM_INFO_GET), 11);
    auto log = one_request<op_log_info>(requests(), REQ_OP_LOG_ADD);
    EXPECT_EQ(log.main_type, 4);
    EXPECT_EQ(log.sub_type, OP_LOG_SUB_PLAYBACK);
    EXPECT_EQ(log.param_type, OP_LOG_PARAM_PLAYBACK);
    // The log counts channels from 1, so channel 5 is recorded as 6.
    EXPECT_EQ(log.chnid, 6);
    EXPECT_EQ(log.remote, 1);
}

TEST_F(Session, RefusedOrUnansweredStartSendsNothingFurther)
{
    // Refused, empty (no longer a start) and silent.
    struct {
        const char *name;
        std::string reply;
        bool answered;
    } cases[] = {{"refused", words({-1}), true}, {"empty", "", true}, {"silent", "", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh fixture, since requests and answer rules would otherwise carry
        // over from the case before. The framework calls SetUp before the test and TearDown after
        // it, so this pair in between keeps the calls balanced.
        TearDown();
        SetUp();
        if (c.answered)
            answer(REQ_PLAYBACK_START, c.reply);
        // The stream information is ready to be served although it must not be asked for. A
        // handler that went on after a failed start would get a usable answer and be caught by the
        // list of codes.
        answer(REQ_PLAYBACK_STREAM_INFO_GET, fc_bytes(stream_info(11, "x")));
        expect_json_error(post("/4001", kStart));
        EXPECT_EQ(codes(), std::vector<int>{REQ_PLAYBACK_START});
    }
}

TEST_F(Session, StreamInformationMissingOrEmptyStillLogs)
{
    // A positive status such as 3 also accepts the start; the test above shows -1 refusing it. No
    // rule exists yet for the stream information, so the first post meets silence and the second
    // an empty answer.
    answer(REQ_PLAYBACK_START, words({3}));
    expect_json_error(post("/4001", kStart));
    answer(REQ_PLAYBACK_STREAM_INFO_GET, "");
    expect_json_error(post("/4001", kStart));  // an empty answer no longer gives an empty HTTP answer
    // Two posts give two log records: once the core has accepted the start, the record is written
    // whatever becomes of the stream information.
    EXPECT_EQ(requests(REQ_OP_LOG_ADD).size(), 2u);
    EXPECT_EQ(requests(REQ_PLAYBACK_STREAM_INFO_GET).size(), 2u);
}

TEST_F(Session, StartChecks)
{
    // Channels 64 and -1 lie just outside the range 0 to 63, and a number given as text is not
    // converted. The next four rows each lack one required key, and the last body is empty.
    const char *bodies[] = {
        R"({"channelId": 64, "sid": 1, "startTime": "", "endTime": "", "playTime": ""})",
        R"({"channelId": -1, "sid": 1, "startTime": "", "endTime": "", "playTime": ""})",
        R"({"channelId": "5", "sid": 1, "startTime": "", "endTime": "", "playTime": ""})",
        R"({"channelId": 5, "startTime": "", "endTime": "", "playTime": ""})",
        R"({"channelId": 5, "sid": 1, "endTime": "", "playTime": ""})",
        R"({"channelId": 5, "sid": 1, "startTime": "", "playTime": ""})",
        R"({"channelId": 5, "sid": 1, "startTime": "", "endTime": ""})",
        "",
    };
    for (const char *b : bodies)
        expect_silent(post("/4001", b));
    // Checked once for all the posts: a refused body must be turned away before the first request
    // goes out.
    EXPECT_TRUE(requests().empty());
}

TEST_F(Session, MaskStartTakesSessionAndTimeFromTheCore)
{
    playback_mask_start_result r;
    std::memset(&r, 0, sizeof r);
    // The request body holds no session id, so the 33 in the stream information request can only
    // come from this answer.
    r.sid = 33;
    // Four seconds later than the time asked for, so the expected realPlayTime shows that the
    // core's time is returned and not the one in the request.
    std::strcpy(r.real_play, "2024-03-01 08:00:04");
    answer_as(REQ_PLAYBACK_MASK_START, ANS_PLAYBACK_MASK_START, fc_bytes(r));
    answer(REQ_PLAYBACK_STREAM_INFO_GET, fc_bytes(stream_info(33, "rtsp://x/pb/33")));
    expect_json(post("/4020", mask_body()),
                R"({"sessionId":33,"sourcePath":"rtsp://x/pb/33","port":554,"status":"OK",
                    "realPlayTime":"2024-03-01 08:00:04","external_port":10554,"external_http_port":10080,
                    "ddns_port":20554,"ddns_http_port":20080})");
    EXPECT_EQ(codes(), (std::vector<int>{REQ_PLAYBACK_MASK_START, REQ_PLAYBACK_STREAM_INFO_GET, REQ_OP_LOG_ADD}));
    auto rec = one_request<playback_mask_start_req>(requests(), REQ_PLAYBACK_MASK_START);
    EXPECT_EQ(rec.play_time, 1709280000) << "2024-03-01 08:00:00 in the program's zone (UTC)";
    EXPECT_STREQ(rec.play, "2024-03-01 08:00:00");
    // Both 32-bit limits must pass through unchanged, and each mask must land at the index its key
    // names.
    const int32_t masks[8] = {1, -1, INT32_MAX, INT32_MIN, 0, 5, 6, 7};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(rec.mask[i], masks[i]) << i;
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PLAYBACK_STREAM_INFO_GET), 33);
    // A mask start names no single channel, so the log record holds 0 here, where the start of
    // channel 5 gives 6.
    EXPECT_EQ(one_request<op_log_info>(requests(), REQ_OP_LOG_ADD).chnid, 0);
}

TEST_F(Session, MaskStartFailures)
{
    // Refused, empty, and an answer under 8109, which the module does not take.
    playback_mask_start_result refused;
    std::memset(&refused, 0, sizeof refused);
    // A result other than 0 is a refusal. The remaining fields stay zero.
    refused.result = 1;
    struct {
        const char *name;
        int answer_code;
        std::string reply;
    } cases[] = {{"refused", ANS_PLAYBACK_MASK_START, fc_bytes(refused)},
                 {"empty", ANS_PLAYBACK_MASK_START, ""},
                 {"8109", 8109, fc_bytes(playback_mask_start_result{})}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        answer_as(REQ_PLAYBACK_MASK_START, c.answer_code, c.reply);
        expect_json_error(post("/4020", mask_body()));
        EXPECT_EQ(codes(), std::vector<int>{REQ_PLAYBACK_MASK_START});
    }
}

TEST_F(Session, MaskStartChecks)
{
    // Each body has one defect: a missing mask7, a time one second before 1970, a time one second
    // past the 32-bit limit, a date without a time, no playTime, a mask given as text, and a mask
    // of 2 to the power of 32, which would turn into 0 if it were cut to 32 bits.
    const std::string bodies[] = {
        mask_body("2024-03-01 08:00:00", false),
        mask_body("1969-12-31 23:59:59"),
        mask_body("2038-01-19 03:14:08"),  // beyond a signed 32-bit time
        mask_body("2024-03-01"),
        R"({"mask0":1,"mask1":1,"mask2":1,"mask3":1,"mask4":1,"mask5":1,"mask6":1,"mask7":1})",
        R"({"mask0":1,"mask1":1,"mask2":1,"mask3":1,"mask4":1,"mask5":1,"mask6":1,"mask7":"1","playTime":"2024-03-01 08:00:00"})",
        R"({"mask0":1,"mask1":1,"mask2":1,"mask3":1,"mask4":1,"mask5":1,"mask6":1,"mask7":4294967296,"playTime":"2024-03-01 08:00:00"})",
    };
    for (const std::string &b : bodies)
        expect_silent(post("/4020", b));
    EXPECT_TRUE(requests().empty());
    // The last moment a 32-bit time holds is still taken.
    expect_json_error(post("/4020", mask_body("2038-01-19 03:14:07")));
    EXPECT_EQ(one_request<playback_mask_start_req>(requests(), REQ_PLAYBACK_MASK_START).play_time, INT32_MAX);
}

TEST_F(Session, Transcoding)
{
    // The three words are read as channel, session and state. Setting adds a status to the JSON
    // answer, while the query below returns the three values alone.
    answer(REQ_PLAYBACK_TRANSCODING_SET, words({1, 5, 0}));
    answer(REQ_PLAYBACK_TRANSCODING_GET, words({1, 5, 0}));
    expect_json(post("/4025", R"({"ch": 1, "sid": 5, "trancodingmode": 2, "framesize": 3, "bitrate": 512, "framerate": 15})"),
                R"({"ch":1,"sid":5,"state":0,"status":"OK"})");
    expect_json(post("/4026", R"({"ch": 1, "sid": 5})"), R"({"ch":1,"sid":5,"state":0})");
    auto set = one_request<playback_transcoding_req>(requests(), REQ_PLAYBACK_TRANSCODING_SET);
    EXPECT_EQ(set.ch, 1);
    EXPECT_EQ(set.sid, 5);
    // The mode is read from the key "trancodingmode", spelled as in the body above. As a missing
    // key reads as 0, this check would fail if the handler looked for another spelling.
    EXPECT_EQ(set.mode, 2);
    EXPECT_EQ(set.framesize, 3);
    EXPECT_EQ(set.bitrate, 512);
    EXPECT_EQ(set.framerate, 15);
    auto get = one_request<playback_transcoding_query>(requests(), REQ_PLAYBACK_TRANSCODING_GET);
    EXPECT_EQ(get.ch, 1);
    EXPECT_EQ(get.sid, 5);
}

TEST_F(Session, TranscodingErrors)
{
    // Missing keys read as 0 and the silent core gives the JSON error; an unparsable body
    // or a non-integer gets it at once.
    for (const char *path : {"/4025", "/4026"}) {
        SCOPED_TRACE(path);
        expect_json_error(post(path, "{}"));
        expect_json_error(post(path, ""));
        expect_json_error(post(path, "{"));
        expect_json_error(post(path, R"({"ch": "1"})"));
    }
    // Of the four bodies posted to each path, only "{}" reaches the core, so there is exactly one
    // request per path, with channel 0.
    EXPECT_EQ(one_request<playback_transcoding_req>(requests(), REQ_PLAYBACK_TRANSCODING_SET).ch, 0);
    EXPECT_EQ(requests(REQ_PLAYBACK_TRANSCODING_GET).size(), 1u);
}

} // namespace

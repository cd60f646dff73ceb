// A user's way through the playback pages: search a channel's day, fetch the next page,
// play a section, read the play time, pause, resume, set the speed, step, jump, stop and
// close; then start two channels by masks.

#include <cstring>

#include "tests/playback/playback_e2e.h"

namespace {

using Scenario = PlaybackE2E;

// Drives the playback pages through two sessions, one started for a single channel and one started
// by channel masks. Each test first registers the core's answers by request code, then posts to
// the pages and checks the JSON or text that comes back. Afterwards it reads the recorded requests
// to see what the pages sent. Session ids link the steps: the id that a page is given, or that the
// core returns, must turn up in the later requests.
std::string section(int chn, int sid, const char *start, const char *end)
{
    return fc_bytes(search_item(chn, sid, 0, 1, start, end));
}

TEST_F(Scenario, SearchPlayDriveAndClose)
{
    answer(REQ_RECORD_SEARCH, section(2, 40, "2024-03-01 00:00:00", "2024-03-01 06:00:00"));
    answer(REQ_RECORD_SEARCH_PAGE, section(2, 40, "2024-03-01 07:00:00", "2024-03-01 09:00:00"));
    answer(REQ_PLAYBACK_START, words({0}));
    answer(REQ_PLAYBACK_STREAM_INFO_GET, fc_bytes(stream_info(41, "rtsp://nvr/pb/41")));
    // The value is 32400 seconds, or nine hours, past midnight UTC, and the page must show it as
    // 09:00:00. A process running in another time zone would give a different text.
    answer(REQ_PLAYBACK_TIME_GET, words({1709283600}));  // 09:00 UTC
    answer(REQ_PLAYBACK_JUMP, words({0}));

    expect_json(post("/4000", R"({"channelId": 2, "sid": -1, "streamType": 0,
                                  "time": "2024-03-01 00:00:00", "endTime": "2024-03-01 23:59:59"})"),
                R"({"status":"OK","camId":2,"sectionNum":1,"sid":40,"section":[{"startTime":"2024-03-01 00:00:00",
                    "endTime":"2024-03-01 06:00:00","recordType":1,"lock":0}]})");
    expect_json(post("/4023", R"({"sid": 40, "page": 1})"),
                R"({"status":"OK","camId":2,"sectionNum":1,"sid":40,"section":[{"startTime":"2024-03-01 07:00:00",
                    "endTime":"2024-03-01 09:00:00","recordType":1,"lock":0}]})");
    // The start answer is a single word and carries no time, so the realPlayTime expected here can
    // only match a time from the request. The ports and the source path come from the stream info
    // record.
    expect_json(post("/4001", R"({"channelId": 2, "sid": 41, "startTime": "2024-03-01 07:00:00",
                                  "endTime": "2024-03-01 09:00:00", "playTime": "2024-03-01 07:00:00"})"),
                R"({"sessionId":41,"sourcePath":"rtsp://nvr/pb/41","port":554,"status":"OK",
                    "realPlayTime":"2024-03-01 07:00:00","external_port":10554,"external_http_port":10080,
                    "ddns_port":20554,"ddns_http_port":20080})");
    expect_json(get("/4002", "41"), R"({"status":"OK","curPlayTime":"2024-03-01 09:00:00"})");
    expect_text(post("/4004", R"({"num": 1, "sid": [41]})"), "OK");
    expect_text(post("/4005", R"({"sid": 41, "direction": 0})"), "OK");
    expect_text(post("/4022", R"({"num": 1, "sid": [41], "speed": 2})"), "OK");
    expect_text(post("/4006", R"({"num": 1, "sid": [41]})"), "OK");
    expect_json(post("/4009", R"({"num": 1, "sid": [41], "chnid": [2], "jumpTime": "2024-03-01 08:00:00"})"),
                R"({"status":"OK"})");
    expect_text(post("/4003", R"({"close": 1, "num": 1, "sid": [41]})"), "OK");

    // Ten posts give fourteen requests. The start page sends the start, the stream info query and
    // a log entry, and the last page, with "close" set to 1, sends the stream stop, the stop and
    // the close in that order.
    EXPECT_EQ(codes(), (std::vector<int>{REQ_RECORD_SEARCH, REQ_RECORD_SEARCH_PAGE, REQ_PLAYBACK_START,
                                         REQ_PLAYBACK_STREAM_INFO_GET, REQ_OP_LOG_ADD, REQ_PLAYBACK_TIME_GET,
                                         REQ_PLAYBACK_PAUSE, REQ_PLAYBACK_RESUME, REQ_PLAYBACK_SPEED_SET,
                                         REQ_PLAYBACK_STEP_FORWARD, REQ_PLAYBACK_JUMP, REQ_PLAYBACK_STREAM_STOP,
                                         REQ_PLAYBACK_STOP, REQ_PLAYBACK_CLOSE}));
    // These four requests share one record layout, a list of session ids with a count, so a single
    // id must arrive in the first slot with a count of 1.
    for (int code : {REQ_PLAYBACK_PAUSE, REQ_PLAYBACK_STEP_FORWARD, REQ_PLAYBACK_STOP, REQ_PLAYBACK_CLOSE}) {
        auto list = one_request<playback_sid_list>(requests(), code);
        EXPECT_EQ(list.sid[0], 41) << code;
        EXPECT_EQ(list.count, 1) << code;
    }
    // The page asked for speed 2, and the request must carry 1 in its flag.
    EXPECT_EQ(one_request<playback_speed_req>(requests(), REQ_PLAYBACK_SPEED_SET).flag, 1);
}

TEST_F(Scenario, TwoChannelsByMasks)
{
    playback_mask_start_result r;
    std::memset(&r, 0, sizeof r);
    r.sid = 50;
    std::strcpy(r.real_play, "2024-03-01 07:59:58");
    // The answer code is named explicitly here, in place of the default of request code plus 5000.
    answer_as(REQ_PLAYBACK_MASK_START, ANS_PLAYBACK_MASK_START, fc_bytes(r));
    answer(REQ_PLAYBACK_STREAM_INFO_GET, fc_bytes(stream_info(50, "rtsp://nvr/pb/50")));
    // Mask 6 is binary 110, so two channels are chosen. The core's record says 07:59:58 while the
    // page asked for 08:00:00, and the answer must report the core's time.
    expect_json(post("/4020", R"({"mask0": 6, "mask1": 0, "mask2": 0, "mask3": 0, "mask4": 0, "mask5": 0,
                                  "mask6": 0, "mask7": 0, "playTime": "2024-03-01 08:00:00"})"),
                R"({"sessionId":50,"sourcePath":"rtsp://nvr/pb/50","port":554,"status":"OK",
                    "realPlayTime":"2024-03-01 07:59:58","external_port":10554,"external_http_port":10080,
                    "ddns_port":20554,"ddns_http_port":20080})");
    auto rec = one_request<playback_mask_start_req>(requests(), REQ_PLAYBACK_MASK_START);
    EXPECT_EQ(rec.mask[0], 6);
    // The stream info query must use id 50 from the mask start's result, since the page's request
    // names no session.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PLAYBACK_STREAM_INFO_GET), 50);
}

} // namespace

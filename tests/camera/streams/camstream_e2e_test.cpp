// Camera streams, the recording calendar and camera readdressing end to end: answers,
// request records at their offsets, refusals and missing answers.

#include <cstring>

#include "tests/camera/params/camparam_e2e.h"
#include "webcgi/camera/streams/stream_handlers.h"

namespace {

using CamStream = CamParam;

// Builds the 64-digit channel text these requests and answers use, with the digit at position n
// standing for channel n. The numbers have to lie between 0 and 63.
std::string mask_text(std::initializer_list<int> ones)
{
    std::string t(64, '0');
    for (int n : ones)
        t[n] = '1';
    return t;
}

// A sample answer for channel 4. The main stream's current size equals its second listed
// resolution, so its index is 1, while the sub stream's equals none, which exercises the fallback.
// Slots that are not filled stay at zero.
ipc_stream_info stream_answer()
{
    ipc_stream_info a{};
    a.chn = 4;
    a.main.res[0] = {1920, 1080};
    a.main.res[1] = {1280, 720};
    a.main.curWidth = 1280;
    a.main.curHeight = 720;
    a.main.framerate = 25;
    a.main.videoType = 1;
    a.sub.res[0] = {640, 480};
    a.sub.curWidth = 352; // matches none
    a.sub.curHeight = 288;
    a.sub.videoType = 2;
    a.mainGop = 50;
    return a;
}

TEST_F(CamStream, StreamReadListsResolutionsAndPicksCurrent)
{
    answer(REQ_CAMERA_STREAM_GET, bytes_of(stream_answer()));
    CgiAnswer got = post("/2009", R"({"chnid": 4})");
    EXPECT_EQ(int_at(requests(REQ_CAMERA_STREAM_GET).at(0), 0), 4);
    json_object *o = json_tokener_parse(got.body.c_str());
    ASSERT_NE(o, nullptr) << got.body;
    json_object *main = qv_json_get(o, "main");
    json_object *res = qv_json_get(main, "res");
    // Only the two filled slots are listed; the zero ones are left out.
    ASSERT_EQ(qv_json_array_len(res), 2u);
    EXPECT_STREQ(qv_json_get_string(qv_json_array_get(res, 1), "name"), "1280*720");
    EXPECT_EQ(json_object_get_int(qv_json_get(main, "curRes")), 1);
    EXPECT_EQ(json_object_get_int(qv_json_get(main, "framerate")), 25);
    json_object *sub = qv_json_get(o, "sub");
    EXPECT_EQ(json_object_get_int(qv_json_get(sub, "curRes")), 0) << "no listed resolution matches";
    EXPECT_EQ(json_object_get_int(qv_json_get(o, "mainVideoType")), 1);
    EXPECT_EQ(json_object_get_int(qv_json_get(o, "subVideoType")), 2);
    EXPECT_EQ(json_object_get_int(qv_json_get(o, "mainGop")), 50);
    EXPECT_EQ(json_object_get_int(qv_json_get(o, "id")), 4);
    json_object_put(o);

    ipc_stream_info failed{};
    // A nonzero state replaces the whole answer: the state code is sent alone, without streams or
    // channel.
    failed.stateCode = 3;
    answer(REQ_CAMERA_STREAM_GET, bytes_of(failed));
    expect_json(post("/2009", R"({"chnid": 4})"), R"({"stateCode": 3})");

    // Refused channels, a short answer and no answer: the JSON error answer.
    for (const char *body : {R"({"chnid": 64})", R"({"chnid": -1})", "{}", "x"})
        expect_json_error(post("/2009", body));
    // The first post gets an answer that is too short and uses it up; the second finds none.
    answer(REQ_CAMERA_STREAM_GET, std::string(100, '\0'));
    expect_json_error(post("/2009", R"({"chnid": 1})"));
    expect_json_error(post("/2009", R"({"chnid": 1})"));
}

// json-c's integer getter converts instead of refusing: true becomes 1, 1.5 becomes 1 and "3abc"
// becomes 3. The channel's JSON type therefore has to be checked before its value is read.
TEST_F(CamStream, StreamQueryTakesOnlyAnIntegerChannel)
{
    // With a good answer in place, an error can only come from the channel check, and the empty
    // request list confirms that nothing was sent.
    rule(fc_answer(REQ_CAMERA_STREAM_GET, bytes_of(stream_answer())));
    // Each of these once read as channel 0, 1 or 3.
    for (const char *body : {R"({"chnid": "x"})", R"({"chnid": []})", R"({"chnid": {}})", R"({"chnid": null})",
                             R"({"chnid": true})", R"({"chnid": 1.5})", R"({"chnid": "1"})", R"({"chnid": "3abc"})"})
        expect_json_error(post("/2009", body));
    EXPECT_TRUE(requests().empty());
}

// The accepted request that the refusal cases below edit by exact text. If a piece they look for
// is reworded here, find returns npos and replace throws. Note the capital S in
// "SubBitrateControl"; the batch request spells that key with a small one.
const char *kStreamSet = R"({"id": 5, "mainFramerate": 25, "mainBitrate": 4096, "mainResWidth": 1920,
  "mainResHeight": 1080, "subEnable": 1, "audioEnable": 0, "videoTypeEnable": 1, "fisheyeType": 3,
  "mainVideoType": 2, "subBitrate": 512, "SubBitrateControl": 1, "recordtype": 7})";

TEST_F(CamStream, StreamSetSendsOneChannelAndKeepsUnsetWords)
{
    // The answer's mask has bits 0 and 63 set and has nothing to do with the channel sent, which
    // is 5. Bit 0 becomes the first digit and bit 63 the last.
    answer(REQ_CAMERA_STREAM_SET, bytes_of(uint64_t{1} | uint64_t{1} << 63));
    expect_json(post("/2010", kStreamSet), std::string(R"({"res": ")") + mask_text({0, 63}) + "\"}");
    auto reqs = requests(REQ_CAMERA_STREAM_SET);
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_EQ(reqs[0].payload.size(), 204u);
    // The channel text takes 64 digits and a NUL, 65 bytes, so the first number after it is
    // aligned to byte 68.
    EXPECT_EQ(text_at(reqs[0], 0, 65), mask_text({5}));
    // Numbers this request does not supply go out as -1, so they stay distinct from a real 0.
    for (size_t off : {68, 72, 76, 188, 192, 196, 200})
        EXPECT_EQ(int_at(reqs[0], off), -1) << off;
    EXPECT_EQ(int_at(reqs[0], 80), 1);
    EXPECT_EQ(int_at(reqs[0], 88), 3);
    EXPECT_EQ(int_at(reqs[0], 96), 2);
    EXPECT_EQ(int_at(reqs[0], 100), 1920);
    EXPECT_EQ(int_at(reqs[0], 132), 7);
    EXPECT_EQ(int_at(reqs[0], 168), 512);
    EXPECT_EQ(int_at(reqs[0], 176), 1);
    // A change some camera took is logged: sub type 212, parameter type 903, channel 5 + 1.
    auto logs = requests(3485);
    ASSERT_EQ(logs.size(), 1u);

    // An empty mask is answered but not logged.
    answer(REQ_CAMERA_STREAM_SET, bytes_of(uint64_t{0}));
    expect_json(post("/2010", kStreamSet), std::string(R"({"res": ")") + mask_text({}) + "\"}");
    // Still the one entry from the first change.
    EXPECT_EQ(requests(3485).size(), 1u);

    // The check: each refusal is silent and nothing is sent.
    std::string ok = kStreamSet;
    // One rule is broken at a time: a channel past 63, a negative bit rate, a switch that is
    // neither 0 nor 1, a missing key and a number given as text.
    for (auto [from, to] : std::initializer_list<std::pair<const char *, const char *>>{
             {"\"id\": 5", "\"id\": 64"},
             {"\"mainBitrate\": 4096", "\"mainBitrate\": -1"},
             {"\"audioEnable\": 0", "\"audioEnable\": 2"},
             {"\"subEnable\": 1,", ""},
             {"\"recordtype\": 7", "\"recordtype\": \"7\""}}) {
        // Starts from a fresh copy each time, so no earlier edit hides the one being tested.
        std::string body = ok;
        body.replace(body.find(from), std::strlen(from), to);
        expect_silent(post("/2010", body));
    }
    expect_silent(post("/2010", "nope"));
    // The two are the accepted changes above; none of the refused bodies added to them.
    EXPECT_EQ(requests(REQ_CAMERA_STREAM_SET).size(), 2u);
    // No answer: the text error.
    expect_text(post("/2010", kStreamSet), "CGI ERROR");
}

TEST_F(CamStream, StreamBatchMarksChannelsFromChans)
{
    answer(REQ_CAMERA_STREAM_SET, bytes_of(uint64_t{6}));
    // "chans" holds one flag per position, not channel numbers: [0, 1, 1] marks channels 1 and 2.
    // The mask 6 in the answer happens to name the same two.
    expect_json(post("/2030", R"({"chans": [0, 1, 1], "transmitProtocol": 2, "syncTime": 1,
      "mainBitrateControl": 1, "subBitrateControl": 0, "subEnable": 1})"),
                std::string(R"({"res": ")") + mask_text({1, 2}) + "\"}");
    auto r = requests(REQ_CAMERA_STREAM_SET).at(0);
    EXPECT_EQ(text_at(r, 0, 65), mask_text({1, 2}));
    EXPECT_EQ(int_at(r, 68), 2);
    EXPECT_EQ(int_at(r, 72), 1);
    // Not given in the request, so it keeps -1, while the value at 80 is 1 without any key asking
    // for it.
    EXPECT_EQ(int_at(r, 76), -1);
    EXPECT_EQ(int_at(r, 80), 1) << "video-type switch";
    EXPECT_EQ(int_at(r, 120), 1);
    EXPECT_EQ(int_at(r, 132), -1);
    EXPECT_EQ(requests(3485).size(), 0u) << "the batch stays unlogged";

    // Missing "chans" sends an empty mask; no answer is the JSON error.
    expect_json_error(post("/2030", R"({"chans": 5})"));
    EXPECT_EQ(text_at(requests(REQ_CAMERA_STREAM_SET).at(1), 0, 65), mask_text({}));
    expect_silent(post("/2030", "{"));
}

TEST_F(CamStream, CalendarReadsTimeAndDays)
{
    record_calendar_days days{};
    days.day[0] = 1;
    // Any nonzero day is listed as 1, so this 9 must not appear in the output.
    days.day[30] = 9;
    answer(REQ_RECORD_CALENDAR_GET, bytes_of(days));
    std::string want = "[1";
    // One marked day, 29 empty ones and a last marked day make 31 entries. The list keeps that
    // length even for February, the month asked for.
    for (int d = 1; d < 30; d++)
        want += ", 0";
    want += ", 1]";
    expect_json(post("/2013", R"({"time": "2024-02-10 08:00:00", "chnid": 3, "streamType": 1})"), want);
    auto r = one_request<record_calendar_req>(requests(), REQ_RECORD_CALENDAR_GET);
    EXPECT_EQ(r.stream, 1);
    EXPECT_EQ(r.year, 2024);
    EXPECT_EQ(r.month, 2);
    EXPECT_EQ(std::string(r.chn_text), mask_text({3}));

    struct {
        const char *time;
        int year, month;
    } times[] = {{"2023-12-31 23:59:59", 2023, 12}, {"garbage", 1900, 1}, {"", 1900, 1}};
    // A time that cannot be read is not refused; it gives the year 1900 and month 1, as a zeroed
    // struct tm does once its usual offsets are added. No answer is queued, since only the request
    // matters here.
    for (auto &t : times) {
        post("/2013", std::string(R"({"chnid": 0, "streamType": 0, "time": ")") + t.time + "\"}");
        auto reqs = requests(REQ_RECORD_CALENDAR_GET);
        record_calendar_req got{};
        ASSERT_TRUE(payload_as(reqs.back(), &got));
        EXPECT_EQ(got.year, t.year) << t.time;
        EXPECT_EQ(got.month, t.month) << t.time;
        EXPECT_EQ(got.stream, 0);
    }
    size_t sent = requests(REQ_RECORD_CALENDAR_GET).size();
    expect_silent(post("/2013", R"({"time": "2024-01-01 00:00:00", "chnid": 64, "streamType": 0})"));
    // A missing time is refused, unlike the empty one above.
    expect_silent(post("/2013", R"({"chnid": 1, "streamType": 0})"));
    EXPECT_EQ(requests(REQ_RECORD_CALENDAR_GET).size(), sent);
}

// Port and protocol sit at the highest values accepted, so the edits below only need to go one
// higher to be refused.
const char *kNetwork = R"({"macAddr": "00:11:22:33:44:55", "oldIpcAddr": "10.0.0.2", "newIpcAddr": "10.0.0.3",
  "netmask": "255.255.255.0", "gateway": "10.0.0.1", "primaryDNS": "8.8.8.8", "port": 65535,
  "username": "admin", "password": "secret", "protocol": 7})";

TEST_F(CamStream, NetworkChangeChecksSendsAndNamesTheStatus)
{
    // The statuses 0 to 4 have names of their own; others, negative ones included, fall back to
    // ERROR.
    struct {
        int32_t status;
        const char *text;
    } cases[] = {{0, "OK"}, {1, "NETWORK_ERR"}, {2, "INVALID_USER"}, {3, "UNKNOWN_ERR"},
                 {4, "PROTO_NOT_SUPPORT"}, {7, "ERROR"}, {-1, "ERROR"}};
    for (auto &c : cases) {
        answer(REQ_CAMERA_NETWORK_SET, bytes_of(c.status));
        expect_json(post("/2011", kNetwork), std::string(R"({"resultString": ")") + c.text + "\"}");
    }
    auto r = requests(REQ_CAMERA_NETWORK_SET).at(0);
    ASSERT_EQ(r.payload.size(), 388u);
    EXPECT_EQ(text_at(r, 0, 48), "00:11:22:33:44:55");
    EXPECT_EQ(text_at(r, 80, 32), "10.0.0.3");
    EXPECT_EQ(int_at(r, 208), 65535);
    EXPECT_EQ(text_at(r, 276, 33), "secret");
    EXPECT_EQ(int_at(r, 312), 7);
    // Optional texts the request leaves out are sent as zeros, not refused; netmask, in contrast,
    // is required.
    EXPECT_EQ(text_at(r, 380, 6), "") << "absent netif";
    EXPECT_EQ(std::string(r.payload.data() + 316, 64), std::string(64, '\0'));

    size_t sent = requests(REQ_CAMERA_NETWORK_SET).size();
    std::string ok = kNetwork;
    // Covers both ends of the port range, a protocol one past the limit and a missing required
    // text.
    for (auto [from, to] : std::initializer_list<std::pair<const char *, const char *>>{
             {"65535", "65536"}, {"65535", "-1"}, {"\"protocol\": 7", "\"protocol\": 8"},
             {"\"netmask\": \"255.255.255.0\",", ""}}) {
        std::string body = ok;
        body.replace(body.find(from), std::strlen(from), to);
        expect_silent(post("/2011", body));
    }
    EXPECT_EQ(requests(REQ_CAMERA_NETWORK_SET).size(), sent);
    // The answers queued above are used up, so this valid change gets none.
    expect_json_error(post("/2011", kNetwork));
}

TEST_F(CamStream, NetworkBatchSendsTheSmallerCountAndResultsAreClamped)
{
    // The count says 3 but two entries exist, so two requests go out, one per camera. Fields an
    // entry lacks are accepted here, unlike in the single change, and OK is answered although no
    // answer was queued.
    expect_text(post("/2032", R"({"cnt": 3, "oIPCAddr": [{"macAddr": "a", "channelId": 4, "modifynum": 2},
                                  {"newIpcAddr": "10.1.1.1", "port": 80}]})"),
                "OK");
    auto reqs = requests(REQ_CAMERA_NETWORK_BATCH_SET);
    ASSERT_EQ(reqs.size(), 2u);
    // The single change's 388 bytes followed by two more numbers, the channel at 388 and modifynum
    // at 392.
    ASSERT_EQ(reqs[0].payload.size(), 396u);
    EXPECT_EQ(text_at(reqs[0], 0, 48), "a");
    EXPECT_EQ(int_at(reqs[0], 388), 4);
    EXPECT_EQ(int_at(reqs[0], 392), 2);
    EXPECT_EQ(text_at(reqs[1], 80, 32), "10.1.1.1");
    // A count without a list still answers OK but sends nothing, so the total below stays at 2.
    expect_text(post("/2032", R"({"cnt": 1})"), "OK");
    expect_silent(post("/2032", "["));
    EXPECT_EQ(requests(REQ_CAMERA_NETWORK_BATCH_SET).size(), 2u);

    ipc_network_batch_result res{};
    // Fills every slot, so an entry listed beyond the count would show up with a real name.
    for (int i = 0; i < CAM_BATCH_RESULTS; i++) {
        std::snprintf(res.entry[i].mac, sizeof res.entry[i].mac, "m%d", i);
        res.entry[i].result = i;
    }
    // The count comes from the answer and is limited to the 64 entries of the record: 70 lists 64,
    // and -5 lists none.
    struct {
        int32_t count;
        size_t listed;
    } counts[] = {{70, 64}, {0, 0}, {2, 2}, {-5, 0}};
    for (auto &c : counts) {
        res.count = c.count;
        answer(REQ_CAMERA_NETWORK_BATCH_RESULT_GET, bytes_of(res));
        CgiAnswer got = post("/2033", "");
        json_object *o = json_tokener_parse(got.body.c_str());
        ASSERT_NE(o, nullptr) << got.body;
        json_object *list = qv_json_get(o, "IPC");
        EXPECT_EQ(qv_json_array_len(list), c.listed) << c.count;
        if (c.listed == 2)
            expect_json(got, R"({"IPC": [{"mac": "m0", "result": 0}, {"mac": "m1", "result": 1}]})");
        json_object_put(o);
    }
    // Zero bytes would mean a count of 0 and an empty list, so the error must come from the
    // answer's length.
    answer(REQ_CAMERA_NETWORK_BATCH_RESULT_GET, std::string(3000, '\0'));
    expect_json_error(post("/2033", ""));
}

} // namespace

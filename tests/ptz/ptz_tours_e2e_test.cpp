// Presets, tours, patterns and the PTZ information query, end to end, with the stored tours.

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_ptz.h"
#include "tests/ptz/ptz_e2e.h"
#include "webcgi/frontend/json.h"

namespace {

using Tours = PtzE2E;

const char *kDb = qvpath::kDatabase;

// Like the port keys, a fragment without braces. Tests append the action and name, or repeat a key
// to override the value given here.
const std::string kPreset = R"("channelId": 2, "presetId": 7, "panSpeed": 1, "tiltSpeed": 2, "zoomSpeed": 3,
    "focusSpeed": 4, "streamId": 1)";

ptz_tour_info stored_tours(int chn)
{
    ptz_tour_info info;
    // Tests compare the whole structure with memcmp, so any byte the reader does not fill stays
    // 0x55 and fails them.
    std::memset(&info, 0x55, sizeof info);
    EXPECT_EQ(read_ptz_tour(kDb, &info, chn), 0);
    return info;
}

std::string path_json(std::initializer_list<ptz_tour_point> points)
{
    std::string s = "[";
    for (const ptz_tour_point &p : points) {
        // A length above 1 means a point already follows the opening bracket, so a comma is due.
        if (s.size() > 1)
            s += ", ";
        // Points are written in braces as preset, time, speed, but the JSON lists speed before
        // time. {5, 6, 7} therefore becomes preset 5, speed 7, time 6.
        s += "{\"preset\": " + std::to_string(p.preset) + ", \"speed\": " + std::to_string(p.speed) +
             ", \"time\": " + std::to_string(p.time) + "}";
    }
    return s + "]";
}

TEST_F(Tours, PresetOfAnOrdinaryChannel)
{
    std::string name(40, 'n');
    expect_text(post("/5001", "{" + kPreset + R"(, "action": 22, "fisheyeType": 0, "name": ")" + name + "\"}"), "OK");
    // The name sent with action 23 is dropped, and the second record must arrive with an empty
    // one.
    expect_text(post("/5001", "{" + kPreset + R"(, "action": 23, "name": "ignored"})"), "OK");
    auto reqs = requests();
    EXPECT_EQ(codes_of(reqs), (std::vector<int>{REQ_PTZ_PRESET_OP, REQ_OP_LOG_ADD, REQ_PTZ_PRESET_OP, REQ_OP_LOG_ADD}));
    auto acts = records_of<ptz_action>(reqs, REQ_PTZ_PRESET_OP);
    ASSERT_EQ(acts.size(), 2u);
    // The expected record holds channel 2, action 22, preset 7, the four speeds, fisheyeType 0 and
    // streamId 1.
    ptz_action want = make_action(2, 22, 7, {1, 2, 3, 4}, 0, 1);
    std::memset(want.name, 'n', 30);  // cut to 30
    // The comparison covers the whole record, so the bytes after the 30 kept characters must be
    // zero as well.
    EXPECT_EQ(std::memcmp(&acts[0], &want, sizeof want), 0) << acts[0].name;
    EXPECT_STREQ(acts[1].name, "") << "only action 22 carries a name";
    EXPECT_EQ(acts[1].action, 23);
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{904, 3}, {904, 3}}));
}

TEST_F(Tours, FisheyePresetNameGoesToTheCamera)
{
    // The first camera reply is success and the second a refusal with code 4. The third request
    // finds no reply at all, so the three posts below take three different ways out.
    answer_nth(REQ_CAMERA_PARAM_SET, 1, fc_bytes(int32_t{0}));
    answer_nth(REQ_CAMERA_PARAM_SET, 2, fc_bytes(int32_t{4}));
    std::string body = "{" + kPreset + R"(, "action": 22, "fisheyeType": 1, "name": ")";
    expect_text(post("/5001", body + "Gate 1\"}"), "OK");
    // A refusal of the camera reads as one: naming the preset is all this does there.
    expect_text(post("/5001", body + std::string(40, 'x') + "\"}"), "ERROR");
    expect_text_error(post("/5001", body + "late\"}"));
    auto reqs = requests();
    // Nine is three posts with three requests each: preset record, camera parameter, log entry.
    // The log entry is written even when the camera refuses or does not answer.
    EXPECT_EQ(codes_of(reqs).size(), 9u);
    EXPECT_EQ(reqs[0].code, REQ_PTZ_PRESET_OP);
    EXPECT_EQ(reqs[1].code, REQ_CAMERA_PARAM_SET);
    auto params = records_of<ipc_common_param>(reqs, REQ_CAMERA_PARAM_SET);
    ASSERT_EQ(params.size(), 3u);
    expect_camera_param(params[0], 2, "ipncptz=setfishpreset", "1:7:Gate 1");
    // The camera value keeps 31 characters of the name, one more than the 30 of the preset record
    // in the test before.
    expect_camera_param(params[1], 2, "ipncptz=setfishpreset", ("1:7:" + std::string(31, 'x')).c_str());
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{904, 3}, {904, 3}, {904, 3}}));
}

TEST_F(Tours, PresetRefusals)
{
    // With fisheyeType 1 the name becomes part of a camera value such as 1:7:Gate 1, where colons
    // separate the fields. A name with a colon in it would therefore split differently.
    std::string fisheye = "{" + kPreset + R"(, "action": 22, "fisheyeType": 1, "name": ")";
    // The first bodies break the numbers: presets 301 and -1, a missing focusSpeed, a negative
    // speed, a channel past the default limit and a quoted fisheyeType. The rest hold characters a
    // camera value may not carry. The escaped line break reaches the parser as backslash n and
    // becomes a real newline there.
    const std::string bodies[] = {
        "{" + kPreset + R"(, "action": 1, "presetId": 301})",
        "{" + kPreset + R"(, "action": 1, "presetId": -1})",
        R"({"channelId": 2, "presetId": 7, "action": 1, "panSpeed": 1, "tiltSpeed": 2, "zoomSpeed": 3})",
        "{" + kPreset + R"(, "action": 1, "zoomSpeed": -3})",
        "{" + kPreset + R"(, "action": 1, "channelId": 32})",  // the default of 32 channels
        "{" + kPreset + R"(, "action": 1, "fisheyeType": "1"})",
        fisheye + "a:b\"}",
        fisheye + "a&b=c\"}",
        fisheye + "50%\"}",
        fisheye + "x?y#z\"}",
        fisheye + "line\\nbreak\"}",
    };
    for (const std::string &b : bodies) {
        SCOPED_TRACE(b);
        expect_silent(post("/5001", b));
    }
    // A bad fisheye name is refused before the preset record goes out, so no half of the operation
    // is carried out.
    EXPECT_TRUE(requests().empty());
    // The edge of the range, and any name where it reaches no camera value.
    expect_text(post("/5001", "{" + kPreset + R"(, "action": 1, "presetId": 300})"), "OK");
    expect_text(post("/5001", "{" + kPreset + R"(, "action": 22, "name": "a:b&c"})"), "OK");
    // Index 0 is the post with preset 300; index 1 holds the name with its special characters
    // intact.
    EXPECT_STREQ(records_of<ptz_action>(requests(), REQ_PTZ_PRESET_OP).at(1).name, "a:b&c");
}

TEST_F(Tours, TourSetMergesIntoTheStoredTour)
{
    ptz_tour_info seed;
    std::memset(&seed, 0, sizeof seed);
    // Five points go into tour 2, {10, 20, 30} up to {14, 24, 34}, so a three-point update leaves
    // two that must survive.
    for (int i = 0; i < 5; i++)
        seed.tour[1][i] = {10 + i, 20 + i, 30 + i};
    // A mark in tour 1 shows whether writing one tour disturbs another.
    seed.tour[0][0] = {99, 98, 97};
    ASSERT_EQ(write_ptz_tour(kDb, &seed, 6), 0);

    // The path has four points but rowsize is 3, so {70, 80, 90} must appear neither in the
    // database nor in the request.
    expect_text(post("/6055", R"({"chn": 6, "tourid": 2, "rowsize": 3, "path": )" +
                                  path_json({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {70, 80, 90}}) + "}"),
                "OK");
    ptz_tour_info want = seed;
    want.tour[1][0] = {1, 2, 3};
    want.tour[1][1] = {4, 5, 6};
    want.tour[1][2] = {7, 8, 9};
    ptz_tour_info got = stored_tours(6);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0) << "points 3 and 4 kept, other tours untouched";

    auto reqs = requests();
    auto path = one_request<ptz_tour_path>(reqs, REQ_PTZ_TOUR_SET);
    ptz_tour_path want_path;
    std::memset(&want_path, 0, sizeof want_path);
    // The camera gets only the three points of this request, not the merged five. The record keeps
    // the tour number counted from one, while the database index is one less.
    want_path.channel = 6;
    want_path.tour = 2;
    want_path.count = 3;
    want_path.point[0] = {1, 2, 3};
    want_path.point[1] = {4, 5, 6};
    want_path.point[2] = {7, 8, 9};
    EXPECT_EQ(std::memcmp(&path, &want_path, sizeof path), 0);
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{904, 7}}));
}

TEST_F(Tours, TourSetTakesNoMorePointsThanThePathHolds)
{
    // The largest rowsize, 48, comes with only two points. The count sent must be 2, the smaller
    // of rowsize and path length.
    expect_text(post("/6055", R"({"chn": 0, "tourid": 8, "rowsize": 48, "path": )" +
                                  path_json({{5, 6, 7}, {8, 9, 10}}) + "}"),
                "OK");
    // A missing path counts as an empty one: the post succeeds and a path with count 0 is sent.
    expect_text(post("/6055", R"({"chn": 1, "tourid": 1, "rowsize": 4})"), "OK");
    auto paths = records_of<ptz_tour_path>(requests(), REQ_PTZ_TOUR_SET);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].count, 2);
    EXPECT_EQ(paths[0].point[1].time, 9);
    // The points behind the count are zero, in the record here and in the stored tour below.
    EXPECT_EQ(paths[0].point[2].preset, 0);
    EXPECT_EQ(paths[1].count, 0);
    ptz_tour_info got = stored_tours(0);
    EXPECT_EQ(got.tour[7][0].preset, 5);
    EXPECT_EQ(got.tour[7][1].speed, 10);
    EXPECT_EQ(got.tour[7][2].preset, 0);
}

TEST_F(Tours, FisheyeTourIsSentArrayMajorAndNotStored)
{
    expect_text(post("/6056", R"({"chn": 4, "tourid": 3, "streamId": 2, "rowsize": 2, "path": )" +
                                  path_json({{11, 12, 13}, {21, 22, 23}}) + "}"),
                "OK");
    auto reqs = requests();
    auto set = one_request<fisheye_tour_set>(reqs, REQ_PTZ_FISHEYE_TOUR_SET);
    fisheye_tour_set want;
    std::memset(&want, 0, sizeof want);
    want.channel = 4;
    want.streamId = 2;
    // Tour 3 is sent as index 2 here, whereas the ordinary tour record carries the number as
    // given.
    want.tour = 2;
    // A fisheye tour keeps presets, times and speeds in three separate arrays. The point {11, 12,
    // 13} is therefore spread over index 0 of each.
    want.tours[2].preset[0] = 11;
    want.tours[2].time[0] = 12;
    want.tours[2].speed[0] = 13;
    want.tours[2].preset[1] = 21;
    want.tours[2].time[1] = 22;
    want.tours[2].speed[1] = 23;
    EXPECT_EQ(std::memcmp(&set, &want, sizeof want), 0);
    // The ordinary tours of channel 4 must still read as all zeros, since a fisheye tour goes only
    // to the camera.
    ptz_tour_info none;
    std::memset(&none, 0, sizeof none);
    ptz_tour_info got = stored_tours(4);
    EXPECT_EQ(std::memcmp(&got, &none, sizeof none), 0);
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{904, 5}}));
}

TEST_F(Tours, TourRefusalsStoreAndSendNothing)
{
    ptz_tour_info seed;
    std::memset(&seed, 0, sizeof seed);
    // One recognisable point on channel 2, which the refused bodies aim at wherever their channel
    // is valid. Any write that slips through changes it.
    seed.tour[0][0] = {1, 1, 1};
    ASSERT_EQ(write_ptz_tour(kDb, &seed, 2), 0);
    const std::string two = path_json({{5, 5, 5}, {6, 6, 6}});
    // Each row pairs an endpoint with a body it must refuse. Tours 0 and 9 lie on both sides of 1
    // to 8, rowsize 49 is one past the 48 points a tour holds, and channels -1 and 64 are just
    // outside the range. Run, stop and pattern requests check the channel too.
    const struct {
        const char *path;
        std::string body;
    } cases[] = {
        {"/6055", R"({"chn": 2, "tourid": 0, "rowsize": 2, "path": )" + two + "}"},
        {"/6055", R"({"chn": 2, "tourid": 9, "rowsize": 2, "path": )" + two + "}"},
        {"/6055", R"({"chn": 2, "tourid": 1, "rowsize": 49, "path": )" + two + "}"},
        {"/6055", R"({"chn": 2, "tourid": 1, "rowsize": -1, "path": )" + two + "}"},
        {"/6055", R"({"chn": 64, "tourid": 1, "rowsize": 2, "path": )" + two + "}"},
        {"/6055", R"({"chn": 2, "tourid": 1, "rowsize": 2, "path": [{"preset": "5"}]})"},
        {"/6056", R"({"chn": 2, "tourid": 0, "rowsize": 2, "path": )" + two + "}"},
        {"/6056", R"({"chn": 2, "tourid": 1, "rowsize": 100, "path": )" + two + "}"},
        {"/6056", R"({"chn": -1, "tourid": 1, "rowsize": 1, "path": )" + two + "}"},
        {"/6057", R"({"chn": 2, "tourid": 9})"},
        {"/6057", R"({"chn": 2, "tourid": 0})"},
        {"/6057", R"({"chn": 64, "tourid": 1})"},
        {"/5002", R"({"chn": 64, "tourid": 1})"},
        {"/5003", R"({"chn": -1, "tourid": 1})"},
        {"/5004", R"({"chn": 64, "action": 1})"},
        {"/5004", R"({"chn": 1, "action": "go"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        expect_silent(post(c.path, c.body));
    }
    EXPECT_TRUE(requests().empty());
    ptz_tour_info got = stored_tours(2);
    EXPECT_EQ(std::memcmp(&got, &seed, sizeof seed), 0);
}

TEST_F(Tours, ClearZeroesPresetsAndKeepsTimesAndSpeeds)
{
    ptz_tour_info seed;
    std::memset(&seed, 0, sizeof seed);
    for (int i = 0; i < PTZ_TOUR_POINTS; i++) {
        // Every preset is non-zero, from 1 upwards, so each single point shows whether it was
        // cleared. Times start at 100 and speeds at 200.
        seed.tour[4][i] = {i + 1, 100 + i, 200 + i};
        // The neighbouring tour is filled as well, to show that the clear stops at the end of tour
        // 5.
        seed.tour[5][i] = {i + 1, 1, 1};
    }
    ASSERT_EQ(write_ptz_tour(kDb, &seed, 63), 0);
    expect_text(post("/6057", R"({"chn": 63, "tourid": 5, "fisheyeType": 1, "streamId": 3})"), "OK");
    // Only the presets become 0. That is enough to empty a tour, since the information query ends
    // a tour's list at the first preset that is not positive.
    ptz_tour_info want = seed;
    for (int i = 0; i < PTZ_TOUR_POINTS; i++)
        want.tour[4][i].preset = 0;
    ptz_tour_info got = stored_tours(63);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof want), 0);
    auto reqs = requests();
    auto act = one_request<ptz_tour_action>(reqs, REQ_PTZ_TOUR_CLEAR);
    // The record has channel 63, tour 5, four zero speeds, fisheyeType 1 and streamId 3.
    ptz_tour_action want_act = {63, 5, {0, 0, 0, 0}, 1, 3};
    EXPECT_EQ(std::memcmp(&act, &want_act, sizeof act), 0);
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{904, 64}}));
}

TEST_F(Tours, RunAndStop)
{
    expect_text(post("/5002", R"({"chn": 1, "tourid": 3, "fisheyeType": 1, "streamId": 2})"), "OK");
    // Run and stop do not check the tour number against the eight tours; 12 is passed on and
    // answered OK.
    expect_text(post("/5003", R"({"chn": 1, "tourid": 12})"), "OK");
    auto reqs = requests();
    ptz_tour_action run = {1, 3, {0, 0, 0, 0}, 1, 2}, stop = {1, 12, {0, 0, 0, 0}, 0, 0};
    auto got_run = one_request<ptz_tour_action>(reqs, REQ_PTZ_TOUR_RUN);
    auto got_stop = one_request<ptz_tour_action>(reqs, REQ_PTZ_TOUR_STOP);
    EXPECT_EQ(std::memcmp(&got_run, &run, sizeof run), 0);
    EXPECT_EQ(std::memcmp(&got_stop, &stop, sizeof stop), 0) << "the tour number goes as given";
    // Both are logged as 900, the code for driving the camera, unlike the 904 of the clear above.
    EXPECT_EQ(ptz_logs(reqs), (std::vector<ptz_log_entry>{{900, 2}, {900, 2}}));
}

TEST_F(Tours, PatternActionMap)
{
    // Pairs the action of the web request with the code sent to the camera. Actions outside 0 to 4
    // are not refused: 5 and -1 are sent as 0 and logged like the others.
    const struct {
        int action;
        int32_t sent;
    } cases[] = {{0, 26}, {1, 21}, {2, 25}, {3, 27}, {4, 40}, {5, 0}, {-1, 0}};
    for (const auto &c : cases)
        expect_text(post("/5004", R"({"chn": 5, "tourid": 2, "action": )" + std::to_string(c.action) + "}"), "OK");
    auto reqs = requests();
    auto acts = records_of<ptz_action>(reqs, REQ_PTZ_PATTERN_OP);
    ASSERT_EQ(acts.size(), 7u);
    // The posts went out in table order, so record i belongs to case i.
    for (size_t i = 0; i < acts.size(); i++) {
        SCOPED_TRACE(cases[i].action);
        // The tour number, 2, travels in the place where preset requests carry the preset.
        ptz_action want = make_action(5, cases[i].sent, 2);
        EXPECT_EQ(std::memcmp(&acts[i], &want, sizeof want), 0);
    }
    EXPECT_EQ(ptz_logs(reqs).size(), 7u);
}

TEST_F(Tours, InformationDecode)
{
    auto info = std::make_unique<ptz_info_reply>();
    std::memset(info.get(), 0, sizeof *info);
    info->preset[0].enable = 1;
    std::strcpy(info->preset[0].name, "Door");
    // The name fills its 32 bytes without a terminator, so the decoder has to stop at the size of
    // the field.
    std::memset(info->preset[299].name, 'z', sizeof info->preset[299].name);  // no NUL
    // The 0 in third place ends the tour: presets 5 and 7 are listed, and the 9 behind it is not.
    int32_t presets[] = {5, 7, 0, 9};
    for (int i = 0; i < 4; i++) {
        info->tour[0].preset[i] = presets[i];
        info->tour[0].time[i] = 10 + i;
        info->tour[0].speed[i] = 20 + i;
    }
    // A negative preset ends the list just as 0 does, so tour 2 comes out empty.
    info->tour[1].preset[0] = -3;
    // A tour with all 48 presets set has no end mark, and the decoder must stop at the array's
    // end.
    for (int i = 0; i < PTZ_TOUR_POINTS; i++)
        info->tour[7].preset[i] = 1;
    info->pattern_enable[3] = 1;
    info->tour_status[4][7] = 6;
    info->autoscan_status[2] = 8;
    // A remainder after the whole record is dropped.
    answer(REQ_PTZ_INFO_GET, fc_bytes(*info) + "xyz");
    // With fisheyeType 0 the streamId plays no part; the request sent is the channel alone.
    CgiAnswer a = post("/5005", R"({"chn": 3, "fisheyeType": 0, "streamId": 9})");
    ASSERT_EQ(a.headers, kJsonHeader);
    JsonPtr got(json_tokener_parse(a.body.c_str()));
    ASSERT_NE(got, nullptr) << a.body;
    std::vector<std::string> keys;
    json_object_object_foreach(got.get(), k, v)
    {
        (void)v;
        keys.push_back(k);
    }
    // json-c walks an object in the order its keys were added, so this also fixes the order of the
    // keys in the answer.
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "PRESET", "TOUR", "PATTERN", "autoscan_status", "tour_status"}));
    auto text = [&](const char *path_key, size_t i) {
        // The text returned by json-c belongs to the object, so it is copied into a string. The
        // plain style leaves out spaces, which the literals below rely on.
        return std::string(json_object_to_json_string_ext(
            json_object_array_get_idx(json_object_object_get(got.get(), path_key), i), JSON_C_TO_STRING_PLAIN));
    };
    EXPECT_STREQ(json_object_get_string(json_object_object_get(got.get(), "status")), "OK");
    EXPECT_EQ(json_object_array_length(json_object_object_get(got.get(), "PRESET")), 300u);
    EXPECT_EQ(text("PRESET", 0), R"({"enable":1,"name":"Door"})");
    EXPECT_EQ(text("PRESET", 299), R"({"enable":0,"name":")" + std::string(32, 'z') + "\"}");
    // The stored time is reported as timeout and stands after the speed: the first point had time
    // 10 and speed 20.
    EXPECT_EQ(text("TOUR", 0), R"([{"preset_id":5,"speed":20,"timeout":10},{"preset_id":7,"speed":21,"timeout":11}])");
    EXPECT_EQ(text("TOUR", 1), "[]");
    EXPECT_EQ(json_object_array_length(json_object_array_get_idx(json_object_object_get(got.get(), "TOUR"), 7)), 48u);
    EXPECT_EQ(json_object_array_length(json_object_object_get(got.get(), "PATTERN")), 4u);
    EXPECT_EQ(text("PATTERN", 3), R"({"enable":1})");
    EXPECT_EQ(std::string(json_object_to_json_string_ext(json_object_object_get(got.get(), "autoscan_status"),
                                                         JSON_C_TO_STRING_PLAIN)),
              "[0,0,8,0,0]");
    // The outer index is 4 and the inner one 7, so a decoder that swapped the two would fail here.
    EXPECT_EQ(text("tour_status", 4), "[0,0,0,0,0,0,0,6]");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PTZ_INFO_GET), 3);
}

TEST_F(Tours, FisheyeInformationAndFailures)
{
    // The reply is one byte too short and filled with ones. It must be refused as a whole, not
    // decoded as far as it goes. Only the first request gets it, so the later fisheye query stays
    // unanswered.
    answer_nth(REQ_PTZ_FISHEYE_INFO_GET, 1, std::string(sizeof(ptz_info_reply) - 1, '\1'));
    expect_json(post("/5005", R"({"chn": 70, "fisheyeType": 1, "streamId": 2})"), R"({"status": "Error"})");
    // Channel 70 is not checked against a range here. The fisheye query sends channel and stream
    // as a pair, where the ordinary one sends the channel alone.
    EXPECT_EQ(one_request<int_pair>(requests(), REQ_PTZ_FISHEYE_INFO_GET),
              (int_pair{70, 2}));
    answer(REQ_PTZ_INFO_GET, "");
    expect_json(post("/5005", R"({"chn": 1})"), R"({"status": "Error"})");
    // Unanswered: the JSON error; unreadable: nothing.
    expect_json_error(post("/5005", R"({"chn": 1, "fisheyeType": 1})"));
    expect_silent(post("/5005", R"({"chn": "1"})"));
    expect_silent(post("/5005", "nope"));
    // Asking for information is never logged, whether it works or fails.
    EXPECT_TRUE(ptz_logs(requests()).empty());
}

} // namespace

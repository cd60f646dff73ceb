// Every camera-side settings resource end to end: answers, request records at their
// offsets, refusals in their kind.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_exposure.h"
#include "tests/camera/params/camparam_e2e.h"

namespace {

// A status reply is a bare four-byte integer. The tests pair it, or a whole record built with
// bytes_of(), with the next post, then compare the page's answer and the bytes of the request it
// sent. The fixture's answer() serves one request, so a second post without a new answer() tests
// what a page does when no reply comes.
std::string status(int32_t v) { return bytes_of(v); }

TEST_F(CamParam, ParameterReadFillsFlagCutsTextsAndReadsTheAnswerOffsets)
{
    // Value-initialised, so the bytes behind the copied texts are zero and the whole record can be
    // sent as the reply.
    ipc_common_param_answer a{};
    a.id = 7;
    std::strcpy(a.pagename, "pg");
    std::strcpy(a.httpname, "vsetting.html");
    std::strcpy(a.key, "brightness");
    std::strcpy(a.value, "50");
    answer(REQ_CAMERA_PARAM_GET, bytes_of(a));
    // The answer must come from the reply, not echo the request: the posted page name is empty and
    // the key is 200 letters long, yet "pg" and "brightness" are expected.
    expect_json(post("/2023", R"({"id": 7, "pagename": "", "httpname": "vsetting.html", "key": ")" +
                                  std::string(200, 'k') + "\"}"),
                R"({"id": 7, "pagename": "pg", "httpname": "vsetting.html", "key": "brightness", "value": "50"})");
    auto r = one_request<ipc_common_param>(requests(), REQ_CAMERA_PARAM_GET);
    EXPECT_EQ(r.flag, 1);
    // The key is cut to 127 characters, leaving room for the NUL.
    EXPECT_EQ(std::string(r.key), std::string(127, 'k'));

    // Registered again because the first post used up the previous answer.
    answer(REQ_CAMERA_PARAM_GET, bytes_of(a));
    post("/2023", R"({"id": 300, "pagename": ")" + std::string(70, 'p') + "\"}");
    auto reqs = requests(REQ_CAMERA_PARAM_GET);
    // Must hold before reqs[1] is read, so it is an ASSERT and ends the test.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(int_at(reqs[1], 0), 300) << "not range-checked";
    // The page name fills a 64-byte slot starting right after the id: 70 letters are cut to 63 and
    // the NUL.
    EXPECT_EQ(text_at(reqs[1], 4, 64), std::string(63, 'p'));
    EXPECT_EQ(int_at(reqs[1], 388), 0);

    // A short answer and no answer both give the text error answer.
    answer(REQ_CAMERA_PARAM_GET, std::string(100, 'x'));
    expect_text(post("/2023", R"({"id": 1})"), "CGI ERROR");
    // No answer is registered for this page's request, which is the second of the two cases.
    expect_text(post("/2025", R"({"id": 1})"), "CGI ERROR");
    // A body that does not parse gets no answer at all, unlike a request the service fails to
    // answer.
    expect_silent(post("/2025", "not json"));
    expect_silent(post("/2023", ""));
}

TEST_F(CamParam, ParameterSetAnswersByStatus)
{
    answer(REQ_CAMERA_PARAM_SET, status(0));
    expect_text(post("/2024", R"({"id": 2, "pagename": "p", "key": "ratecontrol1", "value": ")" +
                                  std::string(150, 'v') + "\"}"),
                "OK");
    auto r = one_request<ipc_common_param>(requests(), REQ_CAMERA_PARAM_SET);
    EXPECT_EQ(std::string(r.value), std::string(127, 'v'));
    EXPECT_EQ(r.flag, 0);
    // A status other than 0 gives "ERROR": the service replied but declined. "CGI ERROR" is kept
    // for requests that could not be carried out, such as the string id below.
    answer(REQ_CAMERA_PARAM_SET, status(5));
    expect_text(post("/2024", R"({"id": 2, "key": "ratecontrol"})"), "ERROR");
    expect_text(post("/2024", R"({"id": "2", "key": "x"})"), "CGI ERROR");
    EXPECT_EQ(requests(REQ_CAMERA_PARAM_SET).size(), 2u) << "a refused request is not sent";
}

TEST_F(CamParam, ModelTypeGuiCommandChipCodeMotion)
{
    answer(REQ_CAMERA_MODEL_TYPE_GET, status(3));
    // Channel 99 is passed on as it stands; this page does not check the range.
    expect_json(post("/2025", R"({"id": 99})"), R"({"type": 3})");
    EXPECT_EQ(int_at(requests(REQ_CAMERA_MODEL_TYPE_GET).at(0), 0), 99);

    // The result text begins after 16 leading bytes. They are filled with a non-zero byte so that
    // reading from the wrong place would show in the answer.
    answer(REQ_GUI_COMMAND, std::string(16, '\x7f') + "done");
    expect_json(post("/2026", R"({"cmd": ")" + std::string(150, 'c') + "\"}"), R"({"result": "done"})");
    auto cmd = requests(REQ_GUI_COMMAND).at(0);
    // The payload has a fixed size whatever the command's length: 150 letters become 99 and a NUL.
    ASSERT_EQ(cmd.payload.size(), 100u);
    EXPECT_EQ(text_at(cmd, 0, 100), std::string(99, 'c'));
    // Ten bytes don't even cover the 16 leading ones, so there is no result to read.
    answer(REQ_GUI_COMMAND, std::string(10, 'x'));
    expect_text(post("/2026", R"({"cmd": "a"})"), "CGI ERROR");

    // The length is given explicitly so that the NUL and the bytes after it are part of the reply;
    // the code must end at the NUL.
    answer(REQ_CHIP_CODE_GET, std::string("AB12\0zz", 7));
    expect_json(post("/2027", "anything"), R"({"chip_code": "AB12"})");
    EXPECT_EQ(requests(REQ_CHIP_CODE_GET).at(0).payload.size(), 0u);
    // The single answer was used by the post above, so this read fails for want of a reply.
    expect_text(post("/2027", ""), "CGI ERROR");

    // The lowest and highest bits are set. The answer writes bit 0 first, so they appear as the
    // first and last of 64 characters.
    answer(REQ_CAMERA_MOTION_STATUS_GET, bytes_of(uint64_t{1} | uint64_t{1} << 63));
    expect_json(post("/2028", ""), R"({"Motion": "1)" + std::string(62, '0') + R"(1"})");
    expect_text(post("/2028", ""), "CGI ERROR");
}

TEST_F(CamParam, EnhancementAndDisplayRoundTrip)
{
    ipc_image_enhancement_answer a{};
    a.id = 4;
    // The reading page gives this field as "wdraflevel", while the setting page below takes it as
    // "aflevel".
    a.block.aflevel = 6;
    // Set to a non-zero value to prove that the page leaves the field out, not that it happens to
    // be 0.
    a.block.modelType = 9;
    std::strcpy(a.block.sdkversion, "sdk1");
    answer(REQ_CAMERA_IMAGE_ENHANCEMENT_GET, bytes_of(a));
    CgiAnswer got = post("/2019", R"({"id": 4})");
    JsonPtr j(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j) << got.body;
    EXPECT_EQ(qv_json_get_int(j.get(), "id"), 4);
    EXPECT_EQ(qv_json_get_int(j.get(), "wdraflevel"), 6);
    EXPECT_EQ(qv_json_get(j.get(), "aflevel"), nullptr);
    EXPECT_EQ(qv_json_get(j.get(), "modelType"), nullptr);
    EXPECT_STREQ(qv_json_get_string(j.get(), "sdkversion"), "sdk1");
    // The exact count catches a field added to the answer or dropped from it without a check of
    // its own.
    EXPECT_EQ(json_object_object_length(j.get()), 34);

    // No reply is registered for the set, so this "OK" does not depend on one.
    expect_text(post("/2020", R"({"channel": [3, 5], "type": 0, "aflevel": 2})"), "OK");
    auto set = one_request<ipc_image_enhancement_set>(requests(), REQ_CAMERA_IMAGE_ENHANCEMENT_SET);
    EXPECT_EQ(set.channel[1], 5);
    // Slots after the listed channels hold -1, since 0 would be a real channel.
    EXPECT_EQ(set.channel[2], -1);
    int32_t af;
    // The record carries the block as raw bytes, so the value is copied out of its offset, 164,
    // instead of being read through a cast pointer.
    std::memcpy(&af, set.block + 164, 4);
    EXPECT_EQ(af, 2);
    expect_silent(post("/2020", R"({"type": 1})"));

    ipc_image_display_answer d{};
    d.id = 4;
    d.block.whiteLedLevel = 8;
    d.block.whiteledDelay = 3;
    answer(REQ_CAMERA_IMAGE_DISPLAY_GET, bytes_of(d));
    got = post("/2021", R"({"id": 4})");
    // Frees the previous tree; pointers into it must not be used after this.
    j.reset(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j) << got.body;
    // Reading renames whiteLedLevel to "smartwhitestrength" and omits whiteledDelay, yet the
    // setting page below accepts both under their record names.
    EXPECT_EQ(qv_json_get_int(j.get(), "smartwhitestrength"), 8);
    EXPECT_EQ(qv_json_get(j.get(), "whiteledDelay"), nullptr);
    EXPECT_EQ(qv_json_get(j.get(), "whiteLedLevel"), nullptr);
    expect_text(post("/2021", R"({"id": 4})"), "CGI ERROR");

    answer(REQ_CAMERA_IMAGE_DISPLAY_SET, status(0));
    expect_text(post("/2022", R"({"id": 4, "type": 0, "whiteLedLevel": 5, "whiteledDelay": 2})"), "OK");
    auto ds = one_request<ipc_image_display_set>(requests(), REQ_CAMERA_IMAGE_DISPLAY_SET);
    ipc_image_display blk;
    std::memcpy(&blk, ds.block, sizeof blk);
    EXPECT_EQ(blk.whiteLedLevel, 5);
    EXPECT_EQ(blk.whiteledDelay, 2);
    answer(REQ_CAMERA_IMAGE_DISPLAY_SET, status(1));
    expect_text(post("/2022", R"({"id": 4, "type": 2})"), "ERROR");
    // The same body as the line before, but its answer is used up: no reply gives "CGI ERROR", a
    // status of 1 gives "ERROR".
    expect_text(post("/2022", R"({"id": 4, "type": 2})"), "CGI ERROR");
}

TEST_F(CamParam, DayNightReadAndSets)
{
    ipc_day_night_param p{};
    p.tmpl[2].enable = 1;
    p.tmpl[2].maxShutter = 40;
    p.tmpl[2].used = 1;
    answer(REQ_CAMERA_DAY_NIGHT_GET, bytes_of(p));
    CgiAnswer got = post("/2037", R"({"id": 1})");
    JsonPtr j(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j) << got.body;
    json_object *img = qv_json_get(j.get(), "image");
    ASSERT_EQ(qv_json_array_len(img), 7u);
    json_object *t2 = qv_json_array_get(img, 2);
    // The id is the template's position in the array; the record sets no such number here.
    EXPECT_EQ(qv_json_get_int(t2, "id"), 2);
    EXPECT_EQ(qv_json_get_int(t2, "maxShutter"), 40);
    // Set to 1 above, but the marker is not shown to the browser.
    EXPECT_EQ(qv_json_get(t2, "used"), nullptr);
    EXPECT_EQ(json_object_object_length(t2), 14);
    expect_json_error(post("/2037", R"({"id": 64})"));
    // Channel 1 is valid; this time it is the missing reply that leads to the error.
    expect_json_error(post("/2037", R"({"id": 1})"));

    expect_text(post("/2038", R"({"channel": 6, "id": 3, "enable": 1, "colorMode": 2})"), "OK");
    auto r = requests(REQ_CAMERA_DAY_NIGHT_SET);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(int_at(r[0], 0), 6);
    // Templates are 56 bytes each and start at byte 8, so template 3 is at 8 + 3 * 56 = 176 and
    // template 2 at 120. The record has room for all seven, and the one named is filled.
    EXPECT_EQ(int_at(r[0], 176), 1) << "template 3 used";
    EXPECT_EQ(int_at(r[0], 176 + 52), 2);
    EXPECT_EQ(int_at(r[0], 120), 0) << "template 2 not used";
    // Seven templates give ids 0 to 6, so 7 is the first one refused.
    expect_json_error(post("/2038", R"({"channel": 6, "id": 7})"));
    expect_json_error(post("/2038", R"({"channel": 64, "id": 0})"));

    // One request goes out per valid channel. The -1 is skipped without ending the list, so 5 and
    // 9 add two requests to the one already recorded, making three.
    expect_text(post("/2047", R"({"cnt": 3, "chnid": [5, -1, 9], "type": 0, "image": [{"enable": 1}]})"), "OK");
    r = requests(REQ_CAMERA_DAY_NIGHT_SET);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(int_at(r[1], 0), 5);
    EXPECT_EQ(int_at(r[2], 0), 9);
    EXPECT_EQ(int_at(r[2], 8), 1);
    // Type 1 gets no answer, and the count below shows that nothing was sent either.
    expect_silent(post("/2047", R"({"cnt": 1, "chnid": [1], "type": 1})"));
    EXPECT_EQ(requests(REQ_CAMERA_DAY_NIGHT_SET).size(), 3u);
}

TEST_F(CamParam, AreasReadSetDelete)
{
    ipc_area_info info{};
    info.enable = 1;
    std::strcpy(info.sdkversion, "v2");
    // The last of the 16 areas, with different numbers for the four edges so that swapped fields
    // would be noticed.
    info.area[15] = {1, 10, 20, 30, 40};
    answer(REQ_CAMERA_AREA_GET, bytes_of(info));
    CgiAnswer got = post("/2039", R"({"id": 3})");
    JsonPtr j(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j) << got.body;
    EXPECT_STREQ(qv_json_get_string(j.get(), "sdkversion"), "v2");
    json_object *areas = qv_json_get(j.get(), "area");
    ASSERT_EQ(qv_json_array_len(areas), 16u);
    // As with the templates, the id comes from the position.
    EXPECT_EQ(qv_json_get_int(qv_json_array_get(areas, 15), "id"), 15);
    EXPECT_EQ(qv_json_get_int(qv_json_array_get(areas, 15), "bottom"), 40);

    expect_text(post("/2040", R"({"enable": 1, "cnt": 2, "chnid": [64, 8], "area": [{"left": 3}]})"), "OK");
    auto set = one_request<ipc_area_set>(requests(), REQ_CAMERA_AREA_SET);
    // Channel 64 is dropped and 8 moves up into the first slot, so the count is 1 although the
    // body said 2.
    EXPECT_EQ(set.count, 1);
    EXPECT_EQ(set.channel[0], 8);
    EXPECT_EQ(set.channel[1], 0);
    EXPECT_EQ(set.area[0].left, 3);

    // 16 is accepted and passed on although the areas themselves are numbered 0 to 15; 17 is the
    // first value refused.
    expect_text(post("/2050", R"({"chan_id": 2, "area_id": 16})"), "OK");
    auto del = one_request<ipc_area_delete>(requests(), REQ_CAMERA_AREA_DELETE);
    EXPECT_EQ(del.area_id, 16);
    for (const char *bad : {R"({"chan_id": 2, "area_id": 17})", R"({"chan_id": 64})", "not json", ""})
        expect_json_error(post("/2050", bad));
    EXPECT_EQ(requests(REQ_CAMERA_AREA_DELETE).size(), 1u);
}

TEST_F(CamParam, SchedulesReadTwelveAndSendCut)
{
    // The reply is built in a zeroed heap buffer of the record's size and filled through a pointer
    // to the record type.
    std::vector<char> buf(sizeof(ipc_exposure_schedule_answer), 0);
    auto *a = reinterpret_cast<ipc_exposure_schedule_answer *>(buf.data());
    // Day 6, period 11 is the last entry the page shows, so an answer cut short in either
    // dimension fails.
    std::strcpy(a->schedule.day[6].period[11].start_time, "22:00");
    a->schedule.day[6].period[11].gain_level = 5;
    // Built from the range rather than from a C string, because the buffer is full of NULs.
    answer(REQ_CAMERA_EXPOSURE_SCHEDULE_GET, std::string(buf.begin(), buf.end()));
    CgiAnswer got = post("/2043", R"({"id": 0})");
    JsonPtr j(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j) << got.body.substr(0, 200);
    json_object *days = qv_json_get(j.get(), "schedule");
    ASSERT_EQ(qv_json_array_len(days), 7u);
    json_object *p = qv_json_array_get(qv_json_array_get(days, 6), 11);
    EXPECT_STREQ(qv_json_get_string(p, "startTime"), "22:00");
    EXPECT_EQ(qv_json_get_int(p, "gainLevel"), 5);

    std::string week(sizeof(ipc_schedule_answer), '\0');
    answer(REQ_CAMERA_SCHEDULE3_GET, week);
    got = post("/2045", R"({"id": 0})");
    j.reset(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j);
    EXPECT_EQ(qv_json_array_len(qv_json_array_get(qv_json_get(j.get(), "schedule"), 0)), 12u);
    // Plans of this schedule have three fields; the shutter and gain values belong to the exposure
    // schedule.
    EXPECT_EQ(json_object_object_length(qv_json_array_get(qv_json_array_get(qv_json_get(j.get(), "schedule"), 0), 0)), 3);
    expect_json_error(post("/2041", R"({"id": -1})"));
    // Here the channel is in range, but no reply was registered.
    expect_json_error(post("/2041", R"({"id": 1})"));

    // The fields after the two times go to byte offsets 64, 68 and 72 of an entry. The exposure
    // schedule takes all three numbers, while for schedule 1 the first, 2, is checked.
    const std::string day = R"([["08:00", "12:00", 2, 100, 7]])";
    expect_text(post("/2044", R"({"channel": [1, 2], "schedule": [)" + day + "]}"), "OK");
    // The empty first day pushes the plan to day 1, which shows that days are placed by position.
    expect_text(post("/2042", R"({"channel": [3], "schedule": [[], )" + day + "]}"), "OK");
    // Neither channels nor a usable schedule are given, yet a record is still sent; its first
    // channel slot is -1.
    expect_text(post("/2046", R"({"schedule": 1})"), "OK");
    auto e = requests(REQ_CAMERA_EXPOSURE_SCHEDULE_SET).at(0);
    ASSERT_EQ(e.payload.size(), 29188u);
    EXPECT_EQ(int_at(e, 4), 2);
    EXPECT_EQ(int_at(e, 8), -1);
    // The channel list takes the first 256 bytes, 64 slots of four bytes, and the schedule follows
    // it.
    EXPECT_EQ(text_at(e, 256, 32), "08:00");
    EXPECT_EQ(int_at(e, 256 + 68), 100);
    EXPECT_EQ(int_at(e, 256 + 72), 7);
    auto s1 = requests(REQ_CAMERA_SCHEDULE1_SET).at(0);
    ASSERT_EQ(s1.payload.size(), 27716u);
    // One day takes 3464 bytes, so day 1 starts that far after the channel list.
    EXPECT_EQ(text_at(s1, 256 + 3464, 32), "08:00") << "day 1";
    EXPECT_EQ(int_at(s1, 256 + 3464 + 64), 2);
    auto s3 = requests(REQ_CAMERA_SCHEDULE3_SET).at(0);
    ASSERT_EQ(s3.payload.size(), 27716u);
    EXPECT_EQ(int_at(s3, 0), -1);
}

TEST_F(CamParam, ExposureListStoresAtMost140)
{
    std::string list = "[";
    for (int i = 0; i < 150; i++)
        list += R"({"exposureTime": )" + std::to_string(i) + R"(, "gainLevel": 1})" + (i < 149 ? "," : "]");
    expect_text(post("/2048", R"({"channel": 2, "exposure": )" + list + "}"), "OK");
    exposure_item items[QVDB_EXPOSURE_MAX];
    // Starts at a value no read would give, so a count left unwritten would be noticed.
    int count = -1;
    ASSERT_EQ(read_exposure(qvpath::kDatabase, items, 2, &count), 0);
    EXPECT_EQ(count, 140);
    // The times equal their positions, so 139 at index 139 shows that the first 140 were kept in
    // order and the last ten dropped.
    EXPECT_EQ(items[139].exposureTime, 139);
    CgiAnswer got = post("/2049", R"({"channel": 2})");
    JsonPtr j(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j);
    EXPECT_EQ(qv_json_array_len(qv_json_get(j.get(), "exposure")), 140u);

    // Without a list the page still answers "OK" and replaces the 140 entries by none, which the
    // reading page then reports as an error.
    expect_text(post("/2048", R"({"channel": 2})"), "OK");
    expect_json_error(post("/2049", R"({"channel": 2})")); // a count of 0
    expect_json_error(post("/2049", R"({"channel": 5})"));
    // The last case has a valid channel but a string as a gain, so one wrong field refuses the
    // whole request.
    for (const char *bad : {R"({"channel": 64})", R"({"exposure": []})", R"({"channel": 1, "exposure": [{"gainLevel": "x"}]})"})
        expect_json_error(post("/2048", bad));
    expect_silent(post("/2049", "nope"));
}

} // namespace

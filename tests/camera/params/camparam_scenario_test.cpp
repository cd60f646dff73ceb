// A user's session over one camera's image settings, from reading the enhancement to the
// live motion state.

#include <cstring>

#include "tests/camera/params/camparam_e2e.h"

namespace {

// Follows one camera through its settings pages, feeding what one page returns into the next. The
// enhancement and area answers are edited and posted back, which shows where the reading and
// setting pages differ in their keys, and a sent schedule is turned into the camera's reply.
// Replies are registered just before the post that needs them, since each serves one request. The
// exposure list alone goes through the database.
TEST_F(CamParam, ScenarioImageDayNightAreasSchedulesExposureGuiMotion)
{
    // Read the enhancement of channel 1 and set it on channels 1 and 2.
    ipc_image_enhancement_answer enh{};
    enh.id = 1;
    enh.block.wdrenable = 1;
    enh.block.aflevel = 3;
    answer(REQ_CAMERA_IMAGE_ENHANCEMENT_GET, bytes_of(enh));
    CgiAnswer got = post("/2019", R"({"id": 1})");
    JsonPtr j(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j) << got.body;
    // The answer is turned into a set body: the single id gives way to a channel list, and a type
    // is added.
    json_object_object_del(j.get(), "id");
    // Setting expects "aflevel" where reading says "wdraflevel"; without this copy the value 3
    // would not come back. The tree takes ownership of the added object, so it needs no release
    // here.
    json_object_object_add(j.get(), "aflevel", json_object_new_int(qv_json_get_int(j.get(), "wdraflevel")));
    json_object_object_add(j.get(), "channel", json_tokener_parse("[1, 2]"));
    json_object_object_add(j.get(), "type", json_object_new_int(0));
    // The printed text belongs to the JSON object, so j must stay unchanged until the post is
    // done.
    expect_text(post("/2020", json_object_to_json_string(j.get())), "OK");
    auto es = one_request<ipc_image_enhancement_set>(requests(), REQ_CAMERA_IMAGE_ENHANCEMENT_SET);
    ipc_image_enhancement sent;
    std::memcpy(&sent, es.block, sizeof sent);
    EXPECT_EQ(sent.wdrenable, 1);
    EXPECT_EQ(sent.aflevel, 3);
    EXPECT_EQ(es.channel[1], 2);

    // Display.
    answer(REQ_CAMERA_IMAGE_DISPLAY_SET, bytes_of(int32_t{0}));
    expect_text(post("/2022", R"({"id": 1, "type": 0, "mirctrl": 1})"), "OK");

    // One template, then templates with a schedule for three channels.
    expect_text(post("/2038", R"({"channel": 1, "id": 0, "enable": 1, "startHour": 6})"), "OK");
    // Three channels are listed, so this post sends three requests with the same templates and
    // schedule.
    expect_text(post("/2047", R"({"cnt": 3, "chnid": [1, 2, 3], "type": 0, "hasSche": 1,
        "image": [{"enable": 1}, {"enable": 1}], "effective": [{"startTime": "06:00", "endTime": "18:00",
        "templateId": 1}]})"),
                "OK");
    auto dn = requests(REQ_CAMERA_DAY_NIGHT_SET);
    ASSERT_EQ(dn.size(), 4u);
    // Request 0 is the single template from "/2038". The next three go to channels 1, 2 and 3, so
    // the index equals the channel.
    for (size_t i = 1; i < 4; i++) {
        EXPECT_EQ(int_at(dn[i], 0), static_cast<int32_t>(i));
        // The seven templates end at 8 + 7 * 56 = 400, where the schedule flag stands; the entries
        // start at 404.
        EXPECT_EQ(int_at(dn[i], 400), 1);
        // An entry is two 32-byte texts followed by the template id, so the end time is at 32 and
        // the id at 64.
        EXPECT_EQ(text_at(dn[i], 404 + 32, 32), "18:00");
        EXPECT_EQ(int_at(dn[i], 404 + 64), 1);
    }

    // Areas: read, set, delete one.
    ipc_area_info areas{};
    areas.area[2] = {1, 1, 2, 3, 4};
    answer(REQ_CAMERA_AREA_GET, bytes_of(areas));
    got = post("/2039", R"({"id": 1})");
    j.reset(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j);
    json_object *list = qv_json_get(j.get(), "area");
    // The area answer is posted back as it was read; it lacks just the channels to apply it to and
    // their count.
    json_object_object_add(j.get(), "cnt", json_object_new_int(1));
    json_object_object_add(j.get(), "chnid", json_tokener_parse("[1]"));
    (void)list;
    expect_text(post("/2040", json_object_to_json_string(j.get())), "OK");
    auto as = one_request<ipc_area_set>(requests(), REQ_CAMERA_AREA_SET);
    // The value made the full way from the record through JSON and back into a record.
    EXPECT_EQ(as.area[2].right, 3);
    expect_text(post("/2050", R"({"chan_id": 1, "area_id": 2})"), "OK");

    // Schedule 1 written and read back through the camera.
    expect_text(post("/2042", R"({"channel": [1], "schedule": [[["00:00", "23:59", 1]]]})"), "OK");
    auto s1 = requests(REQ_CAMERA_SCHEDULE1_SET).at(0);
    // Request and reply wrap the same week differently: the request has 256 bytes of channels in
    // front, the reply a four-byte id. Those are swapped and 252 zero bytes make up the
    // difference, 4 + 27460 + 252 = 27716.
    std::string back = bytes_of(int32_t{1}) + s1.payload.substr(256) + std::string(252, '\0');
    ASSERT_EQ(back.size(), sizeof(ipc_schedule_answer));
    answer(REQ_CAMERA_SCHEDULE1_GET, back);
    got = post("/2041", R"({"id": 1})");
    j.reset(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(j);
    json_object *p = qv_json_array_get(qv_json_array_get(qv_json_get(j.get(), "schedule"), 0), 0);
    EXPECT_STREQ(qv_json_get_string(p, "endTime"), "23:59");
    EXPECT_EQ(qv_json_get_int(p, "actionType"), 1);
    // Schedule 1 shows ten plans a day, where schedule 3 shows twelve.
    EXPECT_EQ(qv_json_array_len(qv_json_array_get(qv_json_get(j.get(), "schedule"), 0)), 10u);

    // Exposure list stored and read back.
    expect_text(post("/2048", R"({"channel": 1, "exposure": [{"exposureTime": 33, "gainLevel": 4},
        {"exposureTime": 66, "gainLevel": 8}]})"),
                "OK");
    expect_json(post("/2049", R"({"channel": 1})"),
                R"({"exposure": [{"exposureTime": 33, "gainLevel": 4}, {"exposureTime": 66, "gainLevel": 8}]})");

    // GUI command and motion state.
    answer(REQ_GUI_COMMAND, std::string(16, '\0') + "ok");
    expect_json(post("/2026", R"({"cmd": "reboot-view"})"), R"({"result": "ok"})");
    // The value 2 is bit 1, so the second character is the '1' and 62 zeros follow.
    answer(REQ_CAMERA_MOTION_STATUS_GET, bytes_of(uint64_t{2}));
    expect_json(post("/2028", ""), R"({"Motion": "01)" + std::string(62, '0') + "\"}");
}

} // namespace

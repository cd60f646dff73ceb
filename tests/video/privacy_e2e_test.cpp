// Privacy masks, camera model type and fisheye mode, end to end.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_video.h"
#include "tests/video/video_e2e.h"
#include "webcgi/video/video_records.h"

namespace {

using Privacy = VideoE2E;

// Drives the mask, model type and fisheye paths with web requests and checks up to three places:
// the answer to the page, the rows in the database and the records sent on to the core. The stored
// rows are written and read straight through the database functions, and the list path answers
// from them. The camera paths go to the core instead, so a test that needs a reply registers it
// with answer() before it posts. Afterwards requests() holds what was sent, and one_request()
// unpacks the record of one code.
const char *kDb = qvpath::kDatabase;

// Values differ by channel and area so that a mixed-up field or index shows: area 2 of channel 3
// gets start_x 302, start_y 3, width 12 and height 22. The row is zeroed first because areas are
// later compared byte by byte. The reserved value 77 is there to prove that clearing leaves it
// alone.
privacy_mask patterned_row(int chn)
{
    privacy_mask row;
    std::memset(&row, 0, sizeof row);
    row.id = chn;
    for (int i = 0; i < PRIVACY_AREA_COUNT; i++) {
        privacy_area &a = row.area[i];
        a.area_id = i;
        a.enable = i % 2;
        a.start_x = chn * 100 + i;
        a.start_y = i + 1;
        a.area_width = 10 + i;
        a.area_height = 20 + i;
        a.width = 704;
        a.height = 576;
        a.fill_color = 3;
        a.reserved[0] = 77;
    }
    return row;
}

// Builds the answer for one row with the areas in index order. The reserved words are left out, as
// the page does not get them.
std::string expected_row_json(const privacy_mask &row)
{
    std::string s = "{\"id\": " + std::to_string(row.id) + ", \"area\": [";
    for (int i = 0; i < PRIVACY_AREA_COUNT; i++) {
        const privacy_area &a = row.area[i];
        s += (i ? ", " : "") + std::string("{\"area_id\": ") + std::to_string(a.area_id) +
             ", \"enable\": " + std::to_string(a.enable) + ", \"start_x\": " + std::to_string(a.start_x) +
             ", \"start_y\": " + std::to_string(a.start_y) + ", \"area_width\": " +
             std::to_string(a.area_width) + ", \"area_height\": " + std::to_string(a.area_height) +
             ", \"width\": " + std::to_string(a.width) + ", \"height\": " + std::to_string(a.height) +
             ", \"fill_color\": " + std::to_string(a.fill_color) + "}";
    }
    return s + "]}";
}

TEST_F(Privacy, ListAnswersTheStoredRows)
{
    expect_json(get("/6018", ""), "[]");

    // Rows above channel 31 are listed too.
    privacy_mask r3 = patterned_row(3), r40 = patterned_row(40);
    // Channel 40 is written before channel 3, but the answer must list 3 first: the order follows
    // the channel, not the time of writing.
    ASSERT_EQ(write_privacy_mask(kDb, &r40), 0);
    ASSERT_EQ(write_privacy_mask(kDb, &r3), 0);
    expect_json(get("/6018", ""), "[" + expected_row_json(r3) + ", " + expected_row_json(r40) + "]");
    // The list is served from the database alone, so nothing may reach the core.
    EXPECT_TRUE(requests().empty());
}

TEST_F(Privacy, ClearingAChannelsAreasKeepsIdsAndTheRest)
{
    privacy_mask r3 = patterned_row(3);
    ASSERT_EQ(write_privacy_mask(kDb, &r3), 0);
    ASSERT_EQ(clear_privacy_mask_areas(kDb, 3), 0);
    ASSERT_EQ(clear_privacy_mask_areas(kDb, 4), 0) << "a channel without a row";

    privacy_mask got;
    std::memset(&got, 0, sizeof got);
    ASSERT_EQ(read_privacy_mask(kDb, &got, 3), 0);
    for (int i = 0; i < PRIVACY_AREA_COUNT; i++) {
        privacy_area want = r3.area[i];
        // Only these five fields are cleared. The comparison covers the whole area, so the id, the
        // 704 x 576 frame, the fill colour and the reserved words must come back unchanged.
        want.enable = want.start_x = want.start_y = want.area_width = want.area_height = 0;
        EXPECT_EQ(std::memcmp(&got.area[i], &want, sizeof want), 0) << "area " << i;
    }
    // Clearing channel 4 reported success above, but it must not create a row as a side effect.
    EXPECT_NE(read_privacy_mask(kDb, &got, 4), 0) << "no row made for channel 4";
}

std::string area_json(int i)
{
    return "{\"area_id\": " + std::to_string(i) + ", \"enable\": 1, \"start_x\": " + std::to_string(i * 10) +
           ", \"start_y\": 2, \"area_width\": 30, \"area_height\": 40, \"fill_color\": 5, \"ratio\": 6, " +
           "\"name\": \"area" + std::to_string(i) + "\"}";
}

TEST_F(Privacy, SetSendsTheCamerasMasks)
{
    std::string areas;
    // 30 areas are sent, two more than the camera record has slots for, to reach the upper limit
    // of the copy loop.
    for (int i = 0; i < 30; i++)
        areas += (i ? "," : "") + area_json(i);
    expect_text(post("/6019", R"({"cnt": 3, "chnid": [0, 70, 5], "enable": 1, "cgiSdkFlag": 2, "num": 20,
        "areaMaskEnable": 1, "mosaicSupport": 1, "mosaicNum": 10, "delMask": -1, "area": [)" +
                                  areas + "]}"),
                "OK");
    auto set = one_request<ipc_privacy_mask_set>(requests(), REQ_CAMERA_PRIVACY_MASK_SET);
    // The channels travel as a text of 64 characters, "1" for a marked channel. From the list 0,
    // 70, 5 only positions 0 and 5 are set; 70 lies past the end and is dropped without failing
    // the request.
    std::string chn(64, '0');
    chn[0] = chn[5] = '1';
    EXPECT_EQ(std::string(set.chn, 64), chn);
    // The field is longer than the 64 marks, and the rest must stay NUL so that it also ends the
    // text.
    for (int i = 64; i < 72; i++)
        EXPECT_EQ(set.chn[i], '\0');
    const ipc_privacy_mask_info &m = set.info;
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(m.enable, 1);
    EXPECT_EQ(m.num, 20);
    EXPECT_EQ(m.cgiSdkFlag, 2);
    EXPECT_EQ(m.areaEnable, 1);
    EXPECT_EQ(m.mosaicSupport, 1);
    EXPECT_EQ(m.mosaicNum, 10);
    // The request's -1 becomes a 64-bit mask with every bit set, not just the lower 32.
    EXPECT_EQ(m.del_mask, ~0ULL);
    // Neither this key nor maxMaskSum is in the request, so both stay 0.
    EXPECT_EQ(m.colorSupport, 0);
    EXPECT_EQ(m.maxMaskSum, 0);
    // 20 masks and 10 mosaics take all 28 slots, no more.
    for (int i = 0; i < IPC_MASK_AREA_COUNT; i++) {
        const ipc_mask_area &a = m.area[i];
        EXPECT_EQ(a.area_id, i);
        EXPECT_EQ(a.start_x, i * 10);
        EXPECT_EQ(a.area_height, 40);
        EXPECT_EQ(a.fill_color, 5);
        EXPECT_EQ(a.ratio, 6);
        EXPECT_EQ(std::string(a.name), "area" + std::to_string(i));
    }
}

TEST_F(Privacy, SetEdgeCases)
{
    // No delMask: a zero mask; a count above the array's length; missing area elements.
    expect_text(post("/6019", R"({"cnt": 9, "chnid": [63], "num": 2, "area": [)" + area_json(0) + "]}"),
                "OK");
    auto set = one_request<ipc_privacy_mask_set>(requests(), REQ_CAMERA_PRIVACY_MASK_SET);
    EXPECT_EQ(set.info.del_mask, 0u);
    // 63 is the last channel that can be marked. The count of 9 does not make the handler read
    // past the single element.
    EXPECT_EQ(set.chn[63], '1');
    EXPECT_EQ(std::string(set.chn, 63), std::string(63, '0'));
    EXPECT_EQ(set.info.area[0].start_y, 2);
    ipc_mask_area zero;
    std::memset(&zero, 0, sizeof zero);
    // "num" asks for two areas but the array holds one, so the second slot is sent as zeros.
    EXPECT_EQ(std::memcmp(&set.info.area[1], &zero, sizeof zero), 0);

    // Missing required keys, or a text that is not JSON: no answer, nothing sent.
    expect_silent(post("/6019", R"({"chnid": [1], "area": []})"));
    expect_silent(post("/6019", R"({"cnt": 1, "chnid": [1]})"));
    expect_silent(post("/6019", R"({"cnt": 1, "area": []})"));
    expect_silent(post("/6019", "[1,2"));
    // "chnid" that is not an array marks nothing rather than failing.
    expect_text(post("/6019", R"({"cnt": 1, "chnid": 4, "area": 5})"), "OK");
    auto all = requests(REQ_CAMERA_PRIVACY_MASK_SET);
    // Two requests in all: the first post and the one just above. The four silent posts in between
    // must not have added any.
    ASSERT_EQ(all.size(), 2u);
    ASSERT_TRUE(payload_as(all[1], &set));
    EXPECT_EQ(std::string(set.chn, 64), std::string(64, '0'));
}

// Fills every slot whatever max_sum is, so the number of areas in the answer shows which count the
// handler goes by. With max_sum 2 it lists 2, although num is 3 and mosaicNum is 4.
ipc_privacy_mask_info camera_masks(int max_sum)
{
    ipc_privacy_mask_info m;
    std::memset(&m, 0, sizeof m);
    m.id = 2;
    m.enable = 1;
    m.num = 3;
    m.cgiSdkFlag = 1;
    std::strcpy(m.sdkversion, "v2.1");
    m.maxPtzZoomRatio = 30;
    m.areaEnable = 1;
    std::strcpy(m.colorList, "0,1,2");
    for (int i = 0; i < IPC_MASK_AREA_COUNT; i++) {
        m.area[i].area_id = i;
        m.area[i].enable = 1;
        m.area[i].start_x = i;
        m.area[i].start_y = 2 * i;
        m.area[i].area_width = 3 * i;
        m.area[i].area_height = 4 * i;
        m.area[i].fill_color = 1;
        m.area[i].ratio = 5;
        std::snprintf(m.area[i].name, sizeof m.area[i].name, "m%d", i);
    }
    m.mosaicSupport = 1;
    m.mosaicNum = 4;
    m.colorSupport = 1;
    m.maxMaskSum = max_sum;
    return m;
}

// Expected answer with the first `shown` areas. The 460 x 260 frame is not taken from the record,
// and left, top, right and bottom repeat the start and size values as they are: area 1 has start
// 1, 2 and size 3, 4, so right is 3 and bottom is 4.
std::string camera_masks_json(int shown)
{
    std::string s = R"([{"id": 2, "num": 3, "maxPtzZoomRatio": 30, "areaEnable": 1, "enable": 1,
        "sdkversion": "v2.1", "cgiSdkFlag": 1, "colorList": "0,1,2", "mosaicSupport": 1, "mosaicNum": 4,
        "colorSupport": 1, "maxMaskSum": )";
    // Showing 28 areas stands for the camera that reports 40: the list is cut to the slots of the
    // record, but maxMaskSum is still answered as 40.
    s += std::to_string(shown == 28 ? 40 : shown) + ", \"area\": [";
    for (int i = 0; i < shown; i++) {
        std::string x = std::to_string(i), y = std::to_string(2 * i), w = std::to_string(3 * i),
                    h = std::to_string(4 * i);
        s += (i ? ", " : "") + std::string("{\"area_id\": ") + x + ", \"enable\": 1, \"start_x\": " + x +
             ", \"start_y\": " + y + ", \"area_width\": " + w + ", \"area_height\": " + h +
             ", \"width\": 460, \"height\": 260, \"fill_color\": 1, \"left\": " + x + ", \"top\": " + y +
             ", \"right\": " + w + ", \"bottom\": " + h + ", \"ratio\": 5, \"name\": \"m" + x + "\"}";
    }
    return s + "]}]";
}

TEST_F(Privacy, CameraMasksQuery)
{
    answer(REQ_CAMERA_PRIVACY_MASK_GET, fc_bytes(camera_masks(2)));
    expect_json(post("/6115", R"({"id": 2})"), camera_masks_json(2));
    // The query sent to the core is just the channel as a 32-bit number.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_CAMERA_PRIVACY_MASK_GET), 2);
}

TEST_F(Privacy, CameraMasksQueryListsNoMoreThanTheRecordHolds)
{
    answer(REQ_CAMERA_PRIVACY_MASK_GET, fc_bytes(camera_masks(40)));
    expect_json(post("/6115", R"({"id": 2})"), camera_masks_json(28));
}

TEST_F(Privacy, CameraQueriesFailWithTheTextError)
{
    // No answer in time; an answer shorter than one record; a channel out of range (not sent).
    expect_text(post("/6115", R"({"id": 2})"), "CGI ERROR");
    expect_text(post("/6116", R"({"id": 2})"), "CGI ERROR");
    expect_text(post("/6130", R"({"id": 2})"), "CGI ERROR");
    // These replies apply to the posts that follow; the three posts above ran without any.
    answer(REQ_CAMERA_PRIVACY_MASK_GET, std::string(2831, '\1'));
    answer(REQ_CAMERA_MODEL_TYPE_GET, "");
    expect_text(post("/6115", R"({"id": 2})"), "CGI ERROR");
    expect_text(post("/6116", R"({"id": 2})"), "CGI ERROR");
    expect_text(post("/6115", R"({"id": 64})"), "CGI ERROR");
    expect_text(post("/6116", R"({"id": -1})"), "CGI ERROR");
    // The fisheye query refuses silently.
    expect_silent(post("/6130", R"({"id": 64})"));
    expect_silent(post("/6115", "x"));
    // Three requests went unanswered and two got short answers. The posts with channels 64 and -1
    // and the broken text were turned down before sending.
    EXPECT_EQ(requests().size(), 5u);
}

TEST_F(Privacy, ModelTypeAndFisheyeMode)
{
    // The reply holds two numbers and only the first is answered, so a longer reply is accepted.
    answer(REQ_CAMERA_MODEL_TYPE_GET, fc_bytes(int32_t{7}) + fc_bytes(int32_t{9}));
    expect_json(post("/6116", R"({"id": 4})"), R"({"result": 7})");

    fisheye_mode f = {9, 1, 3, 2, 0};
    // The extra 19 bytes check that a reply longer than the record is still read from its start.
    answer(REQ_FISHEYE_MODE_GET, fc_bytes(f) + std::string(19, '\0'));
    expect_json(post("/6130", R"({"id": 9})"),
                R"({"chnid": 9, "result": 0, "fishmount": 1, "fishdisplay": 3, "fishcorrect": 2})");

    auto reqs = requests();
    EXPECT_EQ(one_request<int32_t>(reqs, REQ_CAMERA_MODEL_TYPE_GET), 4);
    EXPECT_EQ(one_request<int32_t>(reqs, REQ_FISHEYE_MODE_GET), 9);
}

TEST_F(Privacy, DeleteOneCameraArea)
{
    // 63 and 24 are the highest values accepted; the refused list below starts one above each.
    expect_text(post("/6173", R"({"chan_id": 63, "area_id": 24})"), "OK");
    auto del = one_request<privacy_mask_del>(requests(), REQ_CAMERA_PRIVACY_MASK_DEL);
    EXPECT_EQ(del.chn, 63);
    EXPECT_EQ(del.area_id, 24);

    const char *refused[] = {
        R"({"chan_id": 1, "area_id": 25})", R"({"chan_id": 64, "area_id": 0})",
        R"({"chan_id": -1, "area_id": 0})", R"({"chan_id": 1, "area_id": -1})",
        "not json", "",
    };
    for (const char *body : refused) {
        SCOPED_TRACE(body);
        CgiAnswer a = post("/6173", body);
        EXPECT_EQ(a.headers, kJsonHeader);
        // The key has no quotes, so this body is not valid JSON although the header says so; it
        // has to be compared as plain text.
        EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
    }
    // Only the first, accepted post reached the core.
    EXPECT_EQ(requests().size(), 1u);
}

} // namespace

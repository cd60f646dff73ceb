/*
 * Checks the converters that turn the JSON of a page into fixed arrays of event-action rows, with
 * no database involved. The tests parse a JSON text, hand it to a converter and compare the rows
 * with expected values, several of them byte for byte over the whole output. Outputs are often
 * filled with a marker byte first, so that a cleared field can be told from one the converter left
 * alone. Together they pin down the limits: 64 sources, 64 rows a source, 64 mask bits and texts
 * cut to a fixed length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/json.h"

namespace {

JsonPtr parse(const std::string &text)
{
    // The parser returns a reference that the pointer now owns. A syntax error gives null, and
    // EXPECT_TRUE prints the text but lets the test go on with that null.
    JsonPtr p(json_tokener_parse(text.c_str()));
    EXPECT_TRUE(p) << text;
    return p;
}

// The 64-by-64 row blocks are too large for the stack of every target: heap, zeroed.
struct WhiteBlock {
    // The first index is the source id, the second the position in that source's list. Wrapping
    // the array in a struct lets make_unique value-initialize it and sizeof cover all of it.
    white_led_param r[MAX_EVENT_SOURCES][MAX_EVENT_ROWS];
};
struct WarnBlock {
    warning_light_param r[MAX_EVENT_SOURCES][MAX_EVENT_ROWS];
};

TEST(CopyFlag, Cases)
{
    struct Case {
        const char *json;
        // Bit n stands for channel n. The count limits how many elements are read: 2 of [4, 9, 10]
        // gives bits 4 and 9. A count beyond the array stops at its end, and a zero or negative
        // one gives no bits. Channels outside 0..63 are dropped, the text "5" counts as 5, and a
        // null element does not turn into bit 0.
        chn_mask want;
    } cases[] = {
        {R"({"copyCnt": 3, "copyChn": [0, 63, 64]})", (1ULL << 0) | (1ULL << 63)},
        {R"({"copyCnt": 0, "copyChn": [1, 2]})", 0},
        {R"({"copyCnt": -4, "copyChn": [1, 2]})", 0},
        {R"({"copyCnt": 5, "copyChn": [4, 9]})", (1ULL << 4) | (1ULL << 9)},
        {R"({"copyCnt": 2, "copyChn": [4, 9, 10]})", (1ULL << 4) | (1ULL << 9)},
        {R"({"copyCnt": 2147483647, "copyChn": [-1, 7, 1000, null, "5"]})", (1ULL << 7) | (1ULL << 5)},
        {R"({"copyCnt": 3})", 0},
        {R"({"copyChn": [1]})", 0},
        {R"({"copyCnt": 3, "copyChn": 5})", 0},
        {R"({"copyCnt": 3, "copyChn": {"0": 1}})", 0},
    };
    for (const Case &c : cases) {
        JsonPtr obj = parse(c.json);
        EXPECT_EQ(get_copy_flag_by_json(obj.get(), "copyChn", "copyCnt"), c.want) << c.json;
    }
    // The object itself is valid and would give bit 1, so each 0 below can come only from the null
    // argument.
    JsonPtr obj = parse(R"({"copyCnt": 1, "copyChn": [1]})");
    EXPECT_EQ(get_copy_flag_by_json(nullptr, "copyChn", "copyCnt"), 0u);
    EXPECT_EQ(get_copy_flag_by_json(obj.get(), nullptr, "copyCnt"), 0u);
    EXPECT_EQ(get_copy_flag_by_json(obj.get(), "copyChn", nullptr), 0u);
}

TEST(TriChnAlarms, RoundTripAndPartialInput)
{
    JsonPtr arr(get_event_chn_alarmout_object("cam3-out1", "cam5-out2"));
    EXPECT_STREQ(json_object_to_json_string_ext(arr.get(), JSON_C_TO_STRING_PLAIN),
                 R"(["cam3-out1","cam5-out2"])");
    JsonPtr obj(json_object_new_object());
    // Adding to an object hands over one reference. The extra json_object_get lets arr and obj
    // each release their own; without it the array would be released twice.
    json_object_object_add(obj.get(), "triChnAlarms", json_object_get(arr.get()));
    tri_chn_alarm_item out[2] = {};
    ASSERT_EQ(get_event_chn_alarmout_by_object(7, obj.get(), "triChnAlarms", out), 0);
    EXPECT_EQ(out[0].id, 7);
    EXPECT_EQ(out[0].index, 0);
    EXPECT_STREQ(out[0].text, "cam3-out1");
    EXPECT_EQ(out[1].id, 7);
    EXPECT_EQ(out[1].index, 1);
    EXPECT_STREQ(out[1].text, "cam5-out2");

    // One element fills row 0 only; row 1 keeps what the caller put there. Texts are cut
    // to 64 characters.
    tri_chn_alarm_item kept[2] = {};
    // Id 9 differs from the id 2 passed below, so a row 1 rewritten by the converter would show.
    kept[1] = {9, 1, "old", {}};
    JsonPtr one = parse(R"({"triChnAlarms": [")" + std::string(80, 'z') + R"("]})");
    ASSERT_EQ(get_event_chn_alarmout_by_object(2, one.get(), "triChnAlarms", kept), 0);
    EXPECT_EQ(std::string(kept[0].text), std::string(64, 'z'));
    EXPECT_EQ(kept[0].id, 2);
    EXPECT_EQ(kept[1].id, 9);
    EXPECT_STREQ(kept[1].text, "old");
}

TEST(WhiteLed, ObjectAndArrayFormsGiveTheSameRows)
{
    auto a = std::make_unique<WhiteBlock>();
    auto b = std::make_unique<WhiteBlock>();
    // Only this block starts dirty. It has to end up equal to the zeroed one, which proves that
    // the converter clears all sources and not just row 5.
    std::memset(a.get(), 0x7F, sizeof(WhiteBlock));
    JsonPtr objs = parse(R"({"whiteInfo": [{"chnid": 2, "mode": 1, "time": 10}]})");
    JsonPtr arrs = parse(R"({"whiteInfo": [[2, 1, 10]]})");
    ASSERT_EQ(get_white_params_by_json(5, a->r, objs.get(), "whiteInfo"), 0);
    ASSERT_EQ(get_white_params_by_json(5, b->r, arrs.get(), "whiteInfo"), 0);
    auto want = std::make_unique<WhiteBlock>();
    // The element [2, 1, 10] becomes chnid 2, mode 1, time 10, and the source id 5 goes in front.
    want->r[5][0] = {5, 2, 1, 10};
    EXPECT_EQ(std::memcmp(a.get(), want.get(), sizeof(WhiteBlock)), 0);
    EXPECT_EQ(std::memcmp(b.get(), want.get(), sizeof(WhiteBlock)), 0);
}

TEST(WhiteLed, EmptyListKeepsOwnerAndLongListStopsAt64)
{
    auto rows = std::make_unique<WhiteBlock>();
    JsonPtr empty = parse(R"({"whiteInfo": []})");
    ASSERT_EQ(get_white_params_by_json(5, rows->r, empty.get(), "whiteInfo"), 0);
    EXPECT_EQ(rows->r[5][0].id, 5);

    std::string list = "[";
    // Element i carries chnid i, so row 63 must hold 63 and elements 64 to 69 must be dropped.
    // Source 63 is the last one in the block, where a 65th row would land past its end.
    for (int i = 0; i < 70; i++)
        list += (i ? "," : "") + std::string("{\"chnid\":") + std::to_string(i) + ",\"mode\":1,\"time\":3}";
    JsonPtr many = parse("{\"whiteInfo\": " + list + "]}");
    ASSERT_EQ(get_white_params_by_json(63, rows->r, many.get(), "whiteInfo"), 0);
    EXPECT_EQ(rows->r[63][63].chnid, 63);
    EXPECT_EQ(rows->r[5][0].id, 0);  // the whole block was cleared

    // A null element ends the list; a missing key inside an element reads as 0.
    JsonPtr gap = parse(R"({"whiteInfo": [{"chnid": 1}, null, {"chnid": 3}]})");
    ASSERT_EQ(get_white_params_by_json(0, rows->r, gap.get(), "whiteInfo"), 0);
    EXPECT_EQ(rows->r[0][0].chnid, 1);
    EXPECT_EQ(rows->r[0][0].time, 0);
    // Were the null merely skipped, chnid 3 would turn up here or in row 2. Both stay 0.
    EXPECT_EQ(rows->r[0][1].chnid, 0);
    EXPECT_EQ(rows->r[0][2].chnid, 0);
}

TEST(WhiteLed, PeopleCountingGroupRowsAreNotCleared)
{
    // This converter takes the rows of a single group, not the whole block, and leaves rows it
    // does not fill as they are. A caller that stores the array must therefore zero it first.
    white_led_param out[MAX_EVENT_ROWS];
    for (auto &r : out)
        r = {99, 99, 99, 99};
    JsonPtr obj = parse(R"({"whiteInfo": [[4, 2, 30]]})");
    ASSERT_EQ(get_pcnt_white_params_by_json(3, out, obj.get(), "whiteInfo"), 0);
    EXPECT_EQ(out[0].id, 3);
    EXPECT_EQ(out[0].chnid, 4);
    EXPECT_EQ(out[0].mode, 2);
    EXPECT_EQ(out[0].time, 30);
    EXPECT_EQ(out[1].id, 99);
}

TEST(WarningLight, BothFormsAndLastSource)
{
    auto rows = std::make_unique<WarnBlock>();
    std::memset(rows.get(), 0x11, sizeof(WarnBlock));
    JsonPtr objs = parse(R"({"warningLightInfo": [{"chnid": 8, "time": 20}, {"chnid": 9, "time": 5}]})");
    ASSERT_EQ(get_warning_light_params_by_json(63, rows->r, objs.get(), "warningLightInfo"), 0);
    auto want = std::make_unique<WarnBlock>();
    // Chnid 8 and time 20 come from the request. The other fields must be 0 rather than the 0x11
    // fill, since the whole block is compared.
    want->r[63][0] = {63, 8, 0, 0, 20, 0};
    want->r[63][1] = {63, 9, 0, 0, 5, 0};
    EXPECT_EQ(std::memcmp(rows.get(), want.get(), sizeof(WarnBlock)), 0);

    JsonPtr arrs = parse(R"({"warningLightInfo": [[8, 20], [9, 5]]})");
    ASSERT_EQ(get_warning_light_params_by_json(63, rows->r, arrs.get(), "warningLightInfo"), 0);
    EXPECT_EQ(std::memcmp(rows.get(), want.get(), sizeof(WarnBlock)), 0);
}

TEST(HttpNotification, TextsArePlainAndCut)
{
    http_notification_param p;
    std::memset(&p, 0x33, sizeof p);
    // The escapes must come through as typed: %20 stays three characters and is not decoded to a
    // space.
    std::string url = "http://host/notify?msg=a%20b&x=%25";
    JsonPtr obj = parse(R"({"httpParams": {"url": ")" + url + R"(", "username": ")" +
                        std::string(100, 'u') + R"("}})");
    ASSERT_EQ(get_http_params_by_json(12, &p, obj.get(), "httpParams"), 0);
    EXPECT_EQ(p.id, 12);
    EXPECT_EQ(std::string(p.url), url);
    EXPECT_EQ(std::string(p.username), std::string(96, 'u'));
    EXPECT_STREQ(p.password, "");  // absent: empty here, the writer keeps the stored one
    // The record was filled with 0x33, so a 0 here shows that the converter also resets what the
    // request cannot name.
    EXPECT_EQ(p.reserved, 0);

    std::string long_url(600, 'h');
    JsonPtr big = parse(R"({"httpParams": {"url": ")" + long_url + R"(", "password": ")" +
                        std::string(70, 'p') + R"("}})");
    ASSERT_EQ(get_http_params_by_json(1, &p, big.get(), "httpParams"), 0);
    // The 600 characters are cut to 512 and still end in a NUL, or strlen would run on.
    EXPECT_EQ(std::strlen(p.url), 512u);
    EXPECT_EQ(std::string(p.password), std::string(64, 'p'));
}

TEST(PtzParams, ConvertsAtMost64Rows)
{
    std::string list = "[";
    // Channel is i + 1 and preset is i, so the last row kept has channel 64 and preset 63. The
    // 65th element has no row to go to.
    for (int i = 0; i < 65; i++)
        list += (i ? "," : "") + std::string("{\"acto_ptz_channel\":") + std::to_string(i + 1) +
                ",\"acto_ptz_type\":1,\"acto_ptz_preset\":" + std::to_string(i) +
                ",\"acto_ptz_patrol\":2,\"acto_ptz_pattern\":3}";
    JsonPtr arr = parse(list + "]");
    event_ptz_param out[MAX_EVENT_ROWS];
    std::memset(out, 0x44, sizeof out);
    ASSERT_EQ(get_ptz_params_by_json(4, EVENT_PTZ_MOTION, arr.get(), out), 0);
    EXPECT_EQ(out[63].acto_ptz_channel, 64);
    EXPECT_EQ(out[63].acto_ptz_preset, 63);
    // First element traced: source 4, channel 1, type 1, preset 0, patrol 2, pattern 3. Comparing
    // bytes also requires the one remaining field to be 0 instead of the 0x44 fill.
    event_ptz_param want = {4, 1, 0, 1, 0, 2, 3};
    EXPECT_EQ(std::memcmp(&out[0], &want, sizeof want), 0);

    // An empty list still names the source in row 0.
    JsonPtr none = parse("[]");
    ASSERT_EQ(get_ptz_params_by_json(9, EVENT_PTZ_PEOPLECNT, none.get(), out), 0);
    event_ptz_param zero[MAX_EVENT_ROWS] = {};
    // The array still holds 64 converted rows at this point, so equality means that the empty list
    // wiped them all.
    zero[0].chn_id = 9;
    EXPECT_EQ(std::memcmp(out, zero, sizeof out), 0);

    std::memset(out, 0x44, sizeof out);
    EXPECT_EQ(get_ptz_params_by_json(64, EVENT_PTZ_MOTION, arr.get(), out), -1);
    EXPECT_EQ(get_ptz_params_by_json(-1, EVENT_PTZ_MOTION, arr.get(), out), -1);
    // Four untouched 0x44 bytes read as one int: the id is checked before anything is cleared.
    EXPECT_EQ(out[0].chn_id, 0x44444444);
}

} // namespace

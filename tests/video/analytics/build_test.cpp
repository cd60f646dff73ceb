// The analytics builders: request JSON to records and records to answers, without I/O.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/video/analytics/vca_samples.h"
#include "webcgi/video/analytics/vca_build.h"
#include "webcgi/video/analytics/vca_coord.h"
#include "webcgi/frontend/json.h"

namespace {

// Runs the analytics builders on in-memory JSON and records, with no service or database behind
// them. The tests go from the shared helpers for coordinates, position texts and region polygons
// to the builders that turn requests into records and records into answers. Coordinates move
// between the camera's stream size and a fixed web frame of 460 by 260, and several builders raise
// a converted 0 to 1. Some records are reused between calls, so a value left over from the call
// before would fail the test.
JsonPtr parse(const std::string &text)
{
    JsonPtr j(json_tokener_parse(text.c_str()));
    EXPECT_TRUE(j) << text;
    return j;
}

// Takes over obj and releases it on return. The text belongs to the object, but it is copied into
// the returned string before hold is destroyed. A null obj gives an empty string, and the plain
// style adds no spaces, so expected texts compare byte for byte.
std::string answer_text(json_object *obj)
{
    JsonPtr hold(obj);
    return obj ? json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PLAIN) : "";
}

TEST(VcaCoord, StreamAndWebFrame)
{
    // Stream to web is value * 460 / width and value * 260 / height, rounded to nearest: 1919 *
    // 460 / 1920 = 459.8 gives 460, 2 gives 0.48 and so 0, 3 gives 0.72 and so 1. If either stream
    // size is 0, both results are 0.
    struct {
        int w, h, x, y, wx, wy;
    } to_web[] = {
        {1920, 1080, 1919, 1079, 460, 260}, {1920, 1080, 0, 0, 0, 0},  {1920, 1080, 1, 1, 0, 0},
        {1920, 1080, 2, 2, 0, 0},           {1920, 1080, 3, 0, 1, 0},  {0, 1080, 1919, 1079, 0, 0},
        {1920, 0, 1919, 1079, 0, 0},        {704, 576, 352, 288, 230, 130},
        // Values past the 32-bit products are held, not wrapped.
        {1, 1, INT_MAX, INT_MIN, INT_MAX, INT_MIN},
    };
    for (const auto &c : to_web) {
        // -7 is in no expected pair, so an output that is left unwritten shows up.
        int x = -7, y = -7;
        vca_coord_to_web(c.w, c.h, c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.wx) << c.w << "x" << c.h << " " << c.x;
        EXPECT_EQ(y, c.wy) << c.w << "x" << c.h << " " << c.y;
    }
    // The way back is value * width / 460 and value * height / 260: 46 * 1920 / 460 = 192. Here
    // the axes are independent, so width 0 gives x 0 while y is still 1080 / 260 = 4.15, held as
    // 4. The INT_MAX row needs a product wider than 32 bits.
    struct {
        int w, h, x, y, sx, sy;
    } from_web[] = {
        {1920, 1080, 460, 260, 1920, 1080}, {1920, 1080, 46, 26, 192, 108}, {1920, 1080, 0, 0, 0, 0},
        {0, 0, 460, 260, 0, 0},             {0, 1080, 1, 1, 0, 4},          {INT_MAX, INT_MAX, 460, 260, INT_MAX, INT_MAX},
    };
    for (const auto &c : from_web) {
        int x = -7, y = -7;
        vca_coord_from_web(c.w, c.h, c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.sx) << c.w << "x" << c.h << " " << c.x;
        EXPECT_EQ(y, c.sy) << c.w << "x" << c.h << " " << c.y;
    }
    // A null output: nothing written to the other.
    int x = 5;
    // Both pointers must be checked before either is written, or x would already have changed from
    // 5.
    vca_coord_to_web(1920, 1080, 10, 10, &x, nullptr);
    vca_coord_from_web(1920, 1080, 10, 10, &x, nullptr);
    EXPECT_EQ(x, 5);
}

TEST(VcaPosition, TextsToFourValues)
{
    // max is the number of characters read. Missing or empty parts give 0, a fifth part is
    // dropped, a leading space, a sign and trailing letters are tolerated, and numbers past 32
    // bits are held at the limits. The last two cases use the same 32-character text: a limit of
    // 31 turns 123456 into 12345, and 127 keeps it whole.
    struct {
        const char *text;
        size_t max;
        int32_t v[4];
    } cases[] = {
        {"1;2;3;4", 31, {1, 2, 3, 4}},
        {"1;2;3;4;5", 31, {1, 2, 3, 4}},
        {"1;;3", 31, {1, 0, 3, 0}},
        {" -5;+6;x;7abc", 31, {-5, 6, 0, 7}},
        {"", 31, {0, 0, 0, 0}},
        {"99999999999;-99999999999", 31, {INT32_MAX, INT32_MIN, 0, 0}},
        // Cut after 31 characters: the fourth number loses its last digits.
        {"1000000000;1000000000;100;123456", 31, {1000000000, 1000000000, 100, 12345}},
        {"1000000000;1000000000;100;123456", 127, {1000000000, 1000000000, 100, 123456}},
    };
    for (const auto &c : cases) {
        // The 9s prove that the call overwrites four values even for an empty text.
        int32_t v[4] = {9, 9, 9, 9};
        ASSERT_EQ(vca_position_values(c.text, c.max, v), 0);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(v[i], c.v[i]) << c.text << " [" << i << "]";
    }
    int32_t v[4];
    EXPECT_EQ(vca_position_values(nullptr, 31, v), -1);
}

// Four regions of five polygons each, named "r<i>p<j>".
std::string region_info()
{
    std::string s = "[";
    for (int i = 0; i < 4; i++) {
        // objType is i + 2, so in each region it differs from a cleared 0.
        s += (i ? "," : "") + std::string("{\"enable\": 1, \"objType\": ") + std::to_string(i + 2) +
             (i == 0 ? ", \"time\": 9" : "") + ", \"region\": [";
        for (int j = 0; j < 5; j++)
            s += (j ? "," : "") + std::string("{\"polygonX\": \"r") + std::to_string(i) + "p" + std::to_string(j) +
                 "x\", \"polygonY\": \"r" + std::to_string(i) + "p" + std::to_string(j) + "y\"}";
        s += "]}";
    }
    return s + "]";
}

TEST(VcaRegions, PolygonsFilledByRegionType)
{
    // Type 0 fills nothing, not even enable and objType; 1 fills the first polygon; 2 and -1 fill
    // five. The request carries the same full regionInfo each time, so the type alone decides.
    struct {
        int type;
        int polygons;  // filled per region
    } cases[] = {{0, 0}, {1, 1}, {2, 5}, {-1, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        auto req = parse("{\"regionType\": " + std::to_string(c.type) + ", \"regionScene\": 3, \"regionInfo\": " +
                         region_info() + "}");
        auto rec = vca_cleared<vca_event_info>();
        ASSERT_EQ(cgi_set_vca_common_info(rec.get(), req.get()), 0);
        EXPECT_EQ(rec->regionType, c.type);
        EXPECT_EQ(rec->regionScene, 3);
        for (int i = 0; i < 4; i++) {
            const vca_region_info &r = rec->regionInfo[i];
            EXPECT_EQ(r.enable, c.polygons ? 1 : 0);
            EXPECT_EQ(r.objType, c.polygons ? i + 2 : 0);
            EXPECT_EQ(r.time, c.polygons && i == 0 ? 9 : 0) << "time only where the element has it";
            for (int j = 0; j < 5; j++) {
                std::string x = j < c.polygons ? "r" + std::to_string(i) + "p" + std::to_string(j) + "x" : "";
                EXPECT_EQ(std::string(r.polygon[j].polygonX), x) << i << "," << j;
                EXPECT_EQ(r.polygon[j].reserved[0], 0);
            }
        }
    }
    // The left/removed regions take their own flags and the same polygons.
    auto req = parse(R"({"regionType": 1, "regionInfo": [{"leftEnable": 1, "removeEnable": 2,
        "region": [{"polygonX": "a", "polygonY": "b"}, {"polygonX": "c"}]}]})");
    auto lr = vca_cleared<vca_left_remove_info>();
    ASSERT_EQ(cgi_set_left_remove_info(lr.get(), req.get()), 0);
    EXPECT_EQ(lr->regionInfo[0].leftEnable, 1);
    EXPECT_EQ(lr->regionInfo[0].removeEnable, 2);
    EXPECT_STREQ(lr->regionInfo[0].polygon[0].polygonY, "b");
    // The request gives "c" here, but regionType 1 stops after the first polygon.
    EXPECT_STREQ(lr->regionInfo[0].polygon[1].polygonX, "");
    EXPECT_EQ(lr->regionInfo[1].leftEnable, 0) << "a missing element reads as 0";
    // A null record is passed over with 0, not reported as an error.
    EXPECT_EQ(cgi_set_vca_common_info(nullptr, req.get()), 0);
}

TEST(VcaEvent, PagesKindsCodesAndCuts)
{
    // On the region page type 0 is kind 0 and the other values tried give kind 1; the remaining
    // pages have a fixed kind and ignore type. In these rows the set code is 3244 + kind and the
    // query code 3237 + kind, so motion, kind 2, gives 3246 and 3239.
    struct {
        vca_event_page page;
        const char *type;
        int32_t kind, code, query;
    } cases[] = {
        {vca_event_page::region, "0", 0, 3244, 3237},  {vca_event_page::region, "1", 1, 3245, 3238},
        {vca_event_page::region, "7", 1, 3245, 3238},  {vca_event_page::motion, "5", 2, 3246, 3239},
        {vca_event_page::tamper, "0", 3, 3247, 3240},  {vca_event_page::loitering, "2", 5, 3249, 3242},
        {vca_event_page::human, "9", 6, 3250, 3243},
    };
    for (const auto &c : cases) {
        auto req = parse(std::string("{\"chnid\": 70, \"type\": ") + c.type + "}");
        auto rec = std::make_unique<vca_event_info>();
        int32_t kind = -1, code = -1;
        ASSERT_EQ(vca_event_from_json(c.page, req.get(), rec.get(), &kind, &code), 0);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(rec->channel, 70) << "the channel goes out as given";
        EXPECT_EQ(vca_event_query_code(c.page, std::atoi(c.type)), c.query);
    }

    // 400 characters overrun each of these fields. A cut text keeps its closing NUL, so the
    // 64-byte polygonX holds 63 characters, while copyChn has room for 64, one for each channel 0
    // to 63.
    std::string long_text(400, 'z');
    auto req = parse("{\"region\": \"" + long_text + "\", \"polygonX\": \"" + long_text + "\", \"copyChn\": \"" +
                     long_text + "\", \"sensitivity\": 4, \"tracks\": 8}");
    auto rec = std::make_unique<vca_event_info>();
    int32_t kind, code;
    ASSERT_EQ(vca_event_from_json(vca_event_page::motion, req.get(), rec.get(), &kind, &code), 0);
    EXPECT_EQ(std::strlen(rec->region), 299u);
    EXPECT_EQ(std::strlen(rec->polygonX), 63u);
    EXPECT_EQ(std::strlen(rec->copyChn), 64u);
    EXPECT_EQ(rec->sensitivity, 4);
    EXPECT_EQ(rec->tracks, 0) << "motion does not take tracks";

    // Tamper takes only enable and sensitivity.
    req = parse(R"({"region": "abc", "enable": 1, "sensitivity": 2, "regionType": 2, "regionInfo": [{"enable": 1}]})");
    // rec still holds the long texts of the motion call, so the empty region also shows that the
    // builder clears the record first.
    ASSERT_EQ(vca_event_from_json(vca_event_page::tamper, req.get(), rec.get(), &kind, &code), 0);
    EXPECT_STREQ(rec->region, "");
    EXPECT_EQ(rec->regionType, 0);
    EXPECT_EQ(rec->regionInfo[0].enable, 0);
    EXPECT_EQ(rec->enable, 1);
}

TEST(VcaEvent, AWrongTypeRefusesTheRequest)
{
    // A wrong type, in nested regions too, fails the request instead of being read as 0.
    // 4294967296 is 2^32, whose low 32 bits are 0, so plain truncation would let it through as
    // sensitivity 0.
    const char *bodies[] = {
        R"({"chnid": "1"})",        R"({"type": 1.5})",         R"({"enable": true})",
        R"({"region": 5})",         R"({"copyChn": 1})",        R"({"regionType": 1, "regionInfo": [{"enable": "x"}]})",
        R"({"regionType": 1, "regionInfo": [{"region": [{"polygonX": 3}]}]})",
        R"({"sensitivity": 4294967296})",
    };
    for (const char *b : bodies) {
        auto req = parse(b);
        auto rec = std::make_unique<vca_event_info>();
        int32_t kind, code;
        EXPECT_EQ(vca_event_from_json(vca_event_page::region, req.get(), rec.get(), &kind, &code), -1) << b;
    }
}

TEST(VcaEvent, AnswersKeysInPageOrder)
{
    auto rec = vca_sample_event();
    std::memcpy(rec->region, "reg", 4);
    // The answer must stop at the end of the 64-byte field; reading on for a terminator would pull
    // in the bytes that follow it.
    std::memset(rec->polygonX, 'x', sizeof rec->polygonX);  // no NUL in the field
    std::string px(64, 'x');
    struct {
        vca_event_page page;
        std::string json;
    } cases[] = {
        {vca_event_page::region, R"({"region":"reg","enable":1,"sensitivity":2,"objtype":5,"polygonX":")" + px +
                                     R"(","polygonY":"py"})"},
        {vca_event_page::motion, R"({"region":"reg","enable":1,"sensitivity":2,"ignore_time":4,"objtype":5,"polygonX":")" +
                                     px + R"(","polygonY":"py"})"},
        {vca_event_page::tamper, R"({"enable":1,"sensitivity":2})"},
        {vca_event_page::loitering, R"({"region":"reg","enable":1,"time":6,"size":7,"objtype":5,"polygonX":")" + px +
                                        R"(","polygonY":"py"})"},
        {vca_event_page::human, R"({"enable":1,"tracks":8})"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(answer_text(vca_event_answer(c.page, *rec)), c.json);
}

TEST(VcaLine, SetConvertsAndRaisesEveryEnd)
{
    // Each end is scaled to the stream and then raised to at least 1: 230 * 1920 / 460 = 960, 46
    // gives 192, and the missing fourth number is 0 and becomes 1.
    struct {
        std::string body;
        int32_t ends[2][4];  // lines 0 and 1: x1, y1, x2, y2
    } cases[] = {
        {R"({"width": 1920, "height": 1080, "line": [{"position": "0;0;460;260"}, {"position": "230;130;46"}]})",
         {{1, 1, 1920, 1080}, {960, 540, 192, 1}}},
        // Without a stream size every end is 1.
        {R"({"line": [{"position": "100;100;200;200"}, {"position": "1;1;1;1"}]})", {{1, 1, 1, 1}, {1, 1, 1, 1}}},
        // A line's empty text gives 0 (raised to 1), never the values of the line before it.
        {R"({"width": 1920, "height": 1080, "line": [{"position": "460;260;460;260"}, {"position": ""}]})",
         {{1920, 1080, 1920, 1080}, {1, 1, 1, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        auto req = parse(c.body);
        vca_line_info rec;
        ASSERT_EQ(vca_line_from_json(req.get(), &rec), 0);
        EXPECT_EQ(rec.width, 0) << "the stream size is not sent";
        for (int i = 0; i < 2; i++) {
            const vca_line_item &l = rec.line[i];
            EXPECT_EQ(l.x1, c.ends[i][0]);
            EXPECT_EQ(l.y1, c.ends[i][1]);
            EXPECT_EQ(l.x2, c.ends[i][2]);
            EXPECT_EQ(l.y2, c.ends[i][3]);
        }
        EXPECT_EQ(rec.line[3].x1, 1) << "a missing line reads as an empty one";
    }
}

TEST(VcaLine, AnswerConvertsWithoutRaising)
{
    vca_line_info rec;
    std::memset(&rec, 0, sizeof rec);
    rec.enable = 1;
    rec.width = 1920;
    rec.height = 1080;
    rec.objtype = 2;
    // The values are x1, y1, x2, y2 and direction. x2 = 1 scales to 0.24 and is answered as 0,
    // where a set would raise it; y2 = 3 gives 0.72 and so 1.
    rec.line[0] = {1919, 1079, 1, 3, 2, {}};
    EXPECT_EQ(answer_text(vca_line_answer(rec)),
              R"({"line":[{"direction":2,"position":"460;260;0;1"},{"direction":0,"position":"0;0;0;0"},)"
              R"({"direction":0,"position":"0;0;0;0"},{"direction":0,"position":"0;0;0;0"}],)"
              R"("enable":1,"width":1920,"height":1080,"objtype":2})");
    // A width of 0 zeroes y too, although height is still 1080.
    rec.width = 0;
    JsonPtr a(vca_line_answer(rec));
    EXPECT_STREQ(json_object_get_string(qv_json_get(qv_json_array_get(qv_json_get(a.get(), "line"), 0), "position")),
                 "0;0;0;0");
}

TEST(VcaPeople, SetLowBytesLinesAndEnable)
{
    // Byte fields take the low byte of the number: osdType 300 - 256 = 44, direction 259 - 256 =
    // 3, and lineEnable 256 gives 0. Arrays shorter than four lines leave the rest at 0.
    auto req = parse(R"({"chnid": 2, "width": 1920, "height": 1080, "osdType": 300, "lineNum": 2,
        "totalAlarmThreshold": [1, 2, 3, 4], "copyChn": "011",
        "lineEnable": [0, 0, 256, 1], "direction": [1, 2, 3, 259], "alarmEnable": [1],
        "autoResetHour": [0, 5], "alarmThreshold": [[1, 2, 3, 4], [5]],
        "position": ["10;20;30;40", "7", "", "1;2;3;4;5"],
        "effective": [[["00:00", "24:00"]], [], [], [], [], [], []]})");
    auto rec = std::make_unique<vca_people_info>();
    bool enabled = false;
    ASSERT_EQ(vca_people_from_json(req.get(), rec.get(), &enabled), 0);
    EXPECT_EQ(rec->channel, 2);
    EXPECT_EQ(rec->osdType, 44);
    EXPECT_EQ(rec->reserved0[0], 0);
    EXPECT_EQ(rec->lineNum, 2);
    EXPECT_EQ(rec->totalAlarmThreshold[3], 4);
    EXPECT_STREQ(rec->copyChn, "011");
    EXPECT_EQ(rec->line[2].lineEnable, 0) << "256's low byte";
    EXPECT_EQ(rec->line[3].lineEnable, 1);
    EXPECT_EQ(rec->line[3].direction, 3);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(rec->line[0].alarmEnable, 1);
    EXPECT_EQ(rec->line[1].alarmEnable, 0);
    EXPECT_EQ(rec->line[1].autoResetHour, 5);
    EXPECT_EQ(rec->line[1].alarmThreshold[0], 5);
    EXPECT_EQ(rec->line[1].alarmThreshold[1], 0);
    // Counting-line ends go out as the page gives them; short texts leave zeros.
    EXPECT_EQ(rec->line[0].startX, 10);
    EXPECT_EQ(rec->line[0].stopY, 40);
    EXPECT_EQ(rec->line[1].startX, 7);
    // Zero is not raised to 1 here, unlike the ends of crossing lines.
    EXPECT_EQ(rec->line[1].startY, 0);
    EXPECT_EQ(rec->line[2].stopX, 0);
    EXPECT_EQ(rec->line[3].stopY, 4);
    EXPECT_STREQ(rec->effective.schedule_day[0].schedule_item[0].end_time, "24:00");

    // enabled is still true from the call before, so the builder must write false itself.
    req = parse(R"({"lineEnable": [0, 0, 256, 0]})");
    ASSERT_EQ(vca_people_from_json(req.get(), rec.get(), &enabled), 0);
    EXPECT_FALSE(enabled);
    req = parse(R"({"lineEnable": [0, "1"]})");
    EXPECT_EQ(vca_people_from_json(req.get(), rec.get(), &enabled), -1);
}

TEST(VcaPeople, AnswerArraysAndRaisedPositions)
{
    auto rec = vca_cleared<vca_people_info>();
    rec->width = 1920;
    rec->height = 1080;
    rec->osdType = 200;
    rec->lineNum = 1;
    // 0, 540, 1919 and 1079 are the line's ends in stream units. The answer gives them twice, raw
    // in the startX to stopY arrays and scaled in position, where 540 * 260 / 1080 = 130.
    rec->line[0] = {1, 1, 2, 1, 0, 540, 1919, 1079, 3, 4, 5, 6, 1, {}};
    JsonPtr a(vca_people_answer(*rec));
    std::string keys;
    json_object_object_foreach(a.get(), k, v)
    {
        (void)v;
        keys += std::string(k) + ",";
    }
    EXPECT_EQ(keys, "width,height,osdEnable,osdFontSize,osdTextPos,osdType,sensitivity,lineNum,lineEnable,"
                    "autoResetEnable,direction,showCntEnable,startX,startY,stopX,stopY,autoResetWeekday,"
                    "autoResetHour,autoResetMin,autoResetSec,position,");
    // 200 is past 127, so a byte read as signed would answer -56.
    EXPECT_EQ(json_object_get_int(qv_json_get(a.get(), "osdType")), 200);
    EXPECT_EQ(json_object_get_int(qv_json_array_get(qv_json_get(a.get(), "stopX"), 0)), 1919) << "stream values";
    json_object *pos = qv_json_get(a.get(), "position");
    EXPECT_STREQ(json_object_get_string(qv_json_array_get(pos, 0)), "1;130;460;260") << "startX 0 is raised to 1";
    // lineNum is 1, yet the next line is answered as well, with its zeros raised to 1.
    EXPECT_STREQ(json_object_get_string(qv_json_array_get(pos, 1)), "1;1;1;1");
}

TEST(VcaSettings, BoxesConvertedAndRaised)
{
    // The boxes scale like line ends, so 130 * 1080 / 260 = 540, and 0 is raised to 1. The channel
    // is taken unchecked, 99 included.
    auto req = parse(R"({"chnid": 99, "fps": 5, "width": 1920, "height": 1080, "position": [{"minStartX": 0,
        "minStartY": 130, "minWidth": 46, "minHeight": 26, "maxStartX": 460, "maxStartY": 260,
        "maxWidth": 230, "maxHeight": 0}]})");
    vca_settings_info rec;
    ASSERT_EQ(vca_settings_from_json(req.get(), &rec), 0);
    EXPECT_EQ(rec.channel, 99);
    EXPECT_EQ(rec.fps, 5);
    EXPECT_EQ(rec.vcaType, 0);
    EXPECT_EQ(rec.minStartX, 1);
    EXPECT_EQ(rec.minStartY, 540);
    EXPECT_EQ(rec.minWidth, 192);
    EXPECT_EQ(rec.minHeight, 108);
    EXPECT_EQ(rec.maxStartX, 1920);
    EXPECT_EQ(rec.maxHeight, 1);

    // Without "position" every box value is 1.
    req = parse(R"({"width": 1920, "height": 1080})");
    // The same record is filled again, so the 1s replace the values of the first call, and fps is
    // back to 0 in the answer below.
    ASSERT_EQ(vca_settings_from_json(req.get(), &rec), 0);
    EXPECT_EQ(rec.minStartX, 1);
    EXPECT_EQ(rec.maxHeight, 1);

    rec.vcaType = 3;
    // The stream size is kept in this record, unlike the line record, so it can be answered. Boxes
    // of 1 scale to 0 and are raised to 1 again.
    EXPECT_EQ(answer_text(vca_settings_answer(rec)),
              R"({"fps":0,"mode":0,"installation":0,"analysis":0,"width":1920,"height":1080,"vcaType":3,)"
              R"("position":[{"minStartX":1,"minStartY":1,"minWidth":1,"minHeight":1,"maxStartX":1,"maxStartY":1,)"
              R"("maxWidth":1,"maxHeight":1}]})");
    rec.width = 0;
    rec.minWidth = 1920;
    JsonPtr a(vca_settings_answer(rec));
    EXPECT_EQ(json_object_get_int(qv_json_get(qv_json_array_get(qv_json_get(a.get(), "position"), 0), "minWidth")), 1)
        << "stream width 0 answers 1";
}

TEST(VcaPeopleReset, ChannelChecked)
{
    people_count_reset rec;
    auto req = parse(R"({"channel": 5, "line": 2, "resetdb": 1})");
    ASSERT_EQ(vca_people_reset_from_json(req.get(), &rec), 0);
    EXPECT_EQ(rec.channel, 5);
    EXPECT_EQ(rec.line, 2);
    EXPECT_EQ(rec.resetdb, 1);
    // 64 and -1 lie just outside 0 to 63, and a channel given as text is refused as well. The
    // parsed object is a temporary that lives until the call has returned.
    for (const char *b : {R"({"channel": 64})", R"({"channel": -1})", R"({"channel": "1"})"})
        EXPECT_EQ(vca_people_reset_from_json(parse(b).get(), &rec), -1) << b;
}

TEST(VcaLeftRemove, SetAndAnswer)
{
    // regionScene is stored although regionType 0 leaves the regions alone. The answer leaves out
    // regionScene, copyChn and the channel.
    auto req = parse(R"({"chnid": 4, "left_enable": 1, "remove_enable": 1, "min_time": 30, "sensitivity": 2,
        "region": "R", "polygonX": "X", "polygonY": "Y", "copyChn": "1", "regionType": 0, "regionScene": 6,
        "regionInfo": [{"leftEnable": 1}]})");
    auto rec = std::make_unique<vca_left_remove_info>();
    ASSERT_EQ(vca_left_remove_from_json(req.get(), rec.get()), 0);
    EXPECT_EQ(rec->channel, 4);
    EXPECT_EQ(rec->min_time, 30);
    EXPECT_EQ(rec->regionScene, 6);
    EXPECT_EQ(rec->regionInfo[0].leftEnable, 0) << "regionType 0 fills no region";
    EXPECT_STREQ(rec->copyChn, "1");
    EXPECT_EQ(answer_text(vca_left_remove_answer(*rec)),
              R"({"region":"R","left_enable":1,"remove_enable":1,"min_time":30,"sensitivity":2,"polygonX":"X",)"
              R"("polygonY":"Y"})");
}

} // namespace

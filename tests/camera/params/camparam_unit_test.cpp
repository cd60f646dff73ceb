// The request readers of the camera-side settings, in process.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "webcgi/camera/camera.h"
#include "webcgi/camera/params/cam_param_handlers.h"

namespace {

// A text that json-c cannot parse gives a null pointer. EXPECT_TRUE reports it together with the
// text but does not stop, so the null still travels on to the caller.
JsonPtr parse(const std::string &text)
{
    JsonPtr j(json_tokener_parse(text.c_str()));
    EXPECT_TRUE(j) << text;
    return j;
}

// Runs one builder on a request text and returns its result, which these tests compare with a
// record size such as 488 or with CAM_SILENT and CAM_REFUSED. The record is cleared first, so one
// variable can serve several cases without leftovers, and a field the builder leaves alone reads
// as zero. The JSON tree is gone once this returns, so the record must hold its own copies of
// texts.
template <class T>
int build(int (*fn)(json_object *, void *), const std::string &text, T *rec)
{
    std::memset(rec, 0, sizeof *rec);
    JsonPtr j = parse(text);
    return fn(j.get(), rec);
}

TEST(CamParamPause, OnlyTheTwoRateControlKeysArePaused)
{
    // The whole key has to match, letter case included. "ratecontrol12" starts with a listed key
    // and still gets 0, so a prefix compare would fail here, and "Ratecontrol1" would catch a
    // compare that folds case.
    struct {
        const char *key;
        int ms;
    } cases[] = {{"ratecontrol1", 2000}, {"ratecontrol2", 2000}, {"ratecontrol", 0},
                 {"ratecontrol3", 0},    {"Ratecontrol1", 0},    {"ratecontrol12", 0}, {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(cam_param_set_pause_ms(c.key), c.ms) << c.key;
}

TEST(CamParamBuild, EnhancementSetTypesAndChannelList)
{
    ipc_image_enhancement_set s;
    std::string seventy = "[";
    // Seventy entries meet 64 channel slots. The remainder keeps each number a valid channel:
    // entry 63 is 63, and entries 64 to 69 become 0 to 5, so slot 63 shows that the list was cut
    // rather than wrapped around.
    for (int i = 0; i < 70; i++)
        seventy += std::to_string(i % 64) + (i < 69 ? "," : "]");
    // Both "aflevel" and "wdraflevel" are given with different values, so the check for 9 tells
    // which key was read. The 80 letters must shrink to 63 plus a NUL.
    ASSERT_EQ(build(cam_build_enhancement_set,
                    R"({"channel": )" + seventy + R"(, "type": 0, "aflevel": 9, "wdraflevel": 4, "dismode": 5,
                        "exposeregion": ")" + std::string(80, 'e') + R"(", "scenes": [{"deblur": 3}]})",
                    &s),
              488);
    EXPECT_EQ(s.channel[63], 63);
    // The block is plain bytes whose layout depends on the type: type 0 holds the image record,
    // type 2 further down holds one scene. Copying it out avoids reading it through a pointer of
    // another type.
    ipc_image_enhancement b;
    std::memcpy(&b, s.block, sizeof b);
    EXPECT_EQ(b.aflevel, 9) << "the set reads \"aflevel\"";
    EXPECT_EQ(b.dismode, 0) << "read-only key not taken";
    EXPECT_EQ(b.deblur, 0) << "type 0 ignores the scenes";
    EXPECT_EQ(std::string(b.exposeregion), std::string(63, 'e'));

    // Two scenes are sent but the block takes the first, so deblur is 3 and not 8. The 40 letters
    // are cut to 31 plus a NUL.
    ASSERT_EQ(build(cam_build_enhancement_set,
                    R"({"channel": [3, 5], "type": 2, "scenes": [{"deblur": 3, "blcRegionArea": ")" +
                        std::string(40, 'b') + R"("}, {"deblur": 8}]})",
                    &s),
              488);
    EXPECT_EQ(s.channel[0], 3);
    EXPECT_EQ(s.channel[1], 5);
    // Unused channel slots hold -1, because 0 is a channel number. The record was cleared to zero
    // beforehand, so the builder has to write these itself.
    EXPECT_EQ(s.channel[2], -1);
    EXPECT_EQ(s.channel[63], -1);
    ipc_enhancement_scene sc;
    std::memcpy(&sc, s.block, sizeof sc);
    EXPECT_EQ(sc.deblur, 3);
    EXPECT_EQ(std::string(sc.blcRegionArea), std::string(31, 'b'));

    // A type that needs a scene but finds no first one ends silently, whether the list is absent,
    // empty or not an array.
    for (const char *bad : {R"({"type": 1})", R"({"type": 1, "scenes": []})", R"({"type": 1, "scenes": 4})"})
        EXPECT_EQ(build(cam_build_enhancement_set, bad, &s), CAM_SILENT) << bad;
    // A value of the wrong JSON type is refused instead of converted: a digit in quotes, one bad
    // element inside the channel list, or a fraction where an integer belongs.
    for (const char *bad : {R"({"type": "0"})", R"({"channel": [1, "2"]})", R"({"type": 0, "wdrlevel": 1.5})"})
        EXPECT_EQ(build(cam_build_enhancement_set, bad, &s), CAM_REFUSED) << bad;
}

TEST(CamParamBuild, DisplaySetForms)
{
    ipc_image_display_set s;
    ASSERT_EQ(build(cam_build_display_set,
                    R"({"id": 70, "type": 0, "whiteLedLevel": 6, "smartwhitestrength": 2, "chipninterface": "x"})",
                    &s),
              364);
    EXPECT_EQ(s.id, 70) << "not range-checked";
    // The value is read at its byte offset in the block, so the check pins the position in the
    // record as well as the number.
    int32_t v;
    std::memcpy(&v, s.block + 256, 4);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(s.block[88], 0);

    // Type 1 takes its values from the first scene; imageRotation lands at byte 40 of the block.
    ASSERT_EQ(build(cam_build_display_set, R"({"id": 1, "type": 1, "scenes": [{"imageRotation": 3}]})", &s), 364);
    std::memcpy(&v, s.block + 40, 4);
    EXPECT_EQ(v, 3);
    ASSERT_EQ(build(cam_build_display_set, R"({"id": 1, "type": 2, "colorkiller": 1, "scenes": [{"dnMode": 3}]})",
                    &s),
              364);
    // Neither the top-level "colorkiller" nor the scene's "dnMode" may leave a trace, so each byte
    // of the block is checked.
    for (uint8_t byte : s.block)
        ASSERT_EQ(byte, 0) << "type 2 carries only channel and type";
    EXPECT_EQ(build(cam_build_display_set, R"({"id": 1, "type": 1})", &s), CAM_SILENT);
}

TEST(CamParamBuild, DayNightTemplateAndScheduleForm)
{
    ipc_day_night_param p;
    // One template is changed by its id, and the rest of the record stays zero.
    ASSERT_EQ(build(cam_build_day_night_template, R"({"channel": 2, "id": 3, "enable": 1, "minShutter": 7,
                    "maxShutter": 8, "colorMode": 2})",
                    &p),
              1128);
    const auto *bytes = reinterpret_cast<const uint8_t *>(&p);
    int32_t v;
    // Templates are 56 bytes each and start at byte 8, so template 3 begins at 8 + 168 = 176. Its
    // used flag is at 176, minShutter at 204 and colorMode at 228.
    std::memcpy(&v, bytes + 8 + 56 * 3, 4);
    EXPECT_EQ(v, 1) << "template 3 used";
    std::memcpy(&v, bytes + 8 + 56 * 3 + 28, 4);
    EXPECT_EQ(v, 7);
    std::memcpy(&v, bytes + 8 + 56 * 3 + 52, 4);
    EXPECT_EQ(v, 2);
    for (int t : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(p.tmpl[t].used, 0) << t;
    // Just outside the limits: channels end at 63, and template ids run from 0 to 6.
    for (const char *bad : {R"({"channel": 64, "id": 0})", R"({"channel": 1, "id": 7})", R"({"channel": 1, "id": -1})"})
        EXPECT_EQ(build(cam_build_day_night_template, bad, &p), CAM_REFUSED) << bad;

    // Both lists are longer than their room: nine images for seven templates and twelve entries
    // for ten schedule slots. Image i carries i + 1, so the last template kept, number 6, shows 7.
    // The start times repeat after ten entries, so templateId is what tells entry 9 from a later
    // one.
    std::string images = "[", eff = "[";
    for (int i = 0; i < 9; i++)
        images += R"({"enable": )" + std::to_string(i + 1) + "}" + (i < 8 ? "," : "]");
    for (int i = 0; i < 12; i++)
        eff += R"({"startTime": "0)" + std::to_string(i % 10) + R"(:00", "templateId": )" + std::to_string(i) + "}" +
               (i < 11 ? "," : "]");
    ASSERT_EQ(build(cam_build_day_night, R"({"type": 0, "hasSche": 1, "image": )" + images + R"(, "effective": )" +
                                             eff + "}",
                    &p),
              1128);
    EXPECT_EQ(p.tmpl[6].enable, 7);
    EXPECT_EQ(p.hasSche, 1);
    EXPECT_EQ(p.effective[9].templateId, 9);
    EXPECT_EQ(std::string(p.effective[9].startTime), "09:00");
    EXPECT_EQ(p.reserved, 0) << "only 10 slots";
}

TEST(CamParamBuild, DayNightSceneSupplementBranches)
{
    ipc_day_night_param p;
    ipc_day_night_scene s;
    // Each brightness has its own number, so a value that lands in the wrong field shows which key
    // it came from.
    const std::string light = R"("supplementLight": {"type": 2, "whiteLatency": 4, "whiteMode": 1, "irMode": 3,
        "whiteMaxBrightness": 11, "whiteFarMaxBrightness": 21, "whiteNearMaxBrightness": 22,
        "smartWhiteMaxBrightness": 12, "smartWhiteFarMaxBrightness": 23, "smartWhiteNearMaxBrightness": 24,
        "whiteCustomBrightness": 13, "whiteFarCustomBrightness": 25, "whiteNearCustomBrightness": 26,
        "irCustomBrightness": 14, "irFarCustomBrightness": 27, "irNearCustomBrightness": 28,
        "irFarMaxBrightness": 29, "irNearMaxBrightness": 30})";
    // Puts the support flags of one case between a fixed scene list and the fixed light settings.
    // The builder fills the large day and night record, but for type 1 its front part is laid out
    // as a scene record, hence the copy into s. The scenes are nested: the first element of the
    // outer list is itself the list that is read.
    auto run = [&](const std::string &top) {
        int rc = build(cam_build_day_night, R"({"type": 1, "scenes": [[{"minShutter": 5, "colorMode": 1}]], )" + top +
                                                ", " + light + "}",
                       &p);
        std::memcpy(&s, &p, sizeof s);
        return rc;
    };
    // With support off the light settings are ignored although the request carries them, while the
    // scene values are still taken.
    ASSERT_EQ(run(R"("isSupportSupplement": 0)"), 1128);
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.used[0], 1);
    EXPECT_EQ(s.used[1], 1) << "a missing second scene is used with zeros";
    EXPECT_EQ(s.minShutter[0], 5);
    EXPECT_EQ(s.colorMode[0], 1);
    EXPECT_EQ(s.minShutter[1], 0);
    EXPECT_EQ(s.lightType, 0);
    EXPECT_EQ(s.whiteFarMaxBrightness, 0);

    // White is split into near and far, infrared is not. The white fields take their own far and
    // near keys. For infrared the far field carries the common value, 14, the near field stays 0,
    // and the far key's 27 is not used.
    ASSERT_EQ(run(R"("isSupportSupplement": 1, "isSupportSupplementWhiteNearAndFar": 1,
                     "isSupportSupplementIrNearAndFar": 0)"),
              1128);
    EXPECT_EQ(s.lightType, 2);
    EXPECT_EQ(s.whiteLatency, 4);
    EXPECT_EQ(s.whiteFarMaxBrightness, 21);
    EXPECT_EQ(s.whiteNearMaxBrightness, 22);
    EXPECT_EQ(s.smartWhiteFarMaxBrightness, 23);
    EXPECT_EQ(s.smartWhiteNearMaxBrightness, 24);
    EXPECT_EQ(s.whiteFarCustomBrightness, 25);
    EXPECT_EQ(s.whiteNearCustomBrightness, 26);
    EXPECT_EQ(s.irFarCustomBrightness, 14);
    EXPECT_EQ(s.irNearCustomBrightness, 0);
    EXPECT_EQ(s.irFarMaxBrightness, 0);

    // The opposite split, with the white flag left out, which counts as off. The far white fields
    // now carry the common values 11, 12 and 13 and the near ones stay 0, while infrared takes 27
    // to 30.
    ASSERT_EQ(run(R"("isSupportSupplement": 1, "isSupportSupplementIrNearAndFar": 1)"), 1128);
    EXPECT_EQ(s.whiteFarMaxBrightness, 11);
    EXPECT_EQ(s.smartWhiteFarMaxBrightness, 12);
    EXPECT_EQ(s.whiteFarCustomBrightness, 13);
    EXPECT_EQ(s.whiteNearMaxBrightness, 0);
    EXPECT_EQ(s.irFarCustomBrightness, 27);
    EXPECT_EQ(s.irNearCustomBrightness, 28);
    EXPECT_EQ(s.irFarMaxBrightness, 29);
    EXPECT_EQ(s.irNearMaxBrightness, 30);
    EXPECT_EQ(s.irMode, 3);

    // The first scene is required, unlike the second. A plain object in place of the inner list
    // counts as missing too.
    for (const char *bad : {R"({"type": 1})", R"({"type": 1, "scenes": []})", R"({"type": 1, "scenes": [[]]})",
                            R"({"type": 1, "scenes": [{"minShutter": 1}]})"})
        EXPECT_EQ(build(cam_build_day_night, bad, &p), CAM_SILENT) << bad;
    ASSERT_EQ(build(cam_build_day_night, R"({"type": 5, "image": [{"enable": 1}]})", &p), 1128);
    EXPECT_EQ(p.type, 5);
    EXPECT_EQ(p.tmpl[0].used, 0) << "other types carry only the type";
}

TEST(CamParamBuild, ChannelPicksAndAreas)
{
    // "cnt" limits how many entries are looked at, not how many are kept. In the third case 64, 63
    // and 2 are examined, 64 is dropped as out of range, and 9 is never reached. A count larger
    // than the list stops at its end, and a missing count means none.
    struct {
        const char *req;
        std::vector<int32_t> want;
    } cases[] = {
        {R"({"cnt": 2, "chnid": [5, -1]})", {5}},
        {R"({"cnt": 3, "chnid": [5]})", {5}},
        {R"({"cnt": 3, "chnid": [64, 63, 2, 9]})", {63, 2}},
        {R"({"cnt": 0, "chnid": [1]})", {}},
        {R"({"chnid": [1]})", {}},
    };
    for (const auto &c : cases) {
        int32_t list[64];
        JsonPtr j = parse(c.req);
        int n = cam_pick_channels(j.get(), list);
        // The list is not initialised, so only the first n entries may be read; a result of zero
        // or less gives an empty range.
        EXPECT_EQ(std::vector<int32_t>(list, list + (n > 0 ? n : 0)), c.want) << c.req;
    }
    std::string seventy = "[";
    for (int i = 0; i < 70; i++)
        seventy += std::to_string(i) + (i < 69 ? "," : "]");
    ipc_area_set s;
    // Count and list both go past 64, and the count that goes out must match the channels stored.
    // The single area given leaves area 1 at zero.
    ASSERT_EQ(build(cam_build_area_set, R"({"enable": 1, "cnt": 70, "chnid": )" + seventy +
                                            R"(, "area": [{"enable": 1, "left": 2, "top": 3, "right": 4, "bottom": 5}]})",
                    &s),
              584);
    EXPECT_EQ(s.count, 64);
    EXPECT_EQ(s.channel[63], 63);
    EXPECT_EQ(s.area[0].bottom, 5);
    EXPECT_EQ(s.area[1].enable, 0);
}

// A text holding a NUL is refused like a wrong type and leaves the field; a long one is cut
// at a whole UTF-8 character and the rest of the field cleared.
TEST(CamParamRead, TextsRefuseANulAndCutAtWholeCharacters)
{
    struct {
        const char *req;
        int rc;
        std::string want;
    } cases[] = {
        {R"({})", 0, std::string("keep\0\0", 6)},
        {R"({"v": null})", 0, std::string("keep\0\0", 6)},
        {R"({"v": "ab"})", 0, std::string("ab\0\0\0\0", 6)},
        {R"({"v": "abcdefgh"})", 0, std::string("abcde\0", 6)},
        {R"({"v": "abcd\u00e9"})", 0, std::string("abcd\0\0", 6)},
        {R"({"v": "a\u0000b"})", -1, std::string("keep\0\0", 6)},
        {R"({"v": "\u0000"})", -1, std::string("keep\0\0", 6)},
        {R"({"v": 5})", -1, std::string("keep\0\0", 6)},
    };
    for (const auto &c : cases) {
        // The starting text shows whether the field was written at all: a missing or null value
        // succeeds and leaves it alone.
        char field[6] = "keep";
        JsonPtr j = parse(c.req);
        EXPECT_EQ(cam_json_text(qv_json_get(j.get(), "v"), field, sizeof field), c.rc) << c.req;
        EXPECT_EQ(std::string(field, sizeof field), c.want) << c.req;
    }
}

TEST(CamParamBuild, ScheduleSetsAreCutAndTakeTenPeriods)
{
    std::vector<uint8_t> buf(sizeof(ipc_exposure_schedule_set));
    auto *e = reinterpret_cast<ipc_exposure_schedule_set *>(buf.data());
    std::string day = "[";
    // Each period is a list of start, end, action, exposure and gain. The action holds the index,
    // so the last period kept is recognisable as 9.
    for (int i = 0; i < 12; i++)
        day += R"([")" + std::string(40, 's') + R"(", "23:59", )" + std::to_string(i) + ", 100, 7]" + (i < 11 ? "," : "]");
    std::string req = R"({"channel": [4], "schedule": [)" + day + "," + day + "]}";
    JsonPtr j = parse(req);
    ASSERT_EQ(cam_build_exposure_schedule_set(j.get(), e), 29188);
    EXPECT_EQ(e->channel[0], 4);
    EXPECT_EQ(e->channel[1], -1);
    const exposure_period &p = e->schedule.day[1].period[9];
    EXPECT_EQ(std::string(p.start_time), std::string(31, 's'));
    EXPECT_EQ(p.action_type, 9);
    EXPECT_EQ(p.exposure_time, 100);
    EXPECT_EQ(p.gain_level, 7);
    EXPECT_EQ(e->schedule.day[1].period[10].start_time[0], 0) << "periods 10 and 11 go out empty";
    EXPECT_EQ(e->schedule.day[2].period[0].start_time[0], 0);

    std::vector<uint8_t> buf1(sizeof(ipc_schedule_set));
    auto *s = reinterpret_cast<ipc_schedule_set *>(buf1.data());
    // The same request also fits the plain schedule, whose reader accepts the two extra elements
    // of each period.
    ASSERT_EQ(cam_build_schedule_set(j.get(), s), 27716);
    EXPECT_EQ(s->schedule.schedule_day[0].schedule_item[3].action_type, 3);
    JsonPtr bad = parse(R"({"schedule": [[[1, "x", 0]]]})");
    EXPECT_EQ(cam_build_schedule_set(bad.get(), s), CAM_REFUSED) << "a time that is not a text";
}

} // namespace

namespace {

TEST(CamParamRows, EveryPathIsRegisteredUnderTheCameraRight)
{
    std::vector<std::string> want;
    // The two loops cover 10 and 14 paths. The numbers between them, 2029 to 2036, are not checked
    // here.
    for (int n = 2019; n <= 2028; n++)
        want.push_back("/" + std::to_string(n));
    for (int n = 2037; n <= 2050; n++)
        want.push_back("/" + std::to_string(n));
    for (const std::string &p : want) {
        const WebResEntry *row = nullptr;
        for (int i = 0; i < camera_module.resource_count; i++)
            if (p == camera_module.resources[i].path)
                row = &camera_module.resources[i];
        // This has to stop the test, since the next checks read through the row pointer.
        ASSERT_NE(row, nullptr) << p;
        EXPECT_EQ(row->right, web_right::camera) << p;
        EXPECT_EQ(row->upload, web_upload::refused) << p;
    }
    // An answer code without a decoder would leave its reply with nothing to turn it into output,
    // so both the entry and its decoder are required.
    for (int32_t code : {8225, 8226, 7503, 8221, 8222, 8223, 8224, 8278, 8271, 8273, 8275, 8277, 9002, 9003, 9004,
                         8307}) {
        const cgi_answer *a = cgi_module_answer(camera_module, code);
        ASSERT_NE(a, nullptr) << code;
        EXPECT_NE(a->decoder, nullptr) << code;
    }
}

} // namespace

// URL decoding of plates and the detection-settings record, in process.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/qvstd/qvstd_url.h"
#include "webcgi/video/video.h"
#include "webcgi/video/plates/lpr_handlers.h"
#include "webcgi/frontend/json.h"

namespace {

// Calls the decoder and the JSON-to-record functions directly and compares what they return or
// fill in. The decoder works in place, so each text goes through a helper that hands it a writable
// copy. The record tests parse JSON text, fill a zeroed record from it and read single fields
// back; the settings record is also turned into an answer again to check its keys. The last test
// reads the module's resource table without running a handler.
std::string decoded(const std::string &in)
{
    std::string buf = in;
    buf.push_back('\0');
    int n = get_url_decode(buf.data());
    std::string out(buf.c_str());
    // The copy back stops at the first NUL, so a count that differs from the text left in the
    // buffer shows here: "AB%20123" goes in with 8 characters and must return 6.
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
}

TEST(UrlDecode, EscapesAndWhatStaysAsWritten)
{
    // In the second row the expected text is two literals, because an A straight after \xac would
    // be read as one more digit of that escape.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"AB%20123", "AB 123"},
        {"%e4%ba%ac%41", "\xe4\xba\xac" "A"},   // UTF-8 bytes, either case
        {"%E4%BA%AC", "\xe4\xba\xac"},
        {"A+B", "A+B"},                          // "+" is a character of a plate
        {"AB%2", "AB%2"},                        // escape cut short
        {"AB%", "AB%"},
        {"%G1x", "%G1x"},                        // not hexadecimal
        {"%1", "%1"},
        {"a%00b", "a%00b"},                      // no NUL inside a key
        {"%25%32%30", "%20"},                    // decoded once only
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decoded(c.in), c.out) << c.in;
    EXPECT_EQ(get_url_decode(nullptr), -1);
}

TEST(AnprSettings, RecordFromRequestAndAnswerKeys)
{
    JsonPtr req(json_tokener_parse(R"({"enable": 1, "scene": 3, "post_http_user": "u", "in_night_mode": 5,
        "irLedExternalSupport": 6, "region": ["r0", 7, "r2"], "cur_area": "ca",
        "roi": [{"name": "a", "startX": 1, "startY": 2, "endX": 3, "endY": 4}],
        "preset": [[], [null, {"endY": 9}]], "jsonSupport": 1, "aitype": 12,
        "normalPolygons": [{"name": "p", "polygonX": "1,2", "polygonY": "3,4"}]})"));
    ASSERT_TRUE(req);
    anpr_settings s;
    // Later checks expect 0 or "" in fields the request does not fill, which holds only if the
    // record starts out zeroed.
    std::memset(&s, 0, sizeof s);
    // A region that is not a text is refused, never read as "".
    EXPECT_EQ(anpr_settings_from_json(req.get(), &s), -1);
    // The array takes ownership of the new string and releases the 7 it replaces; the request is
    // valid from here on.
    json_object_array_put_idx(json_object_object_get(req.get(), "region"), 1, json_object_new_string("r1"));
    ASSERT_EQ(anpr_settings_from_json(req.get(), &s), 0);
    EXPECT_EQ(s.enable, 1);
    EXPECT_EQ(s.scene, 3);
    // The request carries 5 and 6 for these two keys, yet the record keeps 0: they are not
    // settable from a request.
    EXPECT_EQ(s.in_night_mode, 0);
    EXPECT_EQ(s.irLedExternalSupport, 0);
    EXPECT_STREQ(s.region[1], "r1");
    EXPECT_STREQ(s.region[3], "");
    EXPECT_EQ(s.roi[0].endY, 4);
    // The empty first preset and the null before the area keep their places, so the value lands at
    // [1][1] and does not move up.
    EXPECT_EQ(s.preset[1][1].endY, 9);
    EXPECT_STREQ(s.normalPolygons[0].polygonY, "3,4");

    s.jsonSupport = 1;
    for (int ai : {9, 12}) {
        s.aitype = ai;
        JsonPtr a(anpr_settings_to_json(s));
        // Passing nullptr for the value only asks whether the key exists.
        EXPECT_EQ(json_object_object_get_ex(a.get(), "normalPolygons", nullptr), ai == 12) << ai;
        json_object *preset = qv_json_array_get(json_object_object_get(a.get(), "preset"), 1);
        // The preset areas are answered with "endy" in small letters, while the request and the
        // roi areas spell it "endY".
        EXPECT_EQ(qv_json_get_int(qv_json_array_get(preset, 1), "endy"), 9);
        EXPECT_EQ(qv_json_get_int(qv_json_array_get(json_object_object_get(a.get(), "roi"), 0), "endY"), 4);
    }

    // Only whole numbers are taken: a number in quotes, a fraction and a boolean each refuse the
    // request.
    for (const char *bad : {R"({"scene": "3"})", R"({"roi": [{"startX": 1.5}]})", R"({"enable": true})"}) {
        JsonPtr b(json_tokener_parse(bad));
        EXPECT_EQ(anpr_settings_from_json(b.get(), &s), -1) << bad;
    }
}

TEST(AnprWildcards, FromFormatData)
{
    anpr_wildcards w;
    std::memset(&w, 0, sizeof w);
    JsonPtr noChn(json_tokener_parse(R"({"filter": 1, "wildcards": [{"format": "12345678901234567890"}]})"));
    ASSERT_EQ(anpr_wildcards_from_json(noChn.get(), &w), 0);
    EXPECT_EQ(w.chnid, 0);
    // The 20 digits sent are cut to 15 characters; a long format is not an error.
    EXPECT_STREQ(w.format[0], "123456789012345");
    for (const char *bad : {R"({"chnid": 70})", R"({"chnid": -1})", R"({"chnid": "1"})", "[]"}) {
        JsonPtr b(json_tokener_parse(bad));
        EXPECT_EQ(anpr_wildcards_from_json(b.get(), &w), -1) << bad;
    }
    EXPECT_EQ(anpr_wildcards_from_json(nullptr, &w), -1);
}

TEST(LprTable, EveryPlatePathNeedsTheAnalyticsRight)
{
    // Without the count, a path missing from the table would pass unnoticed, since the checks run
    // only on a match.
    int found = 0;
    for (int i = 0; i < video_module.resource_count; i++) {
        const WebResEntry &e = video_module.resources[i];
        for (const char *p : {"/6180", "/6179", "/6181", "/6182", "/6183", "/6184", "/6185", "/6186", "/6189",
                              "/6190", "/6191"})
            if (std::strcmp(e.path, p) == 0) {
                found++;
                EXPECT_EQ(e.right, web_right::smart_analysis) << p;
                EXPECT_EQ(e.upload, web_upload::refused) << p;
            }
    }
    EXPECT_EQ(found, 11);
}

} // namespace

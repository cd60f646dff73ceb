// Detection settings, the camera's plate filter and zoom state end to end: answers from
// the camera's records, payloads as records, the settings password, the awaited answers.

#include <cstring>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb_anpr.h"
#include "tests/video/plates/lpr_e2e.h"
#include "webcgi/video/plates/lpr_records.h"
#include "webcgi/frontend/schedule.h"
#include "webcgi/frontend/json.h"

namespace {

// Posts settings, zoom, filter and support requests to the pages and checks both ends: the text or
// JSON that comes back, and the requests the pages sent towards the camera. A test first registers
// the camera's answers with `answer` or `rule`, since a request without one stays unanswered, then
// posts, then reads `requests()` and turns payloads back into records. `camera_settings` supplies
// the record for the settings query and for the lookup of a stored password, while `settings_body`
// builds the request for the settings tests. Requests gather over a whole test, so the expected
// lists cover all posts made so far.
anpr_settings camera_settings()
{
    anpr_settings s;
    // fc_bytes sends the whole struct, so fields not set below, padding included, must be zero
    // rather than stack leftovers.
    std::memset(&s, 0, sizeof s);
    s.chnid = 4;
    s.enable = 1;
    s.confidence = 80;
    std::strcpy(s.post_http_user, "poster");
    std::strcpy(s.post_http_password, "cam-secret");
    std::strcpy(s.region[63], "last");
    s.in_night_mode = 1;
    s.irLedExternalSupport = 1;
    s.preset[3][2].endY = 77;
    s.roi[1].endY = 55;
    s.jsonSupport = 1;
    s.aitype = 12;
    std::strcpy(s.normalPolygons[3].polygonX, "1,2,3");
    return s;
}

// Joins the keys in the order json-c holds them, which is insertion order, with a comma after
// each. Comparing the result with one string therefore checks names, completeness and order
// together.
std::string keys_of(json_object *o)
{
    std::string keys;
    json_object_object_foreach(o, k, v)
    {
        (void)v;
        keys += std::string(k) + ",";
    }
    return keys;
}

TEST_F(LprPages, SettingsQueryAnswersTheCameraRecord)
{
    answer(REQ_ANPR_SETTINGS_GET, fc_bytes(camera_settings()));
    CgiAnswer a = post("/6181", R"({"chnid": 4})");
    ASSERT_EQ(a.headers, kJsonHeader);
    JsonPtr got(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(got) << a.body;
    // A missing, extra, renamed or moved key fails here. The trailing comma comes from keys_of.
    EXPECT_EQ(keys_of(got.get()),
              "chnid,enable,resolution_width,resolution_height,area_x,area_y,area_width,area_height,"
              "day_night_mode_enable,scene,direction_enable,region_enable,roiid_enable,process_mode,"
              "repeat_check_time_value,repeat_check_time_unit,post_enable,post_type,post_tcp_port,post_http_user,"
              "post_http_password,post_http_url,confidence,night_mode_enable,night_mode_level,night_mode_starthour,"
              "night_mode_startminute,night_mode_stophour,night_mode_stopminute,night_mode_effective_mode,region,"
              "cur_area,in_night_mode,roi,preset,platecolorEnable,vehicletypeEnable,vehiclecolorEnable,jsonSupport,"
              "irLedExternalSupport,vehicleEnhancement,vehicleBrandEnable,aitype,normalPolygons,");
    // The camera's record holds "cam-secret", yet the page answers an empty string. The key itself
    // stays, as the list above shows.
    EXPECT_STREQ(qv_json_get_string(got.get(), "post_http_password"), "");
    EXPECT_STREQ(qv_json_get_string(got.get(), "post_http_user"), "poster");
    EXPECT_STREQ(json_object_get_string(qv_json_array_get(qv_json_get(got.get(), "region"), 63)), "last");
    EXPECT_EQ(qv_json_get_int(got.get(), "in_night_mode"), 1);
    json_object *preset = qv_json_array_get(qv_json_get(got.get(), "preset"), 3);
    // The key is "endy" here and "endY" for roi below. json-c compares keys by case, so the two
    // spellings are not interchangeable.
    EXPECT_EQ(qv_json_get_int(qv_json_array_get(preset, 2), "endy"), 77);
    EXPECT_EQ(qv_json_get_int(qv_json_array_get(qv_json_get(got.get(), "roi"), 1), "endY"), 55);
    EXPECT_STREQ(qv_json_get_string(qv_json_array_get(qv_json_get(got.get(), "normalPolygons"), 3), "polygonX"),
                 "1,2,3");
    // The query's payload is the bare channel number as a 32-bit integer, not a record.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_ANPR_SETTINGS_GET), 4);
}

TEST_F(LprPages, ChannelQueriesAnswerTheirErrorWithoutAWholeRecord)
{
    // Short answers and no answer give the JSON error; so does a channel out of range.
    answer(REQ_ANPR_SETTINGS_GET, std::string(5495, '\0'));
    // Zeros cut short would still read as plausible zero fields if the length were ignored, so the
    // expected error shows that the size is checked before any field is used.
    answer(REQ_CAMERA_ANPR_FORMAT_GET, std::string(227, '\0'));
    answer(REQ_CAMERA_ZOOM_STATE_GET, std::string(11, '\0'));
    // "/6186" has no rule above, so it covers the case of no answer, while the other three get
    // short ones.
    for (const char *path : {"/6181", "/6190", "/6189", "/6186"}) {
        SCOPED_TRACE(path);
        expect_json_error(post(path, R"({"chnid": 1})"));
        // Channels are refused on both sides of the range, at -1 and 64, as are text that is not
        // JSON and an empty body.
        for (const char *bad : {R"({"chnid": -1})", R"({"chnid": 64})", "x", ""})
            expect_json_error(post(path, bad));
    }
    // Four paths with one valid body each make four requests. The sixteen refused posts must not
    // reach the camera.
    EXPECT_EQ(requests().size(), 4u);
}

TEST_F(LprPages, ZoomStateFilterAndSupportAnswers)
{
    // The three values come back below as chnid, state and zoomNumber, in this order.
    answer(REQ_CAMERA_ZOOM_STATE_GET, fc_bytes(ipc_zoom_state{3, 1, 12}));
    anpr_wildcards w;
    std::memset(&w, 0, sizeof w);
    w.chnid = 3;
    w.filter = 1;
    w.maxPlateCharNum = 8;
    // Index 8 is the last of the nine wildcards, so a list that stops early loses these values.
    w.enable[8] = 1;
    w.cr_count[8] = 6;
    std::strcpy(w.format[8], "AA9999");
    answer(REQ_CAMERA_ANPR_FORMAT_GET, fc_bytes(w));
    answer(REQ_ANPR_SUPPORT_GET, fc_bytes(anpr_support_info{3, 1, 2}));

    expect_json(post("/6189", R"({"chnid": 3})"), R"({"chnid": 3, "state": 1, "zoomNumber": 12})");
    // The 3 in this answer comes from the camera's record, because the request names no channel.
    expect_json(post("/6186", R"({})"), R"({"chnid": 3, "vca_support": 1, "vca_version": 2})");
    CgiAnswer a = post("/6190", R"({"chnid": 3})");
    JsonPtr got(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(got) << a.body;
    EXPECT_EQ(keys_of(got.get()), "chnid,filter,maxPlateCharNum,wildcards,");
    json_object *list = qv_json_get(got.get(), "wildcards");
    ASSERT_EQ(qv_json_array_len(list), 9u);
    EXPECT_STREQ(qv_json_get_string(qv_json_array_get(list, 8), "format"), "AA9999");
    EXPECT_EQ(qv_json_get_int(qv_json_array_get(list, 8), "cr_count"), 6);
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_ANPR_SUPPORT_GET), 0);  // absent "chnid" reads 0
}

TEST_F(LprPages, FilterSetSendsTheWholeRecord)
{
    // A result of 0 from the camera becomes "OK" on the page. Another value becomes "FAILED", as
    // the next test shows with 5.
    answer(REQ_CAMERA_ANPR_FORMAT_SET, fc_bytes(int32_t{0}));
    expect_text(post("/6191", R"({"chnid": 7, "filter": 2, "maxPlateCharNum": 9, "wildcards": [
        {"enable": 1, "cr_count": 3, "format": "12345678901234567890"}, {"enable": 1}, {"format": "x"}]})"),
                "OK");
    anpr_wildcards w = one_request<anpr_wildcards>(requests(), REQ_CAMERA_ANPR_FORMAT_SET);
    EXPECT_EQ(w.chnid, 7);
    EXPECT_EQ(w.filter, 2);
    EXPECT_EQ(w.maxPlateCharNum, 9);
    // The format field has 16 bytes, so the 20 characters sent are cut to 15 and the terminator.
    EXPECT_STREQ(w.format[0], "123456789012345");
    EXPECT_EQ(w.enable[1], 1);
    EXPECT_STREQ(w.format[2], "x");
    anpr_wildcards zero;
    std::memset(&zero, 0, sizeof zero);
    // Three wildcards were sent, so entries 3 to 8 must be zero: six integers of 4 bytes here, six
    // formats of 16 bytes below.
    EXPECT_EQ(std::memcmp(w.enable + 3, zero.enable, 6 * 4), 0);
    EXPECT_EQ(std::memcmp(w.format[3], zero.format[0], 6 * 16), 0);
}

TEST_F(LprPages, FilterSetFailureAndSilence)
{
    fc_rule first = fc_answer(REQ_CAMERA_ANPR_FORMAT_SET, fc_bytes(int32_t{5}));
    // Limits the rule to the first request with this code, so the second post meets silence
    // instead of the failure value.
    first.nth = 1;
    rule(first);
    // A refusal by the camera is plain text, while silence gives the JSON error, so the page can
    // tell them apart.
    expect_text(post("/6191", R"({"chnid": 1})"), "FAILED");
    expect_json_error(post("/6191", R"({"chnid": 1})"));  // second request unanswered
    expect_json_error(post("/6191", R"({"chnid": -1})"));
    expect_json_error(post("/6191", R"({"chnid": 1, "filter": "2"})"));
    // Only the first two posts sent something. The bad channel and the filter given as a string
    // were refused beforehand.
    EXPECT_EQ(requests(REQ_CAMERA_ANPR_FORMAT_SET).size(), 2u);
}

// A printf template with two slots: the password, and extra members just before the closing brace,
// so a non-empty extra must start with a comma. The sixteen preset endY values count up from 1,
// which lets a test tell each zone's place.
const char kSettingsSet[] = R"({"chnid": 4, "enable": 1, "post_http_url": "http://p", "post_http_password": "%s",
    "in_night_mode": 9, "irLedExternalSupport": 9, "region": ["a", "b"], "jsonSupport": 1, "aitype": 12,
    "roi": [{"name": "r", "startX": 1, "startY": 2, "endX": 3, "endY": 4}],
    "preset": [[{"endY": 1}, {"endY": 2}, {"endY": 3}, {"endY": 4}], [{"endY": 5}, {"endY": 6}, {"endY": 7},
    {"endY": 8}], [{"endY": 9}, {"endY": 10}, {"endY": 11}, {"endY": 12}], [{"endY": 13}, {"endY": 14},
    {"endY": 15}, {"name": "last", "endY": 16}]],
    "normalPolygons": [{"name": "n", "polygonX": "1", "polygonY": "2"}]%s})";

std::string settings_body(const char *password, const std::string &extra = "")
{
    char buf[2048];
    // snprintf cuts at the buffer's size, and a cut body would no longer be valid JSON, so a
    // longer template or extra needs a larger buffer.
    std::snprintf(buf, sizeof buf, kSettingsSet, password, extra.c_str());
    return buf;
}

TEST_F(LprPages, SettingsSetBuildsTheRecordFromTheRequest)
{
    answer(REQ_ANPR_SETTINGS_SET, fc_bytes(int32_t{0}));
    expect_text(post("/6182", settings_body("new")), "OK");
    auto reqs = requests();
    ASSERT_EQ(codes(reqs), std::vector<int>{REQ_ANPR_SETTINGS_SET});  // a password given: no query first
    anpr_settings s = one_request<anpr_settings>(reqs, REQ_ANPR_SETTINGS_SET);
    EXPECT_EQ(s.chnid, 4);
    EXPECT_STREQ(s.post_http_password, "new");
    EXPECT_STREQ(s.post_http_url, "http://p");
    // The request carries 9 for this field and the next, but the set does not take them over and
    // sends 0.
    EXPECT_EQ(s.in_night_mode, 0);
    EXPECT_EQ(s.irLedExternalSupport, 0);
    EXPECT_STREQ(s.region[1], "b");
    EXPECT_STREQ(s.region[2], "");
    EXPECT_EQ(s.roi[0].endY, 4);
    // Value g * 4 + i + 1 matches the template's numbering: group 2, zone 1 must hold 10.
    for (int g = 0; g < 4; g++)
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(s.preset[g][i].endY, g * 4 + i + 1) << g << " " << i;
    EXPECT_STREQ(s.preset[3][3].name, "last");
    EXPECT_STREQ(s.normalPolygons[0].polygonY, "2");
    const unsigned char *reserved = s.reserved0;
    // ASSERT stops at the first non-zero byte instead of reporting each one.
    for (size_t i = 0; i < sizeof s.reserved0; i++)
        ASSERT_EQ(reserved[i], 0) << i;

    // Without plate-recognition AI type the polygons are not taken; absent lists go as zeros.
    expect_text(post("/6182", R"({"chnid": 4, "post_http_password": "p", "jsonSupport": 1, "aitype": 9,
        "normalPolygons": [{"name": "n"}]})"),
                "OK");
    // The first set is still in the list, so the new one is at index 1.
    reqs = requests(REQ_ANPR_SETTINGS_SET);
    ASSERT_EQ(reqs.size(), 2u);
    ASSERT_TRUE(payload_as(reqs[1], &s));
    // The first record left "n" here and "r" in roi, so empty names show that the second payload
    // really cleared them.
    EXPECT_STREQ(s.normalPolygons[0].name, "");
    EXPECT_STREQ(s.roi[0].name, "");
}

TEST_F(LprPages, SettingsSetWithoutPasswordKeepsTheCamerasOne)
{
    // The unwaited 1208 is answered at once (with a failure, which must not become the
    // page's answer), the preliminary query only later (within the shortened wait).
    answer(REQ_CAMERA_ANPR_FORMAT_SET, fc_bytes(int32_t{1}));
    rule(fc_answer(REQ_ANPR_SETTINGS_GET, fc_bytes(camera_settings()), 2));
    answer(REQ_ANPR_SETTINGS_SET, fc_bytes(int32_t{0}));
    // The empty password makes the page fetch the camera's record before the set, and formatData
    // makes it send the filter first.
    CgiAnswer a = post("/6182", settings_body("", R"(, "formatData": {"chnid": 4, "filter": 1})"));
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.headers, kTextHeader);
    EXPECT_EQ(a.body, "OK");  // one answer, from the settings set
    auto reqs = requests();
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at commas inside braces.
    ASSERT_EQ(codes(reqs), (std::vector<int>{REQ_CAMERA_ANPR_FORMAT_SET, REQ_ANPR_SETTINGS_GET,
                                             REQ_ANPR_SETTINGS_SET}));
    anpr_settings s = one_request<anpr_settings>(reqs, REQ_ANPR_SETTINGS_SET);
    EXPECT_STREQ(s.post_http_password, "cam-secret");
    EXPECT_EQ(one_request<anpr_wildcards>(reqs, REQ_CAMERA_ANPR_FORMAT_SET).filter, 1);
}

TEST_F(LprPages, SettingsSetWithoutAWholeCameraRecordSendsNothing)
{
    // With a cut record the stored password is unknown, and sending the set anyway would replace
    // it with an empty one.
    answer(REQ_ANPR_SETTINGS_GET, std::string(100, '\0'));
    expect_json_error(post("/6182", settings_body("")));
    EXPECT_TRUE(requests(REQ_ANPR_SETTINGS_SET).empty());
    // No answer to the set itself, a refused camera, and refused requests.
    expect_json_error(post("/6182", R"({"chnid": 1, "post_http_password": "p", "formatData": {"chnid": 70}})"));
    EXPECT_TRUE(requests(REQ_CAMERA_ANPR_FORMAT_SET).empty());  // its channel is out of range
    for (const char *bad : {R"({"chnid": 64})", R"({"chnid": 1, "scene": "x"})", "x", ""})
        expect_json_error(post("/6182", bad));
    // The totals for the whole test: the query comes from the first post, the set from the second,
    // which brought its own password, and the four refused bodies add nothing.
    EXPECT_EQ(codes(requests()), (std::vector<int>{REQ_ANPR_SETTINGS_GET, REQ_ANPR_SETTINGS_SET}));
}

TEST_F(LprPages, SettingsSetDialogWritesThePlateEventSchedule)
{
    // The camera refuses the set, yet the schedule is found in the database below, so storing it
    // does not depend on the camera's answer.
    answer(REQ_ANPR_SETTINGS_SET, fc_bytes(int32_t{1}));
    expect_text(post("/6182", R"({"chnid": 6, "post_http_password": "p", "dialog": {"enable": 1, "effective": )" +
                                  schedule_json("10:00") + "}}"),
                "FAILED");
    week_schedule ws;
    std::memset(&ws, 0, sizeof ws);
    ASSERT_EQ(read_anpr_effective_schedule(qvpath::kDatabase, &ws, 6, -1), 0);
    EXPECT_STREQ(ws.schedule_day[0].schedule_item[0].start_time, "10:00");
    // The dialog's "enable" leaves no trace in the action row, which still equals the defaults.
    EXPECT_EQ(plate_event_row(6), default_row(6));
    EXPECT_EQ(codes(requests()), std::vector<int>{REQ_ANPR_SETTINGS_SET});  // no notice follows
}

} // namespace

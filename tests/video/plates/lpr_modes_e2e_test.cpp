// Plate modes end to end: the action row, schedules and table-keyed parts after a set, the
// query's answer, the notice, and the refusals.

#include <cstring>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb_anpr.h"
#include "tests/video/plates/lpr_e2e.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/plates/lpr_records.h"
#include "webcgi/frontend/action_rows_db.h"
#include "webcgi/frontend/json.h"

namespace {

// Sets plate modes through /6180, reads them back through /6179, and looks directly into the
// database and at the notices sent. One set spreads over an action row, schedules keyed by channel
// and mode, and tables picked by the mode and keyed by channel. The small readers below fetch one
// such part each, so a test can check where a value landed and not just that the page repeats it.
// An accepted set is followed by a notice with channel and mode, and a refused one must leave
// neither a row nor a notice.
const char *const kDb = qvpath::kDatabase;

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failed read the test goes on and reports its other mismatches too.
event_action_info anpr_row(int chn, int mode)
{
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_anpr_event(kDb, &row, chn, mode), 0);
    return row;
}

// The schedule kinds share one reader signature, so the reader is passed in. The result is the
// first period of day 0, the one schedule_json fills, copied into a string before the local
// schedule goes away.
std::string start_of(int (*read)(const char *, week_schedule *, int, int), int chn, int mode)
{
    week_schedule ws;
    std::memset(&ws, 0, sizeof ws);
    EXPECT_EQ(read(kDb, &ws, chn, mode), 0);
    return ws.schedule_day[0].schedule_item[0].start_time;
}

// The same check for schedules that live in a named table, where the id is the channel and the
// mode is expressed by the table's name.
std::string table_start(const char *table, int id)
{
    week_schedule ws;
    std::memset(&ws, 0, sizeof ws);
    EXPECT_EQ(read_event_table_schedule(kDb, &ws, table, id), 0);
    return ws.schedule_day[0].schedule_item[0].start_time;
}

anpr_mode_notice notice_of(const fc_request &r)
{
    // Neither -9 is a valid channel or mode, so a payload that could not be read cannot pass for
    // channel 0, mode 0.
    anpr_mode_notice n{-9, -9};
    EXPECT_TRUE(payload_as(r, &n));
    return n;
}

// Builds the page's text form of a channel mask, where the character at index n stands for bit n.
// The argument must be 0 to 63, as the string is indexed unchecked.
std::string bits(int one)
{
    std::string t(64, '0');
    t[static_cast<size_t>(one)] = '1';
    return t;
}

TEST_F(LprPages, ListModeSetStoresEveryPartAndTheQueryAnswersThem)
{
    // Each schedule starts at a different hour, 01:00 to 07:00, and each interval has its own
    // number, so two parts stored in each other's place would show.
    const std::string body = R"({"chnid": 2, "mode": 0, "enable": 1, "dialog": {"enable": 7,
        "effective": )" + schedule_json("01:00") + R"(, "audible": )" + schedule_json("02:00") +
                             R"(, "email": )" + schedule_json("03:00") + R"(, "ptz": )" + schedule_json("04:00") +
                             R"(, "white": )" + schedule_json("05:00") + R"(, "warningLight": )" +
                             schedule_json("06:00") + R"(, "httpSche": )" + schedule_json("07:00") + R"(,
        "whiteInfo": [{"chnid": 4, "mode": 1, "time": 30}], "warningLightInfo": [{"chnid": 5, "time": 9}],
        "httpParams": {"url": "http://h/%41", "username": "u", "password": "secret"},
        "triChnAlarms": ["3,4"], "triAlarms": 3, "interval": 11, "audioId": 2, "email_interval": 12,
        "email_pic_enable": 1, "tri_channels_pic": "101", "ptz_interval": 13, "alarmout_interval": 14,
        "white_interval": 15, "warning_light_interval": 16, "http_notification_interval": 17,
        "triChannels": ")" + bits(40) + R"(",
        "ptzParams": [{"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 8}]}})";
    expect_text(post("/6180", body), "OK");

    event_action_info row = anpr_row(2, 0);
    EXPECT_EQ(row.enable, 1);  // the page's own key, not the object's
    // The character at index 40 of the text was '1', which gives bit 40 of the mask.
    EXPECT_EQ(row.tri_mask, 1ULL << 40);
    EXPECT_STREQ(row.triChnAlarms[0], "3,4");
    // One list was sent, so the entry after it must be empty.
    EXPECT_STREQ(row.triChnAlarms[1], "");
    EXPECT_EQ(row.triAlarms, 3);
    EXPECT_EQ(row.http_notification_interval, 17);
    EXPECT_STREQ(row.tri_channels_pic, "101");
    EXPECT_EQ(start_of(read_anpr_effective_schedule, 2, 0), "01:00");
    EXPECT_EQ(start_of(read_anpr_audible_schedule, 2, 0), "02:00");
    EXPECT_EQ(start_of(read_anpr_mail_schedule, 2, 0), "03:00");
    EXPECT_EQ(start_of(read_anpr_ptz_schedule, 2, 0), "04:00");
    // For mode 0 these parts go to the "lpr_black" tables, with channel 2 as the id.
    EXPECT_EQ(table_start("lpr_black_whiteled_esche", 2), "05:00");
    EXPECT_EQ(table_start("lpr_black_warning_light_esche", 2), "06:00");
    EXPECT_EQ(table_start("lpr_black_mode_http_notification_sche", 2), "07:00");
    event_ptz_param ptz[MAX_EVENT_ROWS] = {};
    int n = 0;
    ASSERT_EQ(read_ptz_params(kDb, ptz, 15, 2, &n), 0);  // absent type and channel: the mode's own
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ptz[0].acto_ptz_preset, 8);
    // ASSERT, because the next line takes element 0 of the list.
    ASSERT_EQ(codes(requests()), std::vector<int>{REQ_ANPR_MODE_CHANGED});
    anpr_mode_notice note = notice_of(requests()[0]);
    EXPECT_EQ(note.chnid, 2);
    EXPECT_EQ(note.mode, 0);

    // A set without a password keeps the stored one; the query never shows it.
    expect_text(post("/6180", R"({"chnid": 2, "mode": 0, "dialog": {"httpParams": {"url": "x"}}})"), "OK");
    http_notification_param http;
    ASSERT_EQ(read_http_notification_params(kDb, &http, "lpr_black_mode_http_notification_params", 2), 0);
    EXPECT_STREQ(http.password, "secret");
    // The url changed while the password stayed, so the set merges into the stored parameters
    // instead of replacing them whole.
    EXPECT_STREQ(http.url, "x");

    CgiAnswer a = post("/6179", R"({"chnid": 2, "mode": 0})");
    ASSERT_EQ(a.headers, kJsonHeader);
    JsonPtr got(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(got) << a.body;
    std::string keys;
    json_object_object_foreach(got.get(), k, v)
    {
        (void)v;
        keys += std::string(k) + ",";
    }
    // The object's keys in their order, each with a comma after it. Adding a key to the answer
    // means extending this string at the same place.
    EXPECT_EQ(keys, "chnid,mode,enable,triAlarms,interval,email_interval,email_pic_enable,tri_channels_pic,"
                    "ptz_interval,alarmout_interval,white_interval,warning_light_interval,"
                    "http_notification_interval,triChannels,effective,audible,email,ptz,triChnAlarms,white,"
                    "whiteInfo,warningLight,warningLightInfo,httpSche,httpParams,audioId,audioIdMask,ptzParams,");
    // Still 11 after the second set, which named only httpParams: members left out of the dialog
    // keep their stored values.
    EXPECT_EQ(qv_json_get_int(got.get(), "interval"), 11);
    EXPECT_EQ(std::string(qv_json_get_string(got.get(), "triChannels")), bits(40));
    json_object *params = qv_json_get(got.get(), "httpParams");
    EXPECT_STREQ(qv_json_get_string(params, "password"), "");
    EXPECT_STREQ(qv_json_get_string(params, "url"), "x");
    // First index is the day, second the period. A period is sent as an array such as ["02:00",
    // "23:59", 1] but answered as an object with "startTime".
    json_object *aud = qv_json_array_get(qv_json_array_get(qv_json_get(got.get(), "audible"), 0), 0);
    EXPECT_STREQ(qv_json_get_string(aud, "startTime"), "02:00");
    EXPECT_EQ(qv_json_get_int(qv_json_array_get(qv_json_get(got.get(), "ptzParams"), 0), "acto_ptz_preset"), 8);
}

// Mode -1 stores lights, HTTP parameters and PTZ rows in the visitor tables, but its query returns
// the schedule without those parts.
TEST_F(LprPages, PlateEventModeFallsToTheVisitorTablesAndAnswersItsSchedule)
{
    std::string body = R"({"chnid": 5, "mode": -1, "dialog": {"effective": )" + schedule_json("08:00") +
                       R"(, "whiteInfo": [{"chnid": 1, "mode": 2, "time": 3}],
        "httpParams": {"url": "v"}, "ptzParams": [{"acto_ptz_channel": 2, "acto_ptz_type": 1}]}})";
    expect_text(post("/6180", body), "OK");
    white_led_param rows[MAX_EVENT_ROWS] = {};
    // White light rows are found by channel and table name together, so the key must name the
    // visitor table to see what this mode wrote.
    event_table_key key = {5, "lpr_vistor_white_led_params"};
    int n = 0;
    ASSERT_EQ(read_whiteled_params(kDb, rows, &key, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(rows[0].time, 3);
    http_notification_param http;
    ASSERT_EQ(read_http_notification_params(kDb, &http, "lpr_visitor_mode_http_notification_params", 5), 0);
    EXPECT_STREQ(http.url, "v");
    event_ptz_param ptz[MAX_EVENT_ROWS] = {};
    ASSERT_EQ(read_ptz_params(kDb, ptz, 17, 5, &n), 0);
    EXPECT_EQ(n, 1);

    CgiAnswer a = post("/6179", R"({"chnid": 5, "mode": -1})");
    JsonPtr got(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(got) << a.body;
    // Three keys, mode and effective among them: the light, HTTP and PTZ parts stored above are
    // left out of this answer.
    EXPECT_EQ(json_object_object_length(got.get()), 3);
    EXPECT_EQ(qv_json_get_int(got.get(), "mode"), -1);
    json_object *day0 = qv_json_array_get(qv_json_array_get(qv_json_get(got.get(), "effective"), 0), 0);
    EXPECT_STREQ(qv_json_get_string(day0, "startTime"), "08:00");
}

TEST_F(LprPages, SchedulesAloneWriteNoRowAndEveryAcceptedSetIsAnnounced)
{
    expect_text(post("/6180", R"({"chnid": 1, "mode": 2, "dialog": {"audible": )" + schedule_json("09:00") + "}}"),
                "OK");
    EXPECT_EQ(start_of(read_anpr_audible_schedule, 1, 2), "09:00");
    // Compares the whole row byte by byte with the defaults, so a single field written along with
    // the schedule would fail.
    EXPECT_EQ(plate_event_row(1, 2), default_row(1, 2));
    expect_text(post("/6180", R"({"chnid": 1, "mode": 2})"), "OK");  // nothing changed, still announced
    EXPECT_EQ(plate_event_row(1, 2), default_row(1, 2));
    expect_text(post("/6180", R"({"chnid": 1, "mode": 2, "enable": 0, "dialog": {"triChannels": ")" +
                                  std::string(64, '1') + "\"}}"),
                "OK");
    // Sixty-four '1' characters must set all bits, including bit 63, so the mask has to be built
    // in an unsigned 64-bit type.
    EXPECT_EQ(anpr_row(1, 2).tri_mask, ~0ULL);
    auto reqs = requests();
    // Round brackets give three copies of the code. Curly ones would make a list of two numbers, 3
    // and the code.
    ASSERT_EQ(codes(reqs), (std::vector<int>(3, REQ_ANPR_MODE_CHANGED)));
    EXPECT_EQ(notice_of(reqs[1]).mode, 2);
}

TEST_F(LprPages, ModeRefusals)
{
    // Both pages apply the same limits: modes 3 and -2 lie just outside -1 to 2, channel 64 is too
    // high, and a channel given as a string is not converted.
    for (const char *path : {"/6180", "/6179"})
        for (const char *bad : {R"({"chnid": 64, "mode": 0})", R"({"chnid": 0, "mode": 3})",
                                R"({"chnid": 0, "mode": -2})", R"({"chnid": "1", "mode": 0})", "x", ""}) {
            SCOPED_TRACE(std::string(path) + " " + bad);
            expect_json_error(post(path, bad));
        }
    EXPECT_TRUE(requests().empty());
    // The row of channel 0, mode 0 must still hold defaults, so the refused sets stored nothing
    // there.
    EXPECT_EQ(plate_event_row(0, 0), default_row(0, 0));
}

} // namespace

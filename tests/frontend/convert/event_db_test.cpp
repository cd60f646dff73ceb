// The converters that read or write rows, against a database in a temporary root.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_rows.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/action_rows_db.h"
#include "webcgi/frontend/json.h"

namespace {

// The JSON functions take no path and use the device's database, so the direct reads and writes of
// the tests must name the same one to meet them.
const char *const kDb = qvpath::kDatabase;

JsonPtr parse(const std::string &text)
{
    // Takes ownership of the parsed tree. On a syntax error the test is marked failed and goes on
    // with a null pointer.
    JsonPtr p(json_tokener_parse(text.c_str()));
    EXPECT_TRUE(p) << text;
    return p;
}

void expect_json(json_object *got, const std::string &want)
{
    // Compares by structure: the order of keys does not matter, the order of array elements does.
    // The caller keeps ownership of got, and a null got counts as a mismatch.
    JsonPtr w = parse(want);
    EXPECT_TRUE(json_object_equal(got, w.get()))
        << json_object_to_json_string_ext(got, JSON_C_TO_STRING_PLAIN) << " != " << want;
}

// One block holds the rows of all sources, indexed by source and then by position. It is allocated
// on the heap because of its size.
struct WhiteBlock {
    white_led_param r[MAX_EVENT_SOURCES][MAX_EVENT_ROWS];
};
struct WarnBlock {
    warning_light_param r[MAX_EVENT_SOURCES][MAX_EVENT_ROWS];
};

// Follows a list the whole way: request to rows, rows to table, table back to JSON. All tests of
// this process share one database, so each test has to use tables and sources whose contents it
// can predict.
TEST(EventDb, WhiteLedRoundTrip)
{
    const char *list = R"([{"chnid": 2, "mode": 1, "time": 10}, {"chnid": 7, "mode": 0, "time": 60}])";
    JsonPtr req = parse(std::string(R"({"whiteInfo": )") + list + "}");
    auto rows = std::make_unique<WhiteBlock>();
    ASSERT_EQ(get_white_params_by_json(5, rows->r, req.get(), "whiteInfo"), 0);
    // The converter fills the block for all sources, but the writer takes the rows of one, so the
    // caller selects r[5] and passes the same 5 as the source id.
    ASSERT_EQ(write_whiteled_params_all(kDb, rows->r[5], "motion_white_led_params", 5), 0);
    JsonPtr out(get_white_params_json_object(5, "motion_white_led_params"));
    expect_json(out.get(), list);

    // Another source and another table are not touched; an empty list empties the source.
    JsonPtr other(get_white_params_json_object(6, "motion_white_led_params"));
    expect_json(other.get(), "[]");
    JsonPtr elsewhere(get_white_params_json_object(5, "video_loss_white_led_params"));
    expect_json(elsewhere.get(), "[]");
    JsonPtr empty = parse(R"({"whiteInfo": []})");
    // After this row 0 holds id 5 and zeros. Writing it must remove both rows stored above, and a
    // row with nothing but an id must not be answered as a list element.
    ASSERT_EQ(get_white_params_by_json(5, rows->r, empty.get(), "whiteInfo"), 0);
    ASSERT_EQ(write_whiteled_params_all(kDb, rows->r[5], "motion_white_led_params", 5), 0);
    JsonPtr none(get_white_params_json_object(5, "motion_white_led_params"));
    expect_json(none.get(), "[]");

    // Copies reach every source of the mask.
    ASSERT_EQ(get_white_params_by_json(0, rows->r, req.get(), "whiteInfo"), 0);
    // Bits 3 and 63 select the targets. The rows were converted for source 0, yet must be found
    // under source 63, the highest bit of the mask; 1ULL is needed because a plain int cannot be
    // shifted that far.
    ASSERT_EQ(copy_whiteled_params(kDb, "alarm_in_white_led_params", rows->r[0], (1ULL << 3) | (1ULL << 63)), 0);
    JsonPtr copied(get_white_params_json_object(63, "alarm_in_white_led_params"));
    expect_json(copied.get(), list);
}

TEST(EventDb, WarningLightAndGroupWhiteRoundTrip)
{
    // Array form goes in and object form comes out. The element [5, 0] must survive: a time of 0
    // does not make a row unused.
    JsonPtr req = parse(R"({"warningLightInfo": [[4, 30], [5, 0], [6, 9]]})");
    auto rows = std::make_unique<WarnBlock>();
    ASSERT_EQ(get_warning_light_params_by_json(63, rows->r, req.get(), "warningLightInfo"), 0);
    ASSERT_EQ(write_warning_light_params_all(kDb, rows->r[63], "motion_warning_light_params", 63), 0);
    JsonPtr out(get_warning_light_params_json_object(63, "motion_warning_light_params"));
    expect_json(out.get(), R"([{"chnid": 4, "time": 30}, {"chnid": 5, "time": 0}, {"chnid": 6, "time": 9}])");

    // The group converter fills just the rows it has elements for, so the array must start zeroed,
    // or leftovers from the stack would be stored with them.
    white_led_param group[MAX_EVENT_ROWS] = {};
    JsonPtr greq = parse(R"({"whiteInfo": [[1, 2, 3]]})");
    ASSERT_EQ(get_pcnt_white_params_by_json(2, group, greq.get(), "whiteInfo"), 0);
    // Groups have their own writer and reader, which take a group number and no table name.
    ASSERT_EQ(write_peoplecnt_wled_params_all(kDb, group, 2), 0);
    JsonPtr gout(get_pcnt_white_params_json_object(2));
    expect_json(gout.get(), R"([{"chnid": 1, "mode": 2, "time": 3}])");
}

TEST(EventDb, TablesOfAnotherRowAreRefused)
{
    white_led_param rows[MAX_EVENT_ROWS] = {};
    // The row array is valid in all four calls, so the refusal can come only from the table name:
    // one meant for other rows, one for people counting, an unknown one and a null.
    EXPECT_EQ(write_whiteled_params_all(kDb, rows, "motion_warning_light_params", 1), -1);
    EXPECT_EQ(write_whiteled_params_all(kDb, rows, "peoplecnt_wled_param", 1), -1);
    EXPECT_EQ(write_whiteled_params_all(kDb, rows, "no_such_table", 1), -1);
    EXPECT_EQ(write_whiteled_params_all(kDb, rows, nullptr, 1), -1);
    event_table_key key = {1, {}};
    std::memset(key.table, 'a', sizeof key.table);  // no NUL at all
    // Starts at a wrong value on purpose: a refused read must reset the count, or a caller that
    // ignores the result would walk over rows that were not read.
    int count = 5;
    EXPECT_EQ(read_whiteled_params(kDb, rows, &key, &count), -1);
    EXPECT_EQ(count, 0);
    // The functions that answer JSON do not report a refused table. They give the shape the page
    // expects: an empty list here, and a record with its id and empty texts for HTTP.
    JsonPtr out(get_white_params_json_object(1, "camera"));
    expect_json(out.get(), "[]");
    JsonPtr http(get_http_params_json_object(4, "motion_white_led_params"));
    expect_json(http.get(), R"({"chnId": 4, "url": "", "username": "", "password": ""})");
}

TEST(EventDb, HttpPasswordIsNeverAnsweredAndKeptWhenAbsent)
{
    const char *table = "motion_http_notification_params";
    // Needs no initial value, because a successful conversion sets the whole record, including
    // fields the request leaves out.
    http_notification_param row;
    JsonPtr first = parse(R"({"httpParams": {"url": "http://h/x?a=%20", "username": "u", "password": "s3cret"}})");
    ASSERT_EQ(get_http_params_by_json(9, &row, first.get(), "httpParams"), 0);
    ASSERT_EQ(write_http_notification_params(kDb, &row, table), 0);
    JsonPtr out(get_http_params_json_object(9, table));
    // The stored password is s3cret, yet the answer carries an empty text. The escape in the URL
    // comes back undecoded.
    expect_json(out.get(), R"({"chnId": 9, "url": "http://h/x?a=%20", "username": "u", "password": ""})");

    // The page sends back what it got: no password. The stored one stays.
    JsonPtr again = parse(R"({"httpParams": {"url": "http://h/y", "username": "v", "password": ""}})");
    ASSERT_EQ(get_http_params_by_json(9, &row, again.get(), "httpParams"), 0);
    ASSERT_EQ(write_http_notification_params(kDb, &row, table), 0);
    http_notification_param stored;
    std::memset(&stored, 0, sizeof stored);
    // Reading the row directly is the way to see the stored password, since the JSON answer blanks
    // it.
    ASSERT_EQ(read_http_notification_params(kDb, &stored, table, 9), 0);
    EXPECT_STREQ(stored.url, "http://h/y");
    EXPECT_STREQ(stored.password, "s3cret");

    // A new password replaces it.
    JsonPtr change = parse(R"({"httpParams": {"url": "u", "password": "n3w"}})");
    ASSERT_EQ(get_http_params_by_json(9, &row, change.get(), "httpParams"), 0);
    ASSERT_EQ(write_http_notification_params(kDb, &row, table), 0);
    ASSERT_EQ(read_http_notification_params(kDb, &stored, table, 9), 0);
    EXPECT_STREQ(stored.password, "n3w");

    // A copy without a password keeps each target's own; with one it sets it.
    http_notification_param t1{};
    // Source 1 gets a password of its own before the copy, while source 2 stays unwritten, so that
    // both cases can be compared afterwards.
    t1.id = 1;
    qv_copy_text(t1.password, "one");
    ASSERT_EQ(write_http_notification_params(kDb, &t1, table), 0);
    JsonPtr nopass = parse(R"({"httpParams": {"url": "http://copy"}})");
    ASSERT_EQ(get_http_params_by_json(9, &row, nopass.get(), "httpParams"), 0);
    // Bits 1 and 2 are the targets. The row still says id 9, so the copy has to give each stored
    // record the id of its target, as checked below.
    ASSERT_EQ(copy_http_notification_params(kDb, table, &row, (1ULL << 1) | (1ULL << 2)), 0);
    ASSERT_EQ(read_http_notification_params(kDb, &stored, table, 1), 0);
    EXPECT_EQ(stored.id, 1);
    EXPECT_STREQ(stored.url, "http://copy");
    EXPECT_STREQ(stored.password, "one");
    ASSERT_EQ(read_http_notification_params(kDb, &stored, table, 2), 0);
    EXPECT_EQ(stored.id, 2);
    // Nothing was stored for source 2, so there is no password to keep, and the one of source 9
    // must not leak in from the table.
    EXPECT_STREQ(stored.password, "");

    // A source never written reads as an empty row with its id.
    JsonPtr fresh(get_http_params_json_object(30, "face_http_notification_params"));
    expect_json(fresh.get(), R"({"chnId": 30, "url": "", "username": "", "password": ""})");
}

TEST(EventDb, PtzRowsStoreAndAnswer)
{
    JsonPtr arr = parse(R"([
        {"acto_ptz_channel": 3, "acto_ptz_type": 1, "acto_ptz_preset": 7, "acto_ptz_patrol": 0, "acto_ptz_pattern": 2},
        {"acto_ptz_channel": 0, "acto_ptz_type": 2},
        {"acto_ptz_channel": 5, "acto_ptz_type": 2, "acto_ptz_patrol": 4}])");
    // This function returns 1 for stored and 0 for refused, unlike the converters and writers
    // around it, where 0 is success and -1 a refusal.
    ASSERT_EQ(set_ptz_params_by_json(6, EVENT_PTZ_MOTION, arr.get()), 1);
    JsonPtr out(get_ptz_params_json_object(EVENT_PTZ_MOTION, 6));
    // The unused row is left out and the pattern number is not sent.
    expect_json(out.get(), R"([
        {"acto_ptz_channel": 3, "acto_ptz_type": 1, "acto_ptz_preset": 7, "acto_ptz_patrol": 0},
        {"acto_ptz_channel": 5, "acto_ptz_type": 2, "acto_ptz_preset": 0, "acto_ptz_patrol": 4}])");
    // Reads the stored rows without the JSON step, because the pattern number and the source id
    // are not in the answer.
    event_ptz_param rows[MAX_EVENT_ROWS] = {};
    int count = 0;
    ASSERT_EQ(read_ptz_params(kDb, rows, EVENT_PTZ_MOTION, 6, &count), 0);
    EXPECT_EQ(rows[0].acto_ptz_pattern, 2);
    // The third element has the source id too; it is not set in row 0 alone.
    EXPECT_EQ(rows[2].chn_id, 6);

    // Other types and sources are separate; people-counting groups have their own rows.
    JsonPtr loss(get_ptz_params_json_object(EVENT_PTZ_VIDEO_LOSS, 6));
    expect_json(loss.get(), "[]");
    JsonPtr group = parse(R"([{"acto_ptz_channel": 9, "acto_ptz_type": 3}])");
    ASSERT_EQ(set_ptz_params_by_json(4, EVENT_PTZ_PEOPLECNT, group.get()), 1);
    JsonPtr gout(get_ptz_params_json_object(EVENT_PTZ_PEOPLECNT, 4));
    expect_json(gout.get(), R"([{"acto_ptz_channel": 9, "acto_ptz_type": 3, "acto_ptz_preset": 0, "acto_ptz_patrol": 0}])");
    // Number 4 as a motion source must stay empty although group 4 now has a row: the event type
    // is part of the address.
    JsonPtr as_motion(get_ptz_params_json_object(EVENT_PTZ_MOTION, 4));
    expect_json(as_motion.get(), "[]");

    // Refusals store nothing: no array, a source out of range, a store that fails.
    EXPECT_EQ(set_ptz_params_by_json(6, EVENT_PTZ_MOTION, nullptr), 0);
    EXPECT_EQ(set_ptz_params_by_json(64, EVENT_PTZ_MOTION, group.get()), 0);
    EXPECT_EQ(set_ptz_params_by_json(20, EVENT_PTZ_PEOPLECNT, group.get()), 0);
    // Of the three rows stored above, the two with a channel are answered. Still finding two shows
    // that the refused calls replaced nothing.
    JsonPtr still(get_ptz_params_json_object(EVENT_PTZ_MOTION, 6));
    EXPECT_EQ(json_object_array_length(still.get()), 2u);

    // An empty list clears the source.
    JsonPtr empty = parse("[]");
    ASSERT_EQ(set_ptz_params_by_json(6, EVENT_PTZ_MOTION, empty.get()), 1);
    JsonPtr cleared(get_ptz_params_json_object(EVENT_PTZ_MOTION, 6));
    expect_json(cleared.get(), "[]");
}

TEST(EventDb, AudioFileMask)
{
    // Must come before the writes below: rows last for the whole process, and the mask is 0 only
    // while no file is enabled.
    EXPECT_EQ(get_audio_file_id_mask(), 0);
    for (int i : {0, 3}) {
        audio_file_item row{};
        row.id = i;
        row.enable = 1;
        ASSERT_EQ(qvdb_write(kDb, "alarm_audio_file", &row, sizeof row), 0);
    }
    audio_file_item odd{};
    odd.id = 5;
    odd.enable = 2;  // only 1 means enabled
    ASSERT_EQ(qvdb_write(kDb, "alarm_audio_file", &odd, sizeof odd), 0);
    // Files 0 and 3 give 1 + 8 = 9. Counting file 5 as enabled would add 32 and make it 41.
    EXPECT_EQ(get_audio_file_id_mask(), 9);
}

} // namespace

// The converters use the device's database path: give this process a root of its own
// before anything maps a path.
int main(int argc, char **argv)
{
    // Must be a writable array, because mkdtemp replaces the X characters in place with the name
    // it created.
    char tmpl[] = "/tmp/qv.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    setenv("QV_SIM_ROOT", tmpl, 1);
    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    // The database is closed before its directory is deleted, so no open file is left behind in a
    // removed tree.
    qvdb_close_all();
    // With an error code remove_all does not throw, so a failed cleanup cannot hide the test
    // result in rc.
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return rc;
}

// The action model in process: both savers over one table of dialogs, the copy and the
// database rows they rest on, on a fresh database with the fake core service listening.

#include <cstring>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvstd/qvstd_mask.h"
#include "tests/support/web_e2e.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/frontend/action_rows_db.h"
#include "webcgi/frontend/json.h"

namespace {

// The savers take no database path, so the direct reads and writes in these tests must use the
// same main database that the savers work on.
const char *const kDb = qvpath::kDatabase;

// The returned pointer owns the parsed object. The savers get only the raw pointer, and a test may
// hand the same dialog to several calls, so it has to stay alive until the last of them.
JsonPtr parse(const std::string &text)
{
    // json-c gives null for malformed text. The expectation below prints that text, so a typing
    // error in a test body is not mistaken for a saver's refusal.
    JsonPtr p(json_tokener_parse(text.c_str()));
    EXPECT_TRUE(p) << text;
    return p;
}

// One day-0 period, so a stored schedule is told apart from the empty one.
std::string schedule_json(const char *start)
{
    // The start time serves as the marker: "01:00" gives [[["01:00", "23:59", 1]]]. Giving each
    // schedule of a dialog its own start shows which table it landed in.
    return std::string(R"([[[")") + start + R"(", "23:59", 1]]])";
}

// Returns the start of the first period of day 0, or an empty string if no period is stored there.
// The result is a copy, so it outlives the local schedule.
std::string schedule_start(const char *table, int id)
{
    week_schedule ws;
    // Cleared first, so that a read that fills in nothing yields an empty start time and not
    // leftover stack bytes.
    std::memset(&ws, 0, sizeof ws);
    EXPECT_EQ(read_event_table_schedule(kDb, &ws, table, id), 0) << table;
    return ws.schedule_day[0].schedule_item[0].start_time;
}

// A saver under test: motion, or analytics kind 3 (the action object is the same).
struct Saver {
    const char *name;
    const event_action_source *src;
    // The second key of the row beside the channel, and the number event_action_table works into
    // table names. It is 0 for motion and the kind for analytics.
    int sub;
    // The type under which this source's PTZ rows are stored when the dialog gives no "ptzType".
    // For analytics it is the base value plus the kind.
    int ptz_type;
    int save(json_object *dialog, uint64_t mask) const
    {
        // The motion saver has no mask parameter, so a mask given to save() has an effect for
        // analytics only. Expectations on copies and notices must allow for that.
        return src == &kMotionActions ? save_motion_dialog_data(dialog)
                                      : save_vca_dialog_data(static_cast<unsigned>(sub), dialog, mask);
    }
    // Table names differ by source and kind. For kind 2 they look like
    // "smart_event2_whiteled_esche", as the copy test spells them out.
    std::string table(const char *pattern) const
    {
        char out[64];
        EXPECT_EQ(event_action_table(pattern, sub, out), 0);
        return out;
    }
    // Reads the stored row as raw bytes, so two calls can be compared to show that not a single
    // field changed, including fields no test knows about.
    std::string row(int chn) const
    {
        std::string r(src->row_size, '\0');
        EXPECT_EQ(qvdb_read(kDb, src->row_kind, r.data(), r.size(), chn, sub), 0);
        return r;
    }
    int32_t row_int(int chn, int16_t off) const
    {
        int32_t v;
        // Copied with memcpy because the offset points into a byte string, where a cast to an int
        // pointer would break aliasing and perhaps alignment. The temporary row lives until the
        // end of this statement.
        std::memcpy(&v, row(chn).data() + off, 4);
        return v;
    }
    uint64_t row_mask(int chn) const
    {
        uint64_t v;
        std::memcpy(&v, row(chn).data() + src->layout.tri_mask, 8);
        return v;
    }
    // The text ends at its first zero byte. It is copied into the returned string before the
    // temporary row is destroyed.
    std::string row_text(int chn, int16_t off) const { return row(chn).c_str() + off; }
};

// Most tests loop over both entries, so a new saver gets the same checks by being added here. Its
// name goes into the failure messages, as the loops share their source lines.
const Saver kSavers[] = {
    {"motion", &kMotionActions, 0, EVENT_PTZ_MOTION},
    {"analytics", &kSmartEventActions, 3, EVENT_PTZ_SMART_EVENT + 3},
};

// Runs the savers directly in the test process, while the notices they send are read back from the
// fake core service. A test that loops over savers or cases calls reset() before each one, then
// saves, and then checks the stored rows and the notice.
class ActionModel : public WebE2E {
protected:
    // A fresh database and core service for the next case of a table.
    void reset()
    {
        // The framework has already run SetUp once and will run TearDown once more at the end.
        // Taking down first and setting up after keeps the two paired.
        TearDown();
        SetUp();
    }
    // The notice that the saver sent: the channel (motion) or the mask (analytics); -1: none.
    int64_t notice(const Saver &s)
    {
        auto reqs = requests();
        int code = s.src->notice_code;
        // Channel 0 is a valid notice, so "none" has to be negative. A mask with bit 63 set would
        // also turn negative here, which is why the copy test, whose mask has that bit, reads its
        // payload itself.
        int64_t got = -1;
        int n = 0;
        for (const fc_request &r : reqs)
            if (r.code == code) {
                n++;
                // The two notices differ in payload size: a mask is 8 bytes and a channel 4, so
                // each must be read as its own type.
                if (s.src->notice == action_notice::mask) {
                    uint64_t m = 0;
                    EXPECT_TRUE(payload_as(r, &m));
                    got = static_cast<int64_t>(m);
                } else {
                    int32_t c = 0;
                    EXPECT_TRUE(payload_as(r, &c));
                    got = c;
                }
            }
        EXPECT_LE(n, 1) << s.name;
        // The matching notices must equal the total, so any other request sent since the last
        // reset fails the test.
        EXPECT_EQ(reqs.size(), static_cast<size_t>(n)) << s.name << ": only the notice goes out";
        return got;
    }
};

TEST_F(ActionModel, OnlyAudibleStoresThatScheduleAndKeepsTheRow)
{
    for (const Saver &s : kSavers) {
        reset();
        std::string before = s.row(4);
        JsonPtr d = parse(R"({"chnid": 4, "audible": )" + schedule_json("01:00") + "}");
        // The result is 0 because a schedule alone does not cause the row to be saved, yet the
        // notice still goes out, as checked below.
        EXPECT_EQ(s.save(d.get(), 1ULL << 9), 0) << s.name;
        // Index 1 of the schedules is the audible one and index 0 the effective one. The empty
        // start at index 0 shows that an absent key leaves its schedule alone.
        EXPECT_EQ(schedule_start(s.table(s.src->schedules[1]).c_str(), 4), "01:00") << s.name;
        EXPECT_EQ(schedule_start(s.table(s.src->schedules[0]).c_str(), 4), "") << s.name;
        EXPECT_EQ(s.row(4), before) << s.name;
        // For analytics the source channel is added to the copy mask: bits 9 and 4 give 512 + 16 =
        // 528. For motion the notice is just channel 4.
        int64_t want = s.src->notice == action_notice::mask ? int64_t((1ULL << 9) | (1ULL << 4)) : 4;
        EXPECT_EQ(notice(s), want) << s.name;
    }
}

// Every part of the action object lands where the source keeps it, under the channel asked.
TEST_F(ActionModel, FullDialogStoresEveryPart)
{
    for (const Saver &s : kSavers) {
        reset();
        std::string pos(64, '0');
        // Bits 31 and 40 are chosen to show a mask that was built or stored in 32 bits: the first
        // would touch the sign bit and the second would be lost.
        pos[0] = pos[31] = pos[40] = '1';
        std::string d = R"({"chnid": 6, "effective": )" + schedule_json("00:01") +
                        R"(, "audible": )" + schedule_json("00:02") + R"(, "email": )" + schedule_json("00:03") +
                        R"(, "ptz": )" + schedule_json("00:04") + R"(, "white": )" + schedule_json("00:05") +
                        R"(, "warningLight": )" + schedule_json("00:06") + R"(, "httpSche": )" +
                        schedule_json("00:07") + R"(,
            "whiteInfo": [{"chnid": 1, "mode": 2, "time": 3}], "warningLightInfo": [{"chnid": 4, "time": 5}],
            "httpParams": {"url": "http://192.0.2.1/x", "username": "u", "password": "pw"},
            "triChnAlarms": ["1010", "0101"], "enable": 1, "triAlarms": 3, "interval": 10, "audioId": 2,
            "email_interval": 11, "email_pic_enable": 1, "tri_channels_pic": "11", "ptz_interval": 12,
            "alarmout_interval": 13, "white_interval": 14, "warning_light_interval": 15,
            "http_notification_interval": 16, "triChannels": ")" + pos + "0000000" +
                        R"(", "ptzParams": [{"acto_ptz_channel": 2, "acto_ptz_type": 1, "acto_ptz_preset": 7,
            "acto_ptz_patrol": 0}]})";
        // "triChannels" is 64 + 7 = 71 characters long here, to test the cut made further down.
        JsonPtr dialog = parse(d);
        EXPECT_EQ(s.save(dialog.get(), 0), 2) << s.name;

        // The order must follow the start times in the dialog: entry i is expected to hold "00:0"
        // plus i + 1, so entry 0 is the effective schedule with 00:01 and entry 6 the HTTP one
        // with 00:07.
        const char *tables[] = {s.src->schedules[0], s.src->schedules[1], s.src->schedules[2],
                                s.src->schedules[3], s.src->white_sche,   s.src->warning_sche,
                                s.src->http_sche};
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(schedule_start(s.table(tables[i]).c_str(), 6), "00:0" + std::to_string(i + 1))
                << s.name << " " << tables[i];
        const action_row_layout &l = s.src->layout;
        EXPECT_EQ(s.row_int(6, l.chnid), 6);
        // The analytics saver leaves "enable" to its schedule page.
        EXPECT_EQ(s.row_int(6, l.enable), s.src == &kMotionActions ? 1 : 0) << s.name;
        // The ten values are all different, so a value stored at another field's offset cannot
        // pass unnoticed.
        const std::pair<int16_t, int32_t> ints[] = {
            {l.tri_alarms, 3},         {l.interval, 10},          {l.audio_id, 2},
            {l.email_interval, 11},    {l.email_pic_enable, 1},   {l.ptz_interval, 12},
            {l.alarmout_interval, 13}, {l.white_interval, 14},    {l.warning_light_interval, 15},
            {l.http_interval, 16},
        };
        for (auto [off, v] : ints)
            EXPECT_EQ(s.row_int(6, off), v) << s.name << " offset " << off;
        EXPECT_EQ(s.row_text(6, l.tri_channels), pos) << "cut to 64 characters";
        // The saver derives the mask from the same text: the characters at positions 0, 31 and 40
        // become those bits.
        EXPECT_EQ(s.row_mask(6), (1ULL << 0) | (1ULL << 31) | (1ULL << 40)) << s.name;
        EXPECT_EQ(s.row_text(6, l.tri_chn_alarms[0]), "1010");
        EXPECT_EQ(s.row_text(6, l.tri_chn_alarms[1]), "0101");
        EXPECT_EQ(s.row_text(6, l.tri_channels_pic), "11");

        event_ptz_param ptz[MAX_EVENT_ROWS] = {};
        int count = 0;
        // The dialog gives neither PTZ key, so the rows must be found under the source's own type
        // and the dialog's channel 6.
        ASSERT_EQ(read_ptz_params(kDb, ptz, s.ptz_type, 6, &count), 0);
        EXPECT_EQ(count, 1) << s.name << ": absent ptzChnId/ptzType are the source's own";
        EXPECT_EQ(ptz[0].acto_ptz_preset, 7);
        http_notification_param http = {};
        ASSERT_EQ(read_http_notification_params(kDb, &http, s.table(s.src->http_rows).c_str(), 6), 0);
        EXPECT_STREQ(http.url, "http://192.0.2.1/x");
        EXPECT_STREQ(http.password, "pw");
        // The getter returns a new object that the caller must release, which the JsonPtr does.
        // The plain format prints no spaces, so the text can be compared exactly.
        JsonPtr white(get_white_params_json_object(6, s.table(s.src->white_rows).c_str()));
        EXPECT_STREQ(json_object_to_json_string_ext(white.get(), JSON_C_TO_STRING_PLAIN),
                     R"([{"chnid":1,"mode":2,"time":3}])");
        JsonPtr warn(get_warning_light_params_json_object(6, s.table(s.src->warning_rows).c_str()));
        EXPECT_STREQ(json_object_to_json_string_ext(warn.get(), JSON_C_TO_STRING_PLAIN), R"([{"chnid":4,"time":5}])");

        // A later save without a password keeps the stored one.
        JsonPtr again = parse(R"({"chnid": 6, "httpParams": {"url": "http://192.0.2.2/", "username": "u"}})");
        s.save(again.get(), 0);
        ASSERT_EQ(read_http_notification_params(kDb, &http, s.table(s.src->http_rows).c_str(), 6), 0);
        EXPECT_STREQ(http.url, "http://192.0.2.2/");
        EXPECT_STREQ(http.password, "pw") << s.name;
    }
}

// The refusals, the PTZ key rules and the row key under the channel asked.
TEST_F(ActionModel, EdgeCasesOfBothSavers)
{
    struct Case {
        const char *what;
        const char *dialog;
        int result;        // -1: either saver's own value checked below
        // Kept apart from the result, because a save can return 0 and still send its notice.
        bool notice;
    };
    // Valid channels run from 0 to 63. A bad "chnid" stops the save before any notice, while a bad
    // "triAlarms" refuses just the row: the result is 0, but the notice for channel 5 still goes
    // out.
    const Case cases[] = {
        {"chnid 64", R"({"chnid": 64, "triAlarms": 1})", 0, false},
        {"chnid -1", R"({"chnid": -1, "triAlarms": 1})", 0, false},
        {"chnid as text", R"({"chnid": "5", "triAlarms": 1})", 0, false},
        {"absent chnid is 0", R"({"triAlarms": 1})", 1, true},
        {"triAlarms as text is refused, not 0", R"({"chnid": 5, "triAlarms": "x"})", 0, true},
        {"only ptzParams: the row is written back unchanged", R"({"chnid": 5, "ptzParams": []})", 1, true},
    };
    for (const Saver &s : kSavers)
        for (const Case &c : cases) {
            reset();
            // Row 5 is the channel most dialogs name, and row 0 is where a refused "chnid" would
            // land if it were read as 0.
            std::string row5 = s.row(5), row0 = s.row(0);
            JsonPtr d = parse(c.dialog);
            EXPECT_EQ(s.save(d.get(), 0), c.result) << s.name << ": " << c.what;
            EXPECT_EQ(notice(s) >= 0, c.notice) << s.name << ": " << c.what;
            if (c.result == 0) {
                EXPECT_EQ(s.row(5), row5) << s.name << ": " << c.what;
                EXPECT_EQ(s.row(0), row0) << s.name << ": " << c.what;
            }
            }

    // Given PTZ keys are kept; "ptzParams" [] empties that set, absent leaves it.
    for (const Saver &s : kSavers) {
        reset();
        // The given keys replace both defaults, so the rows belong under type 2 and channel 9. The
        // count of 0 under the source's own type and channel 2 shows they were not stored there as
        // well.
        JsonPtr d = parse(R"({"chnid": 2, "ptzChnId": 9, "ptzType": 2,
                              "ptzParams": [{"acto_ptz_channel": 3, "acto_ptz_type": 1}]})");
        EXPECT_EQ(s.save(d.get(), 0), 1);
        event_ptz_param ptz[MAX_EVENT_ROWS] = {};
        int count = 0;
        read_ptz_params(kDb, ptz, 2, 9, &count);
        EXPECT_EQ(count, 1) << s.name;
        read_ptz_params(kDb, ptz, s.ptz_type, 2, &count);
        EXPECT_EQ(count, 0) << s.name;
        // Without "ptzChnId" the key falls back to "chnid", which is 9 here, so this dialog and
        // the next one address the same set as the first.
        JsonPtr keep = parse(R"({"chnid": 9, "ptzType": 2, "triAlarms": 1})");
        s.save(keep.get(), 0);
        read_ptz_params(kDb, ptz, 2, 9, &count);
        EXPECT_EQ(count, 1) << s.name;
        JsonPtr empty = parse(R"({"chnid": 9, "ptzType": 2, "ptzParams": []})");
        s.save(empty.get(), 0);
        read_ptz_params(kDb, ptz, 2, 9, &count);
        EXPECT_EQ(count, 0) << s.name;
    }

    // A stored row whose own number is wrong is written back under the channel asked.
    for (const Saver &s : kSavers) {
        reset();
        // The row is all zeros, so it names channel 0 while its key says 7. A saver that trusted
        // the number inside the row would write to channel 0, which the comparison with row0 would
        // show.
        std::string bad(s.src->row_size, '\0');
        ASSERT_EQ(qvdb_write_key(kDb, s.src->row_kind, bad.data(), bad.size(), 7, s.sub), 0);
        std::string row0 = s.row(0);
        JsonPtr d = parse(R"({"chnid": 7, "triAlarms": 4})");
        EXPECT_EQ(s.save(d.get(), 0), 1);
        EXPECT_EQ(s.row_int(7, s.src->layout.chnid), 7) << s.name;
        EXPECT_EQ(s.row_int(7, s.src->layout.tri_alarms), 4) << s.name;
        EXPECT_EQ(s.row(0), row0) << s.name;
    }
}

TEST_F(ActionModel, AnalyticsKindSevenNeverStoresTheEffectiveSchedule)
{
    JsonPtr d = parse(R"({"chnid": 1, "effective": )" + schedule_json("05:00") + R"(, "audible": )" +
                      schedule_json("06:00") + "}");
    // Both schedules are given, but kind 7 drops the effective one and stores the audible one. The
    // result is 0 since the dialog has no value for the row.
    EXPECT_EQ(save_vca_dialog_data(7, d.get(), 0), 0);
    week_schedule ws = {};
    read_smart_event_effective_schedule(kDb, &ws, 1, 7);
    EXPECT_STREQ(ws.schedule_day[0].schedule_item[0].start_time, "");
    read_smart_event_audible_schedule(kDb, &ws, 1, 7);
    EXPECT_STREQ(ws.schedule_day[0].schedule_item[0].start_time, "06:00");
    // Kind 9 and a null dialog are both turned away with 0, the same value as a save that wrote no
    // row, so the result alone does not tell a refusal apart.
    EXPECT_EQ(save_vca_dialog_data(9, d.get(), 0), 0) << "kind above 8";
    EXPECT_EQ(save_vca_dialog_data(0, nullptr, 0), 0);
}

// The analytics copy: the row, the four schedules, white-LED, warning-light and HTTP
// schedules and rows and the PTZ rows reach every target under its own keys; each target
// keeps its own HTTP password; the source's own kind only.
TEST_F(ActionModel, AnalyticsCopyReachesEveryPartOfTheTargets)
{
    // Only target 40 gets a password beforehand. Target 63 has none, so the loop can check both
    // outcomes: the stored password stays, and the source's password is never copied into an empty
    // one.
    http_notification_param own = {};
    own.id = 40;
    qv_copy_text(own.url, "http://192.0.2.9/");
    qv_copy_text(own.password, "target-secret");
    ASSERT_EQ(write_http_notification_params(kDb, &own, "smart_event2_http_notification_params"), 0);

    // The white-LED and warning-light entries are plain arrays here, while the full dialog gives
    // them as objects. Both forms must yield one stored entry.
    JsonPtr d = parse(R"({"chnid": 3, "email": )" + schedule_json("07:00") + R"(, "white": )" +
                      schedule_json("08:00") + R"(, "triAlarms": 5, "triChannels": "0011",
        "whiteInfo": [[1, 1, 1]], "warningLightInfo": [[2, 2]], "httpSche": )" + schedule_json("09:00") +
                      R"(, "httpParams": {"url": "http://192.0.2.3/", "username": "me", "password": "src-secret"},
        "ptzParams": [{"acto_ptz_channel": 4, "acto_ptz_type": 1, "acto_ptz_preset": 2}]})");
    // Bit 63 is the highest channel, so a shift or loop that stops one short would miss this
    // target.
    const uint64_t mask = (1ULL << 40) | (1ULL << 63);
    EXPECT_EQ(save_vca_dialog_data(2, d.get(), mask), 2);
    auto reqs = requests(REQ_SMART_EVENT_MASK_CHANGED);
    ASSERT_EQ(reqs.size(), 1u);
    uint64_t notice = 0;
    ASSERT_TRUE(payload_as(reqs[0], &notice));
    EXPECT_EQ(notice, mask | (1ULL << 3));

    for (int t : {40, 63}) {
        event_action_info row = {};
        ASSERT_EQ(read_smart_event(kDb, &row, t, 2), 0);
        // The copied row must carry the target's number, not the source's 3, because the row holds
        // its channel as well as being keyed by it.
        EXPECT_EQ(row.chnid, t);
        EXPECT_EQ(row.triAlarms, 5);
        // "0011" has its ones at positions 2 and 3, so the mask is 4 + 8 = 12, or 0xC.
        EXPECT_EQ(row.tri_mask, 0xCu);
        week_schedule ws = {};
        read_smart_event_mail_schedule(kDb, &ws, t, 2);
        EXPECT_STREQ(ws.schedule_day[0].schedule_item[0].start_time, "07:00");
        EXPECT_EQ(schedule_start("smart_event2_whiteled_esche", t), "08:00");
        EXPECT_EQ(schedule_start("smart_event2_http_notification_sche", t), "09:00");
        http_notification_param http = {};
        read_http_notification_params(kDb, &http, "smart_event2_http_notification_params", t);
        EXPECT_EQ(http.id, t);
        EXPECT_STREQ(http.url, "http://192.0.2.3/");
        EXPECT_STREQ(http.password, t == 40 ? "target-secret" : "") << "a target keeps its own password";
        event_ptz_param ptz[MAX_EVENT_ROWS] = {};
        int count = 0;
        read_ptz_params(kDb, ptz, EVENT_PTZ_SMART_EVENT + 2, t, &count);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(ptz[0].chn_id, t);
        JsonPtr w(get_white_params_json_object(t, "smart_event2_white_led_params"));
        EXPECT_EQ(json_object_array_length(w.get()), 1u);
        JsonPtr wl(get_warning_light_params_json_object(t, "smart_event2_warning_light_params"));
        EXPECT_EQ(json_object_array_length(wl.get()), 1u);
    }
    event_action_info other = {};
    read_smart_event(kDb, &other, 40, 1);
    EXPECT_EQ(other.triAlarms, 0) << "another kind is not touched";
    // A copy refuses channel 64 with -1, unlike the savers, which answer an invalid channel with
    // 0.
    EXPECT_EQ(copy_smart_event_action(2, 64, mask, 0), -1);
}

TEST(ChannelMask, TextAndBits)
{
    std::string t70(70, '1');
    // Characters after the 64th are ignored, so 70 ones fill the mask and do not shift past its
    // width.
    EXPECT_EQ(get_channel_mask(t70.c_str()), ~0ULL);
    // Any character other than 1 leaves its bit clear but still takes up a position: the ones at
    // 1, 3 and 5 give 2 + 8 + 32 = 42, or 0x2A.
    EXPECT_EQ(get_channel_mask("0101x1"), 0x2AULL);
    EXPECT_EQ(get_channel_mask(nullptr), 0u);
    uint64_t m = 0;
    // Bits outside 0 to 63 must be ignored, since shifting a 64-bit value by a negative count or
    // by 64 and more is undefined in C++. Only 0 and 63 may take effect.
    for (int bit : {-1, 0, 63, 64, 1000})
        qv_set_bit(&m, bit, 1);
    EXPECT_EQ(m, 1ULL | (1ULL << 63));
    qv_set_bit(&m, 63, 0);
    EXPECT_EQ(m, 1u);
    // There is no value to compare: the check is that the call returns without touching the null
    // mask.
    qv_set_bit(nullptr, 1, 1);
}

} // namespace

// Video-loss pages end to end: single-channel rows and schedules, the copy pages, the PTZ
// setup copy and the schedule readers.

#include "platform/qvdb/qvdb_videoloss.h"
#include "tests/video/events/vevents_e2e.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_records.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/action_rows_db.h"

namespace {

using VideoLoss = EventPagesE2E;

// The row is zeroed first so that fields the read leaves alone compare as 0. EXPECT is used
// because a fatal ASSERT cannot return from a function that yields a value.
video_lost_info row_of(int chn)
{
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_video_lost(kDb, &row, chn), 0);
    return row;
}

// Writes the row straight to the database, without a page, so the request checks that follow see
// only what the pages sent. A failing ASSERT here ends this helper but not the calling test.
void store_row(int chn, int enable, int tri_alarms, int interval, int email_enable = 0, int email_interval = 0)
{
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    row.id = chn;
    row.enable = enable;
    row.tri_alarms = tri_alarms;
    row.interval = interval;
    row.email_enable = email_enable;
    row.email_interval = email_interval;
    // No page body carries this field, so finding 4242 again after a save shows that the page kept
    // the rest of the row.
    row.reserved1 = 4242;  // the core service's word
    ASSERT_EQ(write_video_lost(kDb, &row), 0);
}

TEST_F(VideoLoss, SetInfoKeepsTheEnableAndLogs)
{
    // The stored enable 2 differs from the 1 in the request; with equal values the test could not
    // tell keeping from storing.
    store_row(9, 2, 1, 5);
    expect_text(post("/6016", R"({"camId": 9, "enable": 1, "triAlarms": 6, "interval": 30})"), "OK");
    video_lost_info row = row_of(9);
    EXPECT_EQ(row.enable, 2) << "checked, not stored";
    EXPECT_EQ(row.tri_alarms, 6);
    EXPECT_EQ(row.interval, 30);
    EXPECT_EQ(row.reserved1, 4242);

    auto reqs = requests();
    EXPECT_EQ(one_request<int32_t>(reqs, REQ_VIDEO_LOSS_CHANGED), 9);
    auto log = one_request<op_log_info>(reqs, REQ_OP_LOG_ADD);
    EXPECT_EQ(log.main_type, 4);
    EXPECT_EQ(log.sub_type, 204);
    EXPECT_EQ(log.param_type, 908);
    // The log numbers channels from 1 while the change notice numbers them from 0, so camId 9
    // appears here as 10.
    EXPECT_EQ(log.chnid, 10);

    expect_json(get("/6014", "9"), R"({"camId": 9, "enable": 2, "triAlarms": 6, "interval": 30})");
}

TEST_F(VideoLoss, RefusedRequestsGetNoAnswerAndChangeNothing)
{
    // The stored ones differ from the 6 and 30 in the bodies below, so even a partial write would
    // show in the final row check.
    store_row(1, 1, 1, 1);
    // Each body has one defect: enable above its range, channel 64 just past the last one, a
    // negative number, text for a number, a missing key, and text that is not JSON.
    for (const char *body : {
             R"({"camId": 1, "enable": 3, "triAlarms": 6, "interval": 30})",
             R"({"camId": 64, "enable": 1, "triAlarms": 6, "interval": 30})",
             R"({"camId": 1, "enable": 1, "triAlarms": -1, "interval": 30})",
             R"({"camId": 1, "enable": 1, "triAlarms": "6", "interval": 30})",
             R"({"camId": 1, "enable": 1, "triAlarms": 6})",
             "{not json",
         }) {
        SCOPED_TRACE(body);
        expect_silent(post("/6016", body));
    }
    for (const char *body : {R"({"enable": 1, "schedule": []})", R"({"camId": -1})", R"({"camId": 1, "enable": "x"})"})
        expect_silent(post("/6017", body));
    // Copy pages: a number that is not one refuses the page.
    expect_silent(post("/6121", R"({"enable": 1, "interval": 1.5, "cnt": 1, "chnid": [1]})"));
    expect_silent(post("/6123", R"({"triAlarms": 1, "cnt": "1", "chnid": [1]})"));
    for (const char *q : {"", "64", "-1", "abc", "3x"}) {
        expect_silent(get("/6014", q));
        expect_silent(get("/6015", q));
    }
    // One check at the end covers every refused post and read above, so a notice from any of them
    // fails the test.
    EXPECT_TRUE(requests().empty());
    video_lost_info row = row_of(1);
    EXPECT_EQ(row.tri_alarms, 1);
    EXPECT_EQ(row.enable, 1);
}

TEST_F(VideoLoss, ScheduleStoresAnyEnableAndTheAudibleSchedule)
{
    // Enable 3 is accepted and stored here, although /6016 refuses the same value; the two pages
    // do not share that range check.
    expect_text(post("/6017", R"({"camId": 4, "enable": 3, "schedule": )" + schedule_json("01:00", "02:00", 1) + "}"),
                "OK");
    EXPECT_EQ(row_of(4).enable, 3);
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_VIDEO_LOSS_CHANGED), 4);
    expect_json(get("/6015", "4"), schedule_answer("01:00", "02:00", 1));
    // Without a schedule the stored one is cleared: the page always sends the whole week.
    expect_text(post("/6017", R"({"camId": 4, "enable": 1})"), "OK");
    expect_json(get("/6015", "4"), schedule_answer("", "", 0));
}

// The copy pages: which rows change, which schedules are written, what the notice carries.
TEST_F(VideoLoss, CopyPages)
{
    // The schedule mask and the notice are separate because a page can replace a schedule without
    // changing the row, and /6123 changes rows without writing any schedule.
    struct Case {
        const char *name;
        const char *path;
        std::string body;
        uint64_t schedule_mask;  // channels whose schedule is replaced
        uint64_t notice;
        bool batch_log;
    };
    const std::string sched = schedule_json("03:00", "04:00", 2);
    const Case cases[] = {
        // Channel 2 already matches: its row stays, its schedule is still replaced.
        {"audible", "/6121", R"({"enable": 1, "interval": 30, "cnt": 5, "chnid": [5, 2, 70, -1, 5], "schedule": )" +
                                 sched + "}",
         1ULL << 2 | 1ULL << 5, 1ULL << 2 | 1ULL << 5, false},
        // "cnt" beyond the array: the missing entries are not channel 0.
        {"email", "/6122", R"({"enable": 1, "interval": 40, "cnt": 9, "chnid": [7, 2], "schedule": )" + sched + "}",
         1ULL << 2 | 1ULL << 7, 1ULL << 2 | 1ULL << 7, false},
        // Channel 2's alarm outputs already match: only 7 changes; the log lists both.
        {"outputs", "/6123", R"({"triAlarms": 3, "cnt": 2, "chnid": [7, 2]})", 0, 1ULL << 7, true},
        {"outputs unchanged", "/6123", R"({"triAlarms": 3, "cnt": 1, "chnid": [2]})", 0, 0, true},
        {"nothing listed", "/6121", R"({"enable": 1, "interval": 30, "cnt": 0, "chnid": [1]})", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Channel 2 already holds the values that the cases send: enable 1, outputs 3, interval
        // 30, email enable 1 and email interval 40. Channels 5 and 7 start at zero, so a copy to
        // them is a real change. Changing a case's numbers means changing this row too.
        store_row(2, 1, 3, 30, 1, 40);
        store_row(5, 0, 0, 0);
        store_row(7, 0, 0, 0);
        expect_text(post(c.path, c.body), "OK");
        auto reqs = requests();
        EXPECT_EQ(notice_mask(reqs, REQ_VIDEO_LOSS_MASK_CHANGED), c.notice);
        if (c.batch_log) {
            auto log = one_request<batch_log_info>(reqs, REQ_OP_LOG_BATCH_ADD);
            EXPECT_EQ(log.log.param_type, 909);
            EXPECT_EQ(log.log.sub_type, 204);
            // The log mask names the listed channels, not the changed ones: "outputs" logs bits 2
            // and 7 (0x84) while its notice has only bit 7 (0x80), and "outputs unchanged" logs
            // bit 2 with a notice of 0.
            EXPECT_EQ(log.chn_mask, (1ULL << 2) | (std::string(c.name) == "outputs" ? 1ULL << 7 : 0));
        }
        // The email page writes a schedule of its own, so the reader has to match the page; the
        // audible reader would find nothing to compare.
        const bool email = std::string(c.path) == "/6122";
        for (int n = 0; n < 64; n++) {
            week_schedule s;
            std::memset(&s, 0, sizeof s);
            ASSERT_EQ(email ? read_videoloss_email_schedule(kDb, &s, n) : read_videoloss_audible_schedule(kDb, &s, n),
                      0);
            bool replaced = (c.schedule_mask >> n) & 1;
            // Channels outside the mask must still be empty. This would catch an out-of-range
            // entry that wraps round, such as 70 landing on channel 6.
            EXPECT_TRUE(replaced ? schedule_is(s, "03:00", "04:00", 2) : schedule_is(s, "", "", 0)) << n;
        }
        video_lost_info r2 = row_of(2), r5 = row_of(5), r7 = row_of(7), r0 = row_of(0);
        EXPECT_EQ(r2.reserved1, 4242);
        EXPECT_EQ(r0.enable + r0.interval + r0.email_enable + r0.tri_alarms, 0) << "channel 0 untouched";
        // The notice test leaves out "nothing listed", which uses the same path but must not write
        // channel 5.
        if (std::string(c.path) == "/6121" && c.notice) {
            EXPECT_EQ(r5.enable, 1);
            EXPECT_EQ(r5.interval, 30);
            EXPECT_EQ(r5.reserved1, 4242);
        } else if (email) {
            EXPECT_EQ(r7.email_enable, 1);
            EXPECT_EQ(r7.email_interval, 40);
            // The email page sets only the email fields; the enable of the audible reaction stays
            // as seeded.
            EXPECT_EQ(r7.enable, 0);
        } else if (std::string(c.name) == "outputs") {
            EXPECT_EQ(r7.tri_alarms, 3);
            EXPECT_EQ(r7.reserved1, 4242);
            EXPECT_EQ(r5.tri_alarms, 0);
        }
    }
}

TEST_F(VideoLoss, PtzSetupIsCopiedToTheListedChannels)
{
    event_ptz_param rows[MAX_EVENT_ROWS];
    std::memset(rows, 0, sizeof rows);
    // Slot 1 stays zero on purpose, so the copy has a gap between its two filled slots to
    // preserve.
    rows[0] = {3, 9, 0, 1, 4, 0, 0};
    rows[2] = {3, 11, 0, 2, 0, 6, 0};
    ASSERT_EQ(write_ptz_params_all(kDb, rows, EVENT_PTZ_VIDEO_LOSS, 3), 0);
    expect_text(post("/6165", R"({"camId": 3, "cnt": 4, "chnid": [3, 8, 64, 10], "schedule": )" +
                                  schedule_json("05:00", "06:00", 1) + "}"),
                "OK");
    // The notice covers the valid listed channels, including the source itself: 64 is dropped, and
    // bits 3, 8 and 10 give 0x508.
    EXPECT_EQ(notice_mask(requests(), REQ_VIDEO_LOSS_MASK_CHANGED), 1ULL << 3 | 1ULL << 8 | 1ULL << 10);
    for (int chn : {8, 10}) {
        event_ptz_param got[MAX_EVENT_ROWS];
        std::memset(got, 0, sizeof got);
        int count = 0;
        ASSERT_EQ(read_ptz_params(kDb, got, EVENT_PTZ_VIDEO_LOSS, chn, &count), 0);
        // Two slots are filled but the count is 3, because the empty slot between them is counted
        // and the second setup stays at index 2.
        EXPECT_EQ(count, 3) << chn;
        // The channel inside each copied row is rewritten to the target; left as 3 it would still
        // name the source.
        EXPECT_EQ(got[0].chn_id, chn);
        EXPECT_EQ(got[0].acto_ptz_channel, 9);
        EXPECT_EQ(got[0].acto_ptz_preset, 4);
        EXPECT_EQ(got[2].acto_ptz_channel, 11);
        EXPECT_EQ(got[2].acto_ptz_patrol, 6);
    }
    for (int chn : {3, 8, 10})
        expect_json(get("/6166", std::to_string(chn)), schedule_answer("05:00", "06:00", 1));
    expect_json(get("/6166", "4"), schedule_answer("", "", 0));
    // Beyond the channels the readers answer the empty schedule.
    expect_json(get("/6166", "70"), schedule_answer("", "", 0));
    expect_json(get("/6124", "70"), schedule_answer("", "", 0));
}

TEST_F(VideoLoss, PtzSetupRefusals)
{
    // A bad source channel gets an error text here, whereas the other video-loss pages above stay
    // silent on a refused request.
    for (const char *body : {R"({"camId": -1, "cnt": 1, "chnid": [1]})", R"({"camId": 64, "cnt": 1, "chnid": [1]})",
                             R"({"camId": "2", "cnt": 1, "chnid": [1]})"}) {
        SCOPED_TRACE(body);
        expect_text(post("/6165", body), "CGI ERROR");
    }
    EXPECT_TRUE(requests().empty());
    // Nothing listed: nothing copied, the notice carries 0.
    expect_text(post("/6165", R"({"camId": 1, "cnt": 0})"), "OK");
    EXPECT_EQ(notice_mask(requests(), REQ_VIDEO_LOSS_MASK_CHANGED), 0u);
}

} // namespace

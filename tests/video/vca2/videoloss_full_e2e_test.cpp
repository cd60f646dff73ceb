// Video loss with all its actions end to end: the whole reaction of a channel read and
// written in one page, and copied to other channels.

#include <cstring>
#include <string>

#include "platform/qvdb/qvdb_videoloss.h"
#include "tests/video/vca2/vca2_e2e.h"
#include "tests/video/events/vevents_e2e.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_db.h"

namespace {

using FullVideoLoss = EventPagesE2E;

// Checks the video loss pages 6095, which stores a channel's whole reaction and can copy it to
// other channels, and 6094, which reads it back. Most tests post JSON and then compare three
// results: the answer, the stored rows and the channel mask in the notice sent to the core
// service. full_dialog() is the posted form and full_answer() the form expected back, so a change
// to the page's fields has to be made in both. Rows and passwords are also read directly from the
// database, since the answer does not show everything.
video_lost_info row_of(int chn)
{
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_video_lost(kDb, &row, chn), 0);
    return row;
}

// The intervals run from 30 to 90 in tens and each schedule has its own hour, so two fields
// swapped on the way to the store or back give a different answer.
std::string full_dialog()
{
    return R"({"enable": 1, "triAlarms": 6, "interval": 30, "audioId": 2, "email_interval": 40,
        "ptz_interval": 50, "alarmout_interval": 60, "white_interval": 70, "warning_light_interval": 80,
        "http_notification_interval": 90, "triChnAlarms": ["1100", "0011"],
        "audible": )" + schedule_json("01:00", "02:00", 1) +
           R"(, "email": )" + schedule_json("03:00", "04:00", 1) + R"(, "ptz": )" +
           schedule_json("05:00", "06:00", 1) + R"(, "white": )" + schedule_json("07:00", "08:00", 1) +
           R"(, "warningLight": )" + schedule_json("09:00", "10:00", 1) + R"(, "httpSche": )" +
           schedule_json("11:00", "12:00", 1) + R"(,
        "whiteInfo": [{"chnid": 1, "mode": 2, "time": 30}],
        "warningLightInfo": [{"chnid": 2, "time": 15}],
        "httpParams": {"url": "http://x/y", "username": "u", "password": "pw1"},
        "ptzParams": [{"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2, "acto_ptz_patrol": 0}]})";
}

// Not a plain echo of full_dialog(): the posted enable 1 comes back as 2, the password is blanked,
// and chnId and audioIdMask are added.
std::string full_answer(int chn)
{
    return "{\"chnid\": " + std::to_string(chn) +
           R"(, "enable": 2, "triAlarms": 6, "interval": 30, "email_interval": 40, "ptz_interval": 50,
        "alarmout_interval": 60, "white_interval": 70, "http_notification_interval": 90, "audible": )" +
           schedule_answer("01:00", "02:00", 1) + R"(, "email": )" + schedule_answer("03:00", "04:00", 1) +
           R"(, "ptz": )" + schedule_answer("05:00", "06:00", 1) + R"(, "triChnAlarms": ["1100", "0011"], "white": )" +
           schedule_answer("07:00", "08:00", 1) + R"(, "whiteInfo": [{"chnid": 1, "mode": 2, "time": 30}],
        "warningLight": )" + schedule_answer("09:00", "10:00", 1) +
           R"(, "warningLightInfo": [{"chnid": 2, "time": 15}], "warning_light_interval": 80, "httpSche": )" +
           schedule_answer("11:00", "12:00", 1) + R"(, "httpParams": {"chnId": )" + std::to_string(chn) +
           R"(, "url": "http://x/y", "username": "u", "password": ""}, "audioId": 2, "audioIdMask": 0,
        "ptzParams": [{"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2, "acto_ptz_patrol": 0}]})";
}

// The answer page blanks the password, so only the database can tell whether it was kept.
std::string stored_password(int chn)
{
    http_notification_param http;
    std::memset(&http, 0, sizeof http);
    EXPECT_EQ(read_http_notification_params(kDb, &http, "videoloss_http_notification_params", chn), 0);
    return http.password;
}

// Without a stored row enable reads 0, not the 2 that a stored reaction shows, which keeps the two
// cases apart.
TEST_F(FullVideoLoss, NeverConfiguredChannelAnswersZerosAndEmptyParts)
{
    const std::string empty = schedule_answer("", "", 0);
    expect_json(post("/6094", R"({"chnid": 7})"),
                R"({"chnid": 7, "enable": 0, "triAlarms": 0, "interval": 0, "email_interval": 0, "ptz_interval": 0,
        "alarmout_interval": 0, "white_interval": 0, "http_notification_interval": 0, "audible": )" +
                    empty + R"(, "email": )" + empty + R"(, "ptz": )" + empty +
                    R"(, "triChnAlarms": ["", ""], "white": )" + empty + R"(, "whiteInfo": [], "warningLight": )" +
                    empty + R"(, "warningLightInfo": [], "warning_light_interval": 0, "httpSche": )" + empty +
                    R"(, "httpParams": {"chnId": 7, "url": "", "username": "", "password": ""}, "audioId": 0,
        "audioIdMask": 0, "ptzParams": []})");
}

TEST_F(FullVideoLoss, RefusalsStoreAndSendNothing)
{
    // Covers no body, broken JSON, a channel just outside either end of 0..63, a channel given as
    // text, and no channel at all. Both pages must refuse each of them.
    for (const char *body : {"", "{nope", R"({"chnid": 64})", R"({"chnid": -1})", R"({"chnid": "3"})", "{}"}) {
        SCOPED_TRACE(body);
        expect_json_error(post("/6094", body));
        expect_json_error(post("/6095", std::string(body).empty() ? "" : body));
    }
    EXPECT_TRUE(requests().empty());
}

// The bad value always follows a valid triAlarms of 6. If the page stored fields while still
// parsing, the 6 would show up in the row.
TEST_F(FullVideoLoss, WrongTypedActionValuesStoreAndSendNothing)
{
    for (const char *part : {R"("whiteInfo": [[1, "2", 3]])", R"("warningLightInfo": [{"chnid": 1, "time": "5"}])",
                             R"("ptzParams": [{"acto_ptz_preset": [2]}])", R"("white_interval": 1.5)"}) {
        SCOPED_TRACE(part);
        expect_json_error(post("/6095", std::string(R"({"chnid": 2, "dialog": {"triAlarms": 6, )") + part + "}}"));
    }
    // Still 0 after four posts that each carried a 6, so one wrong type refuses the whole dialog.
    EXPECT_EQ(row_of(2).tri_alarms, 0);
    EXPECT_TRUE(requests().empty());
}

// With no dialog there is nothing to store, but the notice still goes out with bit 9 set. The
// zeros below show that no row was written, since a stored one would have 2 in its enable words.
TEST_F(FullVideoLoss, OnlyTheChannelStoresNothingAndNotifiesIt)
{
    expect_text(post("/6095", R"({"chnid": 9})"), "OK");
    EXPECT_EQ(notice_mask(requests(), REQ_VIDEO_LOSS_MASK_CHANGED), 1ULL << 9);
    EXPECT_EQ(row_of(9).enable, 0);
    EXPECT_EQ(row_of(9).email_enable, 0);
}

// A posted enable of 0 is stored as 2, and so is email_enable, which was not posted. Values
// missing from the dialog keep what the row held before, here the interval 11 and the reserved
// word.
TEST_F(FullVideoLoss, ADisabledRowIsStoredWithTheEditorsEnableWords)
{
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    row.id = 2;
    row.interval = 11;
    row.reserved1 = 4242;  // the core service's word
    ASSERT_EQ(write_video_lost(kDb, &row), 0);
    expect_text(post("/6095", R"({"chnid": 2, "dialog": {"enable": 0}})"), "OK");
    video_lost_info got = row_of(2);
    EXPECT_EQ(got.enable, 2);
    EXPECT_EQ(got.email_enable, 2);
    EXPECT_EQ(got.interval, 11);
    EXPECT_EQ(got.reserved1, 4242);
}

TEST_F(FullVideoLoss, CopyListsTakeTheirCountAndSkipTheChannelAndStrangers)
{
    struct Case {
        const char *copy;
        uint64_t copied;
    };
    // In the first case the repeated 5 sets its bit once and 70 is out of range, leaving only
    // channel 5. A count beyond the list ends with the list, and a smaller one cuts it, so a count
    // of 1 with [6, 7] reaches only 6. Channel 3 is the sender and is not its own copy target.
    // Entries of a wrong type are skipped without refusing the post.
    const Case cases[] = {
        {R"("copyCnt": 3, "copyChn": [5, 5, 70])", 1ULL << 5},
        {R"("copyCnt": 2, "copyChn": [3])", 0},
        {R"("copyCnt": 5, "copyChn": [6, 7])", (1ULL << 6) | (1ULL << 7)},
        {R"("copyCnt": 1, "copyChn": [6, 7])", 1ULL << 6},
        {R"("copyCnt": 0, "copyChn": [8])", 0},
        {R"("copyCnt": 2, "copyChn": ["9", 1.5])", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copy);
        // Each case needs an empty database and no earlier notices, or the copies of the case
        // before would be counted too.
        TearDown();
        SetUp();
        expect_text(post("/6095", std::string(R"({"chnid": 3, "dialog": {"interval": 12}, )") + c.copy + "}"),
                    "OK");
        // The sender's own bit is always part of the notice: in the first case the mask is 32 + 8
        // = 40.
        EXPECT_EQ(notice_mask(requests(), REQ_VIDEO_LOSS_MASK_CHANGED), c.copied | (1ULL << 3));
        for (int chn = 0; chn < 64; chn++) {
            if (chn == 3)
                continue;
            // Checks the channels that must stay untouched as well as the copies: 12 where the bit
            // is set, 0 elsewhere.
            EXPECT_EQ(row_of(chn).interval, (c.copied >> chn) & 1 ? 12 : 0) << "channel " << chn;
        }
    }
}

// The second post has no dialog, so what reaches channel 8 can only come from channel 1's stored
// row, schedules and parameter lists. The answer must match in full except for the channel number.
TEST_F(FullVideoLoss, ACopyWithoutDialogCopiesTheStoredReaction)
{
    expect_text(post("/6095", R"({"chnid": 1, "dialog": )" + full_dialog() + "}"), "OK");
    expect_text(post("/6095", R"({"chnid": 1, "copyCnt": 1, "copyChn": [8]})"), "OK");
    expect_json(post("/6094", R"({"chnid": 8})"), full_answer(8));
    EXPECT_EQ(row_of(1).enable, 2);
}

// The short pages 6014 and 6015 take the channel as plain text and must show what the full page
// stored, including enable as 2.
TEST_F(FullVideoLoss, ShortFormPagesReadTheSameRow)
{
    expect_text(post("/6095", R"({"chnid": 4, "dialog": )" + full_dialog() + "}"), "OK");
    expect_json(get("/6014", "4"), R"({"camId": 4, "enable": 2, "triAlarms": 6, "interval": 30})");
    expect_json(get("/6015", "4"), schedule_answer("01:00", "02:00", 1));
}

TEST_F(FullVideoLoss, ScenarioSetCopyAndReadBack)
{
    expect_text(post("/6095", R"({"chnid": 3, "dialog": )" + full_dialog() +
                                  R"(, "copyCnt": 2, "copyChn": [4, 5]})"),
                "OK");
    // 0x38 is 8 + 16 + 32, the bits of the sender 3 and its copies 4 and 5.
    EXPECT_EQ(notice_mask(requests(), REQ_VIDEO_LOSS_MASK_CHANGED), 0x38u);
    expect_json(post("/6094", R"({"chnid": 3})"), full_answer(3));
    expect_json(post("/6094", R"({"chnid": 5})"), full_answer(5));
    EXPECT_EQ(stored_password(3), "pw1");

    // A later set without a password keeps the stored one.
    expect_text(post("/6095", R"({"chnid": 3, "dialog": {"httpParams": {"url": "http://z", "username": "v"}}})"),
                "OK");
    EXPECT_EQ(stored_password(3), "pw1");
}

} // namespace

// Alarm-input copy pages end to end: listed vs written rows, schedule copies, the notice and
// the batch record, the PTZ setup copy, the effective schedule and the readers.

#include "platform/qvdb/qvdb_alarm.h"
#include "tests/video/events/vevents_e2e.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_records.h"
#include "webcgi/alarm/alarm_records.h"
#include "webcgi/frontend/action_rows_db.h"

namespace {

using AlarmCopy = EventPagesE2E;

// Reads one stored alarm input into a cleared record. A failed read is reported with EXPECT
// because the ASSERT macros cannot be used in a function that returns a value.
alarm_in_info input(int n)
{
    alarm_in_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_alarm_in(kDb, &row, n), 0);
    return row;
}

// Reads the row, changes it and writes it back. The name "door" and the 77 in reserved0 are marks
// that no copy page sets, so finding them later shows that a copy rewrote only its own fields. A
// failing ASSERT leaves just this helper, not the calling test.
void store_input(int n, int enable, int interval, int tri_alarms)
{
    alarm_in_info row = input(n);
    row.id = n;
    row.enable = enable;
    row.interval = interval;
    row.triAlarms = tri_alarms;
    std::strcpy(row.name, "door");
    row.reserved0 = 77;
    ASSERT_EQ(write_alarm_in(kDb, &row), 0);
}

TEST_F(AlarmCopy, CopyPages)
{
    // One copy request and its expected effect. Bit n of listed stands for alarm input n, and
    // read_sched reads the schedule that this page is expected to write.
    struct Case {
        const char *name;
        const char *path;
        std::string body;
        uint64_t listed;
        int (*read_sched)(const char *, week_schedule *, int);
    };
    const std::string sched = schedule_json("07:00", "08:00", 1);
    // Ids 16, -1 and 64 are dropped from the first list, leaving inputs 2 and 5: 4 + 32 = 0x24.
    // The second body gives a cnt of 3 for two ids, and the missing third adds nothing. In the
    // last one cnt 0 wins over the id in the list.
    const Case cases[] = {
        {"audible", "/6125", R"({"cnt": 5, "chnid": [5, 2, 16, -1, 64], "enable": 1, "interval": 20, "schedule": )" +
                                 sched + "}",
         1ULL << 2 | 1ULL << 5, read_alarmin_audible_schedule},
        {"email", "/6126", R"({"cnt": 3, "chnid": [5, 2], "enable": 1, "interval": 9, "triSnapshot": "0011", "schedule": )" +
                               sched + "}",
         1ULL << 2 | 1ULL << 5, read_alarmin_email_schedule},
        {"trigger channels", "/6127",
         R"({"camId": 1, "type": 0, "cnt": 2, "chnid": [5, 2], "triChannels": "0001)" + std::string(36, '0') + "1\"}",
         1ULL << 2 | 1ULL << 5, read_alarmin_effective_schedule},
        {"alarm outputs", "/6127", R"({"camId": 1, "type": 2, "cnt": 2, "chnid": [5, 2], "triAlarms": 6})",
         1ULL << 2 | 1ULL << 5, read_alarmin_effective_schedule},
        {"nothing listed", "/6127", R"({"camId": 1, "type": 2, "cnt": 0, "chnid": [5], "triAlarms": 6})", 0,
         read_alarmin_effective_schedule},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restarts the fixture by hand for each case. Without a fresh store the schedules copied
        // by one case would still be there when "nothing listed" expects empty ones.
        TearDown();
        SetUp();
        // The two targets start out different: input 2 is enabled with alarm outputs 3, input 5
        // has everything at zero. A copied value shows up on input 5 and a preserved one on input
        // 2.
        store_input(2, 1, 20, 3);
        store_input(5, 0, 0, 0);
        // "/6127" copies input 1's effective schedule.
        week_schedule src;
        std::memset(&src, 0, sizeof src);
        // The same start time as in the posted schedules, so the loop below can expect "07:00"
        // whether the schedule came from the body or from input 1.
        std::strcpy(src.schedule_day[0].schedule_item[0].start_time, "07:00");
        ASSERT_EQ(write_alarmin_effective_schedule(kDb, &src, 1), 0);

        expect_text(post(c.path, c.body), "OK");
        auto reqs = requests();
        EXPECT_EQ(notice_mask(reqs, REQ_ALARM_IN_MASK_CHANGED), c.listed);
        if (std::string(c.path) == "/6127") {
            auto log = one_request<batch_log_info>(reqs, REQ_OP_LOG_BATCH_ADD);
            EXPECT_EQ(log.log.param_type, 909);
            // The batch record is sent even when nothing is listed, then with a mask of 0.
            EXPECT_EQ(log.chn_mask, c.listed);
        }
        for (int n = 0; n < QVDB_ALARM_INPUTS; n++) {
            // Input 1 is the source and already holds "07:00" although its bit is not in listed.
            if (n == 1)
                continue;
            week_schedule s;
            std::memset(&s, 0, sizeof s);
            ASSERT_EQ(c.read_sched(kDb, &s, n), 0);
            // With listed at 0x24 this is true for n = 2 and n = 5 only; all other inputs must
            // keep an empty schedule.
            const bool copied = (c.listed >> n) & 1;
            EXPECT_EQ(std::string(s.schedule_day[0].schedule_item[0].start_time), copied ? "07:00" : "") << n;
        }
        alarm_in_info r2 = input(2), r5 = input(5), r0 = input(0);
        EXPECT_EQ(r2.reserved0, 77);
        EXPECT_STREQ(r2.name, "door");
        EXPECT_EQ(r0.enable + r0.triAlarms + r0.email_enable, 0) << "input 0 untouched";
        const std::string name = c.name;
        if (name == "audible") {
            // Input 5 was stored disabled with interval 0, so both values come from the request,
            // while the 77 below has to survive.
            EXPECT_EQ(r5.enable, 1);
            EXPECT_EQ(r5.interval, 20);
            EXPECT_EQ(r5.reserved0, 77);
        } else if (name == "email") {
            EXPECT_EQ(r2.email_enable, 1);
            EXPECT_EQ(r2.email_interval, 9);
            EXPECT_STREQ(r2.triSnapshot, "0011");
            EXPECT_EQ(r2.enable, 1);
        } else if (name == "trigger channels") {
            // The posted text is "0001", 36 zeros and a "1", which puts the ones at positions 3
            // and 40. Bit 40 would be lost in a 32-bit mask.
            EXPECT_EQ(r5.tri_mask, 1ULL << 3 | 1ULL << 40);
            EXPECT_EQ(r2.triAlarms, 3) << "type 0 leaves the alarm outputs";
        } else if (name == "alarm outputs") {
            EXPECT_EQ(r5.triAlarms, 6);
            // Type 2 copies the alarm outputs only, so the trigger channels stay as they were
            // stored.
            EXPECT_EQ(r5.tri_mask, 0u);
        } else {
            EXPECT_EQ(r5.triAlarms, 0);
        }
    }
}

TEST_F(AlarmCopy, Refusals)
{
    for (const char *body : {R"({"camId": 16, "type": 2, "cnt": 1, "chnid": [1]})",
                             R"({"camId": -1, "type": 2, "cnt": 1, "chnid": [1]})"}) {
        SCOPED_TRACE(body);
        expect_text(post("/6127", body), "CGI ERROR");
    }
    // On these two pages a camId of the wrong JSON type gets the error text, just like one out of
    // range.
    for (const char *path : {"/6167", "/6170"})
        for (const char *body : {R"({"camId": -1})", R"({"camId": 16})", R"({"camId": "1"})"}) {
            SCOPED_TRACE(std::string(path) + body);
            expect_text(post(path, body), "CGI ERROR");
        }
    // Here a field of the wrong type, or a body that is not JSON, gets no answer at all instead of
    // the error text.
    expect_silent(post("/6125", R"({"cnt": 1, "chnid": [1], "enable": "1"})"));
    expect_silent(post("/6126", R"({"cnt": 1, "chnid": [1], "triSnapshot": 5})"));
    expect_silent(post("/6127", R"({"camId": 1, "type": 0, "cnt": 1, "chnid": [1], "triChannels": 5})"));
    expect_silent(post("/6125", "nope"));
    EXPECT_TRUE(requests().empty());
    // This page checks its query before reading: 64 is refused, while 40 gets the empty schedule
    // in the next test.
    for (const char *q : {"", "64", "x"})
        expect_silent(get("/6129", q));
}

TEST_F(AlarmCopy, PtzSetupAndEffectiveSchedule)
{
    event_ptz_param rows[MAX_EVENT_ROWS];
    std::memset(rows, 0, sizeof rows);
    // In order: source 5, PTZ channel 2, an unused 0, action type 1, preset 3, patrol 0, pattern
    // 0.
    rows[0] = {5, 2, 0, 1, 3, 0, 0};
    ASSERT_EQ(write_ptz_params_all(kDb, rows, EVENT_PTZ_ALARM_IN, 5), 0);
    expect_text(post("/6167", R"({"camId": 5, "cnt": 3, "chnid": [5, 6, 20], "schedule": )" +
                                  schedule_json("09:00", "10:00", 1) + "}"),
                "OK");
    // The source may be in its own list and counts as changed; 20 is no alarm input and is
    // dropped, so the mask is 32 + 64.
    EXPECT_EQ(notice_mask(requests(), REQ_ALARM_IN_MASK_CHANGED), 1ULL << 5 | 1ULL << 6);
    event_ptz_param got[MAX_EVENT_ROWS];
    std::memset(got, 0, sizeof got);
    int count = 0;
    ASSERT_EQ(read_ptz_params(kDb, got, EVENT_PTZ_ALARM_IN, 6, &count), 0);
    ASSERT_EQ(count, 1);
    // The copied row carries its new source, 6, not the 5 it was copied from.
    EXPECT_EQ(got[0].chn_id, 6);
    EXPECT_EQ(got[0].acto_ptz_preset, 3);
    expect_json(get("/6168", "5"), schedule_answer("09:00", "10:00", 1));
    expect_json(get("/6168", "6"), schedule_answer("09:00", "10:00", 1));

    TearDown();
    SetUp();
    expect_text(post("/6170", R"({"camId": 15, "schedule": )" + schedule_json("00:00", "24:00", 0) + "}"), "OK");
    // This page changes one input and sends its number, where the copy pages send a mask.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_ALARM_IN_CHANGED), 15);
    expect_json(get("/6169", "15"), schedule_answer("00:00", "24:00", 0));
    // Readers that do not check: an input the store does not hold answers the empty schedule.
    expect_json(get("/6169", "40"), schedule_answer("", "", 0));
    expect_json(get("/6128", "40"), schedule_answer("", "", 0));
    expect_json(get("/6129", "40"), schedule_answer("", "", 0));
}

} // namespace

// Snapshot pages end to end: schedules and parameters for listed channels, start and stop.

#include "platform/qvdb/qvdb_exception.h"
#include "tests/video/events/vevents_e2e.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"

namespace {

using Snapshots = EventPagesE2E;

TEST_F(Snapshots, ScheduleGoesToEveryListedChannel)
{
    expect_text(post("/6175", R"({"cnt": 4, "chnid": [3, 3, 70, 9], "schedule": )" + schedule_json("01:00", "05:00", 1) +
                                  "}"),
                "OK");
    // The notice carries the list after filtering: 70 is dropped but the repeated 3 stays, so four
    // entries give count 3 in request order.
    auto list = one_request<chn_list>(requests(), REQ_SNAPSHOT_SCHEDULE_CHANGED);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.channel[0], 3);
    EXPECT_EQ(list.channel[1], 3);
    EXPECT_EQ(list.channel[2], 9);
    expect_json(get("/6174", "9"), schedule_answer("01:00", "05:00", 1));
    expect_json(get("/6174", "3"), schedule_answer("01:00", "05:00", 1));
    // Channel 0 was not listed and 70 is out of range; both read back as an empty week, not as an
    // error.
    expect_json(get("/6174", "0"), schedule_answer("", "", 0));
    expect_json(get("/6174", "70"), schedule_answer("", "", 0));
}

TEST_F(Snapshots, NothingListedStillNotifies)
{
    // The count decides, not the array: with "cnt" 0 the listed channel 1 is left alone, yet the
    // page still answers OK.
    expect_text(post("/6175", R"({"cnt": 0, "chnid": [1]})"), "OK");
    auto list = one_request<chn_list>(requests(), REQ_SNAPSHOT_SCHEDULE_CHANGED);
    EXPECT_EQ(list.count, 0);
    expect_json(get("/6174", "1"), schedule_answer("", "", 0));
}

TEST_F(Snapshots, ParametersAbsentKeysAreZero)
{
    expect_text(post("/6177", R"({"resolution": 2, "quality": 3, "interval": 4, "interval_unit": 1,
        "expiration_date": 30, "cnt": 2, "chnid": [6, 8]})"),
                "OK");
    // A save replaces the whole row instead of merging into it: channel 8 loses interval 4 from
    // the first post because this body leaves it out. Channel 6 is not listed and keeps its
    // values.
    expect_text(post("/6177", R"({"quality": 5, "cnt": 1, "chnid": [8]})"), "OK");
    expect_json(get("/6176", "6"),
                R"({"resolution": 2, "quality": 3, "interval": 4, "interval_unit": 1, "expiration_date": 30})");
    expect_json(get("/6176", "8"),
                R"({"resolution": 0, "quality": 5, "interval": 0, "interval_unit": 0, "expiration_date": 0})");
    expect_json(get("/6176", "99"),
                R"({"resolution": 0, "quality": 0, "interval": 0, "interval_unit": 0, "expiration_date": 0})");
    auto reqs = requests(REQ_SNAPSHOT_PARAM_CHANGED);
    ASSERT_EQ(reqs.size(), 2u);
    chn_list first;
    ASSERT_TRUE(payload_as(reqs[0], &first));
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.channel[1], 8);
}

TEST_F(Snapshots, StartAndStop)
{
    // The two vectors run in parallel: chns[i] holds the channels expected to be set in the
    // request whose start word is starts[i].
    struct Case {
        const char *body;
        std::vector<int32_t> starts;  // start word of each request, in order
        std::vector<std::vector<int>> chns;
    };
    // Start goes out before stop, and a count of 0 suppresses its request. A positive count still
    // sends one when no valid channel remains, as with 70, and a count of 3 over one entry must
    // not add channel 0.
    const Case cases[] = {
        {R"({"snapshotCnt": 2, "snapshotChnId": [1, 4], "stopCnt": 1, "stopChnId": [7]})", {1, 0}, {{1, 4}, {7}}},
        {R"({"snapshotCnt": 0, "snapshotChnId": [1], "stopCnt": 2, "stopChnId": [2, 3]})", {0}, {{2, 3}}},
        {R"({"snapshotCnt": 1, "snapshotChnId": [70]})", {1}, {{}}},
        {R"({"snapshotCnt": 3, "snapshotChnId": [5]})", {1}, {{5}}},
        {R"({})", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // The size check below counts this case's requests only, so the fixture is restarted
        // before each post.
        TearDown();
        SetUp();
        expect_text(post("/6178", c.body), "OK");
        auto reqs = requests(REQ_SNAPSHOT_BATCH_CTRL);
        ASSERT_EQ(reqs.size(), c.starts.size());
        for (size_t i = 0; i < reqs.size(); i++) {
            snapshot_batch_ctrl rec;
            ASSERT_TRUE(payload_as(reqs[i], &rec));
            EXPECT_EQ(rec.start, c.starts[i]);
            // All 64 flags are compared, so a flag set for an unlisted channel fails as well as a
            // missing one.
            for (int n = 0; n < 64; n++) {
                bool meant = false;
                for (int m : c.chns[i])
                    meant |= m == n;
                EXPECT_EQ(rec.chn[n], meant ? 1 : 0) << n;
            }
        }
    }
}

TEST_F(Snapshots, MissingOrUnreadableRequestsAnswerTheError)
{
    // "1y" shows that the whole query has to be a number, not just its start.
    for (const char *path : {"/6174", "/6176"})
        for (const char *q : {"", "x", "1y"})
            expect_text(get(path, q), "CGI ERROR");
    for (const char *path : {"/6175", "/6177", "/6178"}) {
        expect_text(post(path, ""), "CGI ERROR");
        expect_text(post(path, "{bad"), "CGI ERROR");
    }
    // An absent key counts as zero, but a key of the wrong type refuses the whole request, here
    // text for a number and a boolean for a count.
    expect_text(post("/6177", R"({"quality": "high", "cnt": 1, "chnid": [1]})"), "CGI ERROR");
    expect_text(post("/6178", R"({"snapshotCnt": true, "snapshotChnId": [1]})"), "CGI ERROR");
    EXPECT_TRUE(requests().empty());
}

} // namespace

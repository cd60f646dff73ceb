// Playback controls end to end: each control's request as the core service receives it,
// the bounds of its lists, the play time, the jump and the busy probe.

#include <cstring>
#include <string>

#include "tests/playback/playback_e2e.h"

namespace {

using Control = PlaybackE2E;

std::string id_array(int n, int first)
{
    // Builds a JSON array of n consecutive numbers: 5 from 1 gives [1,2,3,4,5], and n of 0 gives
    // [].
    std::string s = "[";
    for (int i = 0; i < n; i++)
        s += (i ? "," : "") + std::to_string(first + i);
    return s + "]";
}

TEST_F(Control, StopSendsStreamStopsThenStopThenClose)
{
    // The -1 stands in the list to show a difference: no stream stop goes out for it, but it stays
    // in the lists of the other two requests and counts there.
    expect_text(post("/4003", R"({"close": 1, "num": 2, "sid": [4, -1]})"), "OK");
    // The streams have to stop before their sessions, and the sessions before they are closed, so
    // the full order is compared.
    EXPECT_EQ(codes(), (std::vector<int>{REQ_PLAYBACK_STREAM_STOP, REQ_PLAYBACK_STOP, REQ_PLAYBACK_CLOSE}));
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PLAYBACK_STREAM_STOP), 4);
    for (int code : {REQ_PLAYBACK_STOP, REQ_PLAYBACK_CLOSE}) {
        // Stop and close carry the same list, including the -1, with a count of 2.
        auto list = one_request<playback_sid_list>(requests(), code);
        EXPECT_EQ(list.sid[0], 4);
        EXPECT_EQ(list.sid[1], -1);
        EXPECT_EQ(list.count, 2);
    }
}

TEST_F(Control, StopWithoutCloseSendsNoClose)
{
    expect_text(post("/4003", R"({"num": 1, "sid": [0]})"), "OK");
    // "close" has to be exactly 1; a 2 behaves like a missing key and is no error.
    expect_text(post("/4003", R"({"close": 2, "num": 1, "sid": [0]})"), "OK");
    EXPECT_EQ(codes(), (std::vector<int>{REQ_PLAYBACK_STREAM_STOP, REQ_PLAYBACK_STOP, REQ_PLAYBACK_STREAM_STOP,
                                         REQ_PLAYBACK_STOP}));
}

TEST_F(Control, SessionListsTakeAtMostNumArrayLengthAndSixtyFour)
{
    // The count is the smallest of "num", the array's length and 64, and not below 0. So 2 with
    // one id gives 1, 100 with 70 ids gives 64, and -3, a missing "num" or an "sid" that is no
    // array gives 0. An empty list is still sent and answered "OK".
    struct {
        const char *path;
        int code;
        std::string body;
        int count;
        int first;
    } cases[] = {
        {"/4004", REQ_PLAYBACK_PAUSE, R"({"num": 2, "sid": [8]})", 1, 8},
        {"/4004", REQ_PLAYBACK_PAUSE, R"({"num": 100, "sid": )" + id_array(70, 1) + "}", 64, 1},
        {"/4004", REQ_PLAYBACK_PAUSE, R"({"num": 3, "sid": )" + id_array(5, 1) + "}", 3, 1},
        {"/4004", REQ_PLAYBACK_PAUSE, R"({"num": -3, "sid": [1]})", 0, 0},
        {"/4004", REQ_PLAYBACK_PAUSE, R"({"sid": [1]})", 0, 0},
        {"/4006", REQ_PLAYBACK_STEP_FORWARD, R"({"num": 2, "sid": [6, 7]})", 2, 6},
        {"/4006", REQ_PLAYBACK_STEP_FORWARD, R"({"num": 2, "sid": 6})", 0, 0},
        {"/4003", REQ_PLAYBACK_STOP, R"({"num": 80, "sid": )" + id_array(80, 100) + "}", 64, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path + (" " + c.body));
        // The fixture is started afresh for each case, so that exactly one request of the code is
        // there to be picked out.
        TearDown();
        SetUp();
        expect_text(post(c.path, c.body), "OK");
        auto list = one_request<playback_sid_list>(requests(), c.code);
        EXPECT_EQ(list.count, c.count);
        EXPECT_EQ(list.sid[0], c.first);
        // The whole array is compared, not just the used part: entries behind the count must be 0,
        // or leftover memory would reach the core. With 80 ids from 100 the last one kept is 163.
        for (int i = 0; i < 64; i++) {
            EXPECT_EQ(list.sid[i], i < c.count ? c.first + i : 0) << i;
            EXPECT_EQ(list.speed[i], 0);
            EXPECT_EQ(list.spare[i], 0);
        }
        EXPECT_EQ(list.reserved, 0);
    }
}

TEST_F(Control, FastForwardCarriesOneSpeedPerSession)
{
    // Three sessions but two speeds: the list follows the sessions, and the gap is filled with 0.
    // "chind" may be a number, as here, or an array, as in the next post.
    expect_text(post("/4007", R"({"num": 3, "sessionId": [3, 4, 5], "speed": [2, 4], "chind": 0})"), "OK");
    expect_text(post("/4007", R"({"num": 1, "sessionId": [9], "speed": [8], "chind": [1, 2]})"), "OK");
    auto reqs = requests(REQ_PLAYBACK_FAST_FORWARD);
    ASSERT_EQ(reqs.size(), 2u);
    playback_sid_list list;
    ASSERT_TRUE(payload_as(reqs[0], &list));
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.sid[2], 5);
    EXPECT_EQ(list.speed[0], 2);
    EXPECT_EQ(list.speed[1], 4);
    EXPECT_EQ(list.speed[2], 0) << "a missing speed is 0";
    // The same record is filled again from the second request, so the values of the first must be
    // checked before this.
    ASSERT_TRUE(payload_as(reqs[1], &list));
    EXPECT_EQ(list.sid[0], 9);
    EXPECT_EQ(list.speed[0], 8);
}

TEST_F(Control, SlowForwardAndSpeed)
{
    // "sid" and "chind" hold different numbers on purpose, to show which one is used. Of the three
    // channels just two go out, since "num" is 2.
    expect_text(post("/4008", R"({"num": 2, "speed": 3, "chind": [5, 6, 7], "sid": [1, 2]})"), "OK");
    auto slow = one_request<playback_speed_req>(requests(), REQ_PLAYBACK_SLOW_FORWARD);
    EXPECT_EQ(slow.speed, 3);
    EXPECT_EQ(slow.flag, 0);
    EXPECT_EQ(slow.count, 2);
    EXPECT_EQ(slow.ids[0], 5) << "slow play takes its ids from \"chind\"";
    EXPECT_EQ(slow.ids[1], 6);
    EXPECT_EQ(slow.ids[2], 0);

    // The flag is 1 for a single session at speed 2. Two sessions at that speed, or one at speed
    // 4, leave it 0, so each of the last two cases changes one condition of the first.
    struct {
        std::string body;
        int flag;
        int count;
    } cases[] = {
        {R"({"num": 1, "sid": [4], "speed": 2})", 1, 1},
        {R"({"num": 2, "sid": [4, 5], "speed": 2})", 0, 2},
        {R"({"num": 1, "sid": [4], "speed": 4})", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        // As above, a fresh start keeps the requests of earlier cases out of the way.
        TearDown();
        SetUp();
        expect_text(post("/4022", c.body), "OK");
        auto rec = one_request<playback_speed_req>(requests(), REQ_PLAYBACK_SPEED_SET);
        EXPECT_EQ(rec.flag, c.flag);
        EXPECT_EQ(rec.count, c.count);
        EXPECT_EQ(rec.ids[0], 4);
    }
}

TEST_F(Control, ResumeAndStepBatch)
{
    // Resume takes one session as a plain number, not a list.
    expect_text(post("/4005", R"({"sid": 12, "direction": 1})"), "OK");
    auto resume = one_request<playback_resume_req>(requests(), REQ_PLAYBACK_RESUME);
    EXPECT_EQ(resume.sid, 12);
    EXPECT_EQ(resume.direction, 1);

    // This body has no "num": the sessions are copied as they come, in their order, and the count
    // is left alone.
    expect_text(post("/3003", R"({"sessionId": [3, 1, 2]})"), "OK");
    auto batch = one_request<playback_sid_list>(requests(), REQ_PLAYBACK_STEP_BATCH);
    EXPECT_EQ(batch.count, 0) << "the batch step keeps its count 0";
    EXPECT_EQ(batch.sid[0], 3);
    EXPECT_EQ(batch.sid[2], 2);

    // A second batch request in the same run would make it unclear which one is meant, so the
    // fixture starts again.
    TearDown();
    SetUp();
    // 70 ids for 64 places: the last place holds 64, and the rest must be dropped.
    expect_text(post("/3003", R"({"sessionId": )" + id_array(70, 1) + "}"), "OK");
    batch = one_request<playback_sid_list>(requests(), REQ_PLAYBACK_STEP_BATCH);
    EXPECT_EQ(batch.sid[63], 64);
    EXPECT_EQ(batch.reserved, 0) << "the 65th session is not written past the array";
}

TEST_F(Control, RefusedControlsAreSilent)
{
    // The cases cover bodies that don't parse, missing keys and wrong types, including one bad
    // entry within an otherwise good array. 2.5 and 1e3 are numbers but not whole ones to the
    // parser, so they are refused too, and 99999999999 doesn't fit into 32 bits.
    const std::pair<const char *, const char *> cases[] = {
        {"/4003", ""},
        {"/4004", "{"},
        {"/4004", R"({"num": "2", "sid": [1, 2]})"},
        {"/4006", R"({"num": 2, "sid": [1, "2"]})"},
        {"/4003", R"({"num": 1, "sid": [1], "close": "1"})"},
        {"/4007", R"({"num": 1, "sessionId": [1], "speed": [2]})"},
        {"/4007", R"({"num": 1, "sessionId": [1], "speed": [2], "chind": -1})"},
        {"/4007", R"({"num": 1, "sessionId": [1], "speed": [2], "chind": "0"})"},
        {"/4007", R"({"num": 1, "sessionId": [1], "speed": [2.5], "chind": 0})"},
        {"/4008", R"({"num": 1, "speed": 2})"},
        {"/4008", R"({"num": 1, "speed": "2", "chind": [1]})"},
        {"/4022", R"({"num": 1, "sid": [1], "speed": 1e3})"},
        {"/4005", R"({"sid": "1"})"},
        {"/4005", ""},
        {"/3003", R"({"sessionId": [1, null]})"},
        {"/4009", R"({"num": 1, "sid": [1], "chnid": [1]})"},
        {"/4009", R"({"num": 1, "sid": [1], "jumpTime": "x"})"},
        {"/4009", R"({"sid": [1], "chnid": [1], "jumpTime": "x"})"},
        {"/4002", ""},
        {"/4002", "12x"},
        {"/4002", "99999999999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        // The play time is a GET with the session in the query, the others are posts. The path is
        // wrapped in a string so that the texts are compared and not two pointers.
        expect_silent(c.first == std::string("/4002") ? get(c.first, c.second) : post(c.first, c.second));
    }
    // Checked once at the end: no case may have sent something before noticing the bad value, such
    // as a stream stop ahead of a wrong "close".
    EXPECT_TRUE(requests().empty());
}

TEST_F(Control, PlayTime)
{
    // 2024-03-01 08:00:00 UTC, the program's zone here.
    fc_rule r = fc_answer(REQ_PLAYBACK_TIME_GET, words({1709280000}));
    // Each rule answers just the request that carries its session number, so 7 and 8 get different
    // answers and -3 gets none.
    r.match = words({7});
    rule(r);
    r = fc_answer(REQ_PLAYBACK_TIME_GET, words({0}));
    r.match = words({8});
    rule(r);
    expect_json(get("/4002", "7"), R"({"status":"OK","curPlayTime":"2024-03-01 08:00:00"})");
    expect_json_error(get("/4002", "8"));   // a play time of 0
    expect_json_error(get("/4002", "-3"));  // no answer
    auto reqs = requests(REQ_PLAYBACK_TIME_GET);
    // The session -3 was not refused by the page: it went to the core, and the error came from the
    // missing answer.
    ASSERT_EQ(reqs.size(), 3u);
    int32_t sid;
    ASSERT_TRUE(payload_as(reqs[2], &sid));
    EXPECT_EQ(sid, -3);
}

TEST_F(Control, Jump)
{
    fc_rule ok = fc_answer(REQ_PLAYBACK_JUMP, words({0}));
    // The rules go by the first channel of the request: the posts below use 1, 2 and 3, and 3 has
    // no rule.
    ok.match = words({1});
    rule(ok);
    fc_rule refused = fc_answer(REQ_PLAYBACK_JUMP, words({-1}));
    refused.match = words({2});
    rule(refused);
    // Three channels are given but "num" is 2, so two go out and the third place stays 0. The
    // arrays hold different numbers so that swapping them would show.
    expect_json(post("/4009", R"({"num": 2, "sid": [10, 11], "chnid": [1, 2, 3], "jumpTime": "2024-03-01 09:30:00"})"),
                R"({"status":"OK"})");
    auto rec = one_request<playback_jump_req>(requests(), REQ_PLAYBACK_JUMP);
    EXPECT_EQ(rec.count, 2);
    EXPECT_EQ(rec.chn[0], 1);
    EXPECT_EQ(rec.chn[1], 2);
    EXPECT_EQ(rec.chn[2], 0);
    EXPECT_EQ(rec.sid[0], 10);
    EXPECT_EQ(rec.sid[1], 11);
    EXPECT_STREQ(rec.jump, "2024-03-01 09:30:00");

    // A refusal by the core is answered with the status "ERROR", while silence gives the general
    // JSON error; a client can tell the two apart. The time "x" is passed on without being
    // checked, as the three requests at the end show.
    expect_json(post("/4009", R"({"num": 1, "sid": [1], "chnid": [2], "jumpTime": "x"})"), R"({"status":"ERROR"})");
    expect_json_error(post("/4009", R"({"num": 1, "sid": [1], "chnid": [3], "jumpTime": "x"})"));  // no answer
    EXPECT_EQ(requests(REQ_PLAYBACK_JUMP).size(), 3u);
}

TEST_F(Control, JumpWithoutEntriesSendsNothing)
{
    // "num" 0, or arrays that give no entry: the JSON error, no request.
    for (const char *b : {R"({"num": 0, "sid": [1], "chnid": [1], "jumpTime": "x"})",
                          R"({"num": 2, "sid": [], "chnid": [1, 2], "jumpTime": "x"})",
                          R"({"num": 2, "sid": 1, "chnid": 1, "jumpTime": "x"})",
                          R"({"num": -1, "sid": [1], "chnid": [1], "jumpTime": "x"})"})
        expect_json_error(post("/4009", b));
    // With no entry left after taking the smallest of "num" and the array lengths, the page stops
    // before asking the core.
    EXPECT_TRUE(requests().empty());
}

TEST_F(Control, BusyProbe)
{
    // The rules go by the turn of the request, since all four probes look the same. The fourth has
    // no rule and stays unanswered.
    fc_rule r = fc_answer(REQ_BUSY_STATE_GET, words({0}));
    r.nth = 1;
    rule(r);
    r = fc_answer(REQ_BUSY_STATE_GET, words({2}));
    r.nth = 2;
    rule(r);
    r = fc_answer(REQ_BUSY_STATE_GET, "");
    r.nth = 3;
    rule(r);
    // A state of 0 means free, and the 2 of the next answer counts as busy. The query text of the
    // next probe has no influence.
    expect_json(get("/3004", ""), R"({"status":"OK"})");
    expect_json(get("/3004", "ignored"), R"({"status":"BUSY"})");
    expect_json_error(get("/3004", ""));  // an empty answer
    expect_json_error(get("/3004", ""));  // none
    auto reqs = requests(REQ_BUSY_STATE_GET);
    // All four calls reached the core, so the two errors come from the answers. The request itself
    // has no payload.
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_TRUE(reqs[0].payload.empty());
}

} // namespace

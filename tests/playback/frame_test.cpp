// The playback module's frame in process: its resource table against the module's full
// list, the dispatcher as a table, the decoders (short answers, day maps, time lists) and
// local time texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/playback/records.h"
#include "tests/support/answer_capture.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/playback/playback.h"
#include "webcgi/playback/playback_handlers.h"
#include "webcgi/playback/playback_records.h"

namespace {

// Every path of the module, in the order of its table.
const char *const kAllPlaybackPaths[] = {
    "/4000", "/4001", "/4002", "/4003", "/4004", "/4005", "/4006", "/4007", "/4008", "/4009", "/4010",
    "/4011", "/3000", "/3001", "/3002", "/4012", "/4013", "/4014", "/4015", "/4016", "/4017", "/4018",
    "/4019", "/4020", "/3003", "/4022", "/4023", "/4021", "/4024", "/4027", "/4025", "/4026", "/3004",
};
// Taken from the array's size, so the search loop below has its bound even when the list grows.
constexpr size_t kAllCount = sizeof kAllPlaybackPaths / sizeof kAllPlaybackPaths[0];
// Stops the build when a path is added or dropped without the number being changed as well, which
// makes such a change a deliberate one.
static_assert(kAllCount == 33);

// The same paths as a set, for lookups and for the expected number of table rows.
const std::set<std::string> kBuiltPaths(std::begin(kAllPlaybackPaths), std::end(kAllPlaybackPaths));

// Search and download need the retrieve right, live view its own, the rest playback.
const std::set<std::string> kRetrievePaths = {"/4000", "/4023", "/4013", "/4019", "/4027"};
// Paths in neither set are expected to need the playback right: 33 less 5 and 13 leaves 15. A new
// path put in no set is therefore checked against playback without a warning.
const std::set<std::string> kLiveViewPaths = {"/4010", "/4011", "/3000", "/3001", "/3002", "/4012", "/4014",
                                              "/4015", "/4016", "/4017", "/4018", "/4021", "/4024"};

TEST(PlaybackTable, RegistersEachBuiltPathOnceInTableOrderWithItsRight)
{
    // The table is read directly from the module first, before it is registered, so a wrong row is
    // reported by its path.
    const WebResEntry *table = playback_module.resources;
    int count = playback_module.resource_count;
    ASSERT_EQ(count, static_cast<int>(kBuiltPaths.size()));
    EXPECT_STREQ(playback_module.name, "playback");
    EXPECT_EQ(playback_module.dispatcher, &on_stream_callback);

    // Holds the paths met so far. An insertion that reports no new element means the path is in
    // the table twice.
    std::set<std::string> seen;
    size_t last = 0;
    for (int i = 0; i < count; i++) {
        std::string path = table[i].path;
        EXPECT_NE(table[i].handler, nullptr) << path;
        EXPECT_TRUE(seen.insert(path).second) << path << " twice";
        EXPECT_TRUE(kBuiltPaths.count(path)) << path << " registered before its handler is built";
        // Looks up the path's place in the full list. If it isn't there, the loop ends at 33 and
        // the assertion below stops the test.
        size_t pos = 0;
        while (pos < kAllCount && path != kAllPlaybackPaths[pos])
            pos++;
        ASSERT_LT(pos, kAllCount) << path << " is not a path of the module";
        // The first row has nothing before it to compare with: "last" is still 0, and "/4000"
        // itself is at 0, so the strict comparison would fail.
        if (i > 0) {
            EXPECT_GT(pos, last) << path << " out of table order";
        }
        last = pos;
        // Mirrors the two sets: retrieve is asked first, then live view, and the rest falls to
        // playback.
        web_right want = kRetrievePaths.count(path)   ? web_right::retrieve
                         : kLiveViewPaths.count(path) ? web_right::live_view
                                                      : web_right::playback;
        EXPECT_EQ(table[i].right, want) << path;
        EXPECT_EQ(table[i].upload, web_upload::refused) << path;
    }

    // Compared as a difference, so that rows registered by something else don't disturb the count.
    int before = WebResCount();
    ASSERT_EQ(playback_webres_register(), 0);
    EXPECT_EQ(WebResCount(), before + count);
    for (const char *path : kAllPlaybackPaths)
        EXPECT_EQ(FindWebRes(path) != nullptr, kBuiltPaths.count(path) == 1) << path;
    // The play time and the jump wait 3000 rounds; the mask start, answered under 8103,
    // the default.
    EXPECT_EQ(cgi_module_wait_rounds(REQ_PLAYBACK_TIME_GET), 3000);
    EXPECT_EQ(cgi_module_wait_rounds(REQ_PLAYBACK_JUMP), 3000);
    // 0 stands for no waiting time of the module's own, so the caller falls back to the default.
    EXPECT_EQ(cgi_module_wait_rounds(REQ_PLAYBACK_MASK_START), 0);
    EXPECT_EQ(cgi_module_wait_rounds(REQ_RECORD_SEARCH), 0);
    // Takes the rows out again, so that tests running later in this process find the table as it
    // was before.
    ASSERT_EQ(playback_webres_unregister(), 0);
    EXPECT_EQ(WebResCount(), before);
    EXPECT_EQ(FindWebRes("/4000"), nullptr);
}

TEST(PlaybackTable, AnswerTableHoldsTheTwentyTwoCodes)
{
    const int codes[] = {6148, 6153, 6159, 6161, 6162, 6171, 6173, 6176, 6177, 8002, 8101,
                         8102, 8103, 8104, 8115, 8116, 8500, 8501, 8502, 8503, 8506, 9011};
    // This has to stop the test on failure, because the loop below reads 22 rows whatever the real
    // count is.
    ASSERT_EQ(playback_module.answer_count, 22);
    for (int i = 0; i < 22; i++)
        EXPECT_EQ(playback_module.answers[i].code, codes[i]);
    // A code without a row gives a null pointer, which is how the dispatcher can tell answers that
    // it should pass over.
    EXPECT_EQ(cgi_module_answer(playback_module, 8109), nullptr);
    // The sizes are fixed here because an answer shorter than its record is dropped: a record that
    // grew by a byte would turn good answers into errors.
    EXPECT_EQ(cgi_module_answer(playback_module, 6173)->record_size, 614496u);
    EXPECT_EQ(cgi_module_answer(playback_module, 8101)->record_size, 2888u);
    EXPECT_EQ(cgi_module_answer(playback_module, 8501)->record_size, 1448u);
}

// Answers written by the decoders, captured from the answer stream.
class Dispatch : public ::testing::Test {
protected:
    std::unique_ptr<AnswerCapture> capture;

    void SetUp() override
    {
        capture = std::make_unique<AnswerCapture>();
        ASSERT_TRUE(capture->ok());
        // The flag is a global shared by all tests of the process. Left at 1 from an earlier one,
        // it would make a decoder that did nothing look successful.
        g_callback_done.store(0);
        // Central European Time, one hour ahead of UTC, with summer time from the last Sunday in
        // March to the last in October. A fixed zone makes the expected texts independent of the
        // machine; the library takes it up with the call that follows.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override
    {
        capture.reset();
        // Removes the zone and lets the library notice, so that tests outside this fixture don't
        // inherit it.
        unsetenv("TZ");
        tzset();
    }
    // Gives what was written since the last call, so a test can check several answers in turn; a
    // text needed twice must be kept in a variable.
    std::string written() { return capture->written(); }
    // Calls the dispatcher as an incoming message would, but without a socket. The length is given
    // apart from the payload, so a test can claim fewer bytes than the buffer holds.
    void deliver(int code, const void *payload, uint32_t len)
    {
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = code;
        head.len = len;
        on_stream_callback(0, &head, payload);
    }
    std::string json(const std::string &body) { return "Content-type: application/json\r\n\r\n" + body; }
};

// The error text has an unquoted key and is compared as it stands.
const std::string kJsonError = "Content-type: application/json\r\n\r\n{status:\"CGI ERROR\"}";

TEST_F(Dispatch, SearchAnswerCountIsLengthOverEighty)
{
    // Two records of 80 bytes make 160. They differ in nearly every field, so the answer shows
    // where a value comes from: "sid" is the 7 of the first record, not the 9 of the second.
    record_search_item recs[2] = {search_item(3, 7, 0, 1, "2024-03-01 00:00:00", "2024-03-01 01:00:00"),
                                  search_item(4, 9, 1, 2, "2024-03-01 02:00:00", "2024-03-01 03:00:00")};
    deliver(6159, recs, 160);
    EXPECT_EQ(written(), json(R"({"status":"OK","camId":4,"sectionNum":2,"sid":7,"section":[)"
                              R"({"startTime":"2024-03-01 00:00:00","endTime":"2024-03-01 01:00:00","recordType":1,"lock":0},)"
                              R"({"startTime":"2024-03-01 02:00:00","endTime":"2024-03-01 03:00:00","recordType":2,"lock":1}]})"));
    EXPECT_EQ(cgi_callback_result(), 1);

    // The remainder is dropped: 100 bytes are one section.
    g_callback_done.store(0);
    // 100 / 80 is 1, with 20 bytes left over. The second record is there in memory but lies partly
    // outside the stated length, so it must not appear.
    deliver(6161, recs, 100);
    EXPECT_EQ(written(), json(R"({"status":"OK","camId":3,"sectionNum":1,"sid":7,"section":[)"
                              R"({"startTime":"2024-03-01 00:00:00","endTime":"2024-03-01 01:00:00","recordType":1,"lock":0}]})"));

    // Texts that fill their fields without a NUL are cut at the field.
    record_search_item full = search_item(1, 1, 0, 0, "", "");
    // Both fields are filled to the last byte. A decoder that trusted a NUL would run from the
    // start text into the end text and beyond the record.
    std::memset(full.start, '7', sizeof full.start);
    std::memset(full.end, '8', sizeof full.end);
    deliver(6159, &full, 80);
    // The output is kept here because two searches need it and reading it again would give
    // nothing.
    std::string w = written();
    EXPECT_NE(w.find("\"startTime\":\"" + std::string(20, '7') + "\""), std::string::npos) << w;
    EXPECT_NE(w.find("\"endTime\":\"" + std::string(36, '8') + "\""), std::string::npos) << w;
}

TEST_F(Dispatch, NullPayloadsAndCodesOutsideTheTableWriteNothing)
{
    // A large buffer with a full length, so the second loop can't pass just because the payload
    // was too short; the code alone has to decide.
    int32_t v[400] = {};
    // The length claims 80 bytes although there is no payload, so the decoder mustn't rely on the
    // length before it has looked at the pointer.
    for (int code : {6159, 6153, 9011, 8103})
        deliver(code, nullptr, 80);
    // 8109 has no row; the not-waited requests have no row.
    for (int code : {8109, 6160, 6164, 8485, 0})
        deliver(code, v, sizeof v);
    EXPECT_EQ(written(), "");
    // The flag stays 0, which tells the waiting handler that nothing usable has arrived.
    EXPECT_EQ(cgi_callback_result(), 0);
}

TEST_F(Dispatch, AnswersShorterThanOneRecordLeaveTheFlag)
{
    // The handler answers its own error; only the search decoders answer "NO MATCHES".
    char zeros[4096] = {};
    // 6173 is left out, as its record of 614496 bytes is far larger than the buffer, and the two
    // search codes follow below because they behave differently.
    for (int code : {6148, 6153, 6162, 6171, 6176, 6177, 8002, 8101, 8102, 8103, 8104, 8115, 8116, 8500, 8501, 8502,
                     8503, 8506, 9011}) {
        SCOPED_TRACE(code);
        // The size is taken from the module's table, so one byte less is the tightest short answer
        // for each code.
        uint32_t size = cgi_module_answer(playback_module, code)->record_size;
        deliver(code, zeros, size - 1);
        EXPECT_EQ(written(), "");
        EXPECT_EQ(cgi_callback_result(), 0);
    }
    for (int code : {6159, 6161}) {
        // Less than one record means an empty result for a search, which is a proper answer, so
        // the flag is set here.
        deliver(code, zeros, 79);
        EXPECT_EQ(written(), json(R"({"status":"NO MATCHES"})"));
        EXPECT_EQ(cgi_callback_result(), 1);
        // The first search code has set the flag, so without this the check for the second would
        // pass on the old value.
        g_callback_done.store(0);
    }
}

TEST_F(Dispatch, StartResultsSetTheFlagAndTheModuleValues)
{
    // The flag has two outcomes besides 0: a result of 0 sets it to 1, and -1 sets it to 2. The
    // handler can so tell a refusal from silence.
    int32_t refused = -1, started = 0;
    deliver(6162, &refused, 4);
    EXPECT_EQ(cgi_callback_result(), 2);
    deliver(6162, &started, 4);
    EXPECT_EQ(cgi_callback_result(), 1);

    playback_mask_start_result r;
    std::memset(&r, 0, sizeof r);
    r.sid = 12;
    std::memset(r.real_play, 'x', sizeof r.real_play);  // no NUL: cut to 31 characters
    // Here a positive result is a refusal too: 3 gives 2, and just 0 counts as started.
    r.result = 3;
    // A known session is put in first, so that an unwanted overwrite by the refused start would be
    // visible.
    g_playback_session = 5;
    deliver(8103, &r, sizeof r);
    EXPECT_EQ(cgi_callback_result(), 2);
    EXPECT_EQ(g_playback_session, 5) << "a refused start leaves the session";
    // The same record is sent again with one field changed, so the result alone decides whether
    // the session and the time are taken over.
    r.result = 0;
    deliver(8103, &r, sizeof r);
    EXPECT_EQ(cgi_callback_result(), 1);
    EXPECT_EQ(g_playback_session, 12);
    EXPECT_EQ(std::string(g_real_play_time), std::string(31, 'x'));
    // Start results speak to the handler through the flag and the two globals; writing the
    // client's answer is not the decoder's part.
    EXPECT_EQ(written(), "");
}

TEST_F(Dispatch, TimeAndStatusAnswers)
{
    // 2024-03-01 08:00:00 in Central European Time.
    const int32_t t = 1709276400;
    // Success is read differently by code: for 6171 just 0 is good and 4 is an error, while for
    // 6148 a 7 is good and -1 is not. 8116 and 8115 hold pairs of session and time, so 16 bytes
    // are two entries, and t + 61 reads 08:01:01. 6177 has the fields of 6176 without a status. A
    // play time of 0 or less gives the error text but still counts as answered.
    struct {
        int code;
        std::vector<int32_t> words;
        std::string answer;
    } cases[] = {
        {6153, {t}, json(R"({"status":"OK","curPlayTime":"2024-03-01 08:00:00"})")},
        {8102, {t}, json(R"({"status":"OK","curPlayTime":"2024-03-01 08:00:00"})")},
        {6153, {0}, kJsonError},
        {6153, {-5}, kJsonError},
        {6171, {0}, json(R"({"status":"OK"})")},
        {6171, {4}, json(R"({"status":"ERROR"})")},
        {6148, {-1}, json(R"({"status":"ERROR"})")},
        {6148, {7}, json(R"({"status":"OK"})")},
        {9011, {0}, json(R"({"status":"OK"})")},
        {9011, {1}, json(R"({"status":"BUSY"})")},
        {8104, {t}, json(R"({"status":"OK","realJumpTime":"2024-03-01 08:00:00"})")},
        {8116, {3, t, 4, t + 61}, json(R"({"status":"OK","curPlayTime":[{"PlayTime":"2024-03-01 08:00:00","sid":3},)"
                                       R"({"PlayTime":"2024-03-01 08:01:01","sid":4}]})")},
        {8115, {3, t}, json(R"({"status":"OK","JumpTime":[{"realJumpTime":"2024-03-01 08:00:00","sid":3}]})")},
        {6176, {1, 5, 0}, json(R"({"ch":1,"sid":5,"state":0,"status":"OK"})")},
        {6177, {1, 5, 0}, json(R"({"ch":1,"sid":5,"state":0})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        g_callback_done.store(0);
        // Four bytes per word; for the list codes this length is what decides the number of
        // entries.
        deliver(c.code, c.words.data(), static_cast<uint32_t>(c.words.size() * 4));
        EXPECT_EQ(written(), c.answer);
        EXPECT_EQ(cgi_callback_result(), 1);
    }
}

TEST_F(Dispatch, StreamInformationCarriesTheRealPlayTime)
{
    playback_stream_info s;
    std::memset(&s, 0, sizeof s);
    // This assignment also clears the source text, so the filling below has to come after it. The
    // five ports all differ, which makes a swap of two of them visible in the answer.
    s = {9, 554, 8554, 8080, 1554, 1080, {}};
    std::memset(s.source, 'p', sizeof s.source);  // no NUL
    // The time isn't part of this record. It comes from the global that an accepted start (8103)
    // fills, so the start has to be handled before the stream information.
    std::strcpy(g_real_play_time, "2024-03-01 08:00:00");
    deliver(8502, &s, sizeof s);
    EXPECT_EQ(written(), json(R"({"sessionId":9,"sourcePath":")" + std::string(128, 'p') +
                              R"(","port":554,"status":"OK","realPlayTime":"2024-03-01 08:00:00",)"
                              R"("external_port":8554,"external_http_port":8080,"ddns_port":1554,"ddns_http_port":1080})"));
    EXPECT_EQ(cgi_callback_result(), 1);
}

// A local midnight as the day maps' base.
int64_t local_midnight(int year, int month, int day)
{
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // -1 leaves it to the library to find out whether summer time applies on that day. The result
    // depends on the zone, so the fixture must have set it before.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

TEST_F(Dispatch, DayMapRunsBecomeSections)
{
    // The record holds minutes but no date, so the day is taken from this global; whoever asks for
    // a day map has to set it before the answer arrives.
    g_day_map_base = local_midnight(2024, 3, 1);
    std::vector<uint8_t> rec(2888, 0);
    int32_t chn = 6;
    std::memcpy(rec.data(), &chn, 4);
    // The minutes begin behind the 4-byte channel, one byte each, and the value is the record type
    // with 0 for nothing recorded.
    uint8_t *minutes = rec.data() + 4;
    // Minutes 60 to 119 are set. The end of a section is the first minute after it, so 120 gives
    // 02:00:00 and not 01:59:00.
    for (int m = 60; m < 120; m++)
        minutes[m] = 1;
    // This run reaches the end of the day. Its end is written as 24:00:00 of the same date, not as
    // 00:00:00 of the next.
    for (int m = 600; m < 1440; m++)
        minutes[m] = 2;
    deliver(8101, rec.data(), 2888);
    EXPECT_EQ(written(), json(R"({"status":"OK","camId":6,"sectionNum":2,"section":[)"
                              R"({"startTime":"2024-03-01 01:00:00","endTime":"2024-03-01 02:00:00","recordType":1},)"
                              R"({"startTime":"2024-03-01 10:00:00","endTime":"2024-03-01 24:00:00","recordType":2}]})"));
    EXPECT_EQ(cgi_callback_result(), 1);

    // A change of type closes one run and opens the next at the same minute; a run opened
    // at the last minute yields nothing; the 8501 form decodes the same way.
    std::vector<uint8_t> short_rec(1448, 0);
    // The pointer moves on to the new buffer. Minutes 0 and 1 touch but differ in type, so they
    // make two sections; minute 1439 would be a third and must not appear.
    minutes = short_rec.data() + 4;
    minutes[0] = 3;
    minutes[1] = 4;
    minutes[1439] = 5;
    g_callback_done.store(0);
    deliver(8501, short_rec.data(), 1448);
    EXPECT_EQ(written(), json(R"({"status":"OK","camId":0,"sectionNum":2,"section":[)"
                              R"({"startTime":"2024-03-01 00:00:00","endTime":"2024-03-01 00:01:00","recordType":3},)"
                              R"({"startTime":"2024-03-01 00:01:00","endTime":"2024-03-01 00:02:00","recordType":4}]})"));

    // Nothing recorded; only the first record of an answer is read.
    std::vector<uint8_t> two(2 * 1448, 0);
    // Sets minute 5 of the second record: 1448 bytes for the first record, 4 for the channel, then
    // 5. If the decoder went on to it, a section would turn up.
    two[1448 + 4 + 5] = 1;
    deliver(8501, two.data(), static_cast<uint32_t>(two.size()));
    // An empty day still has its camera, a count of 0 and an empty list, unlike a short search
    // answer, which holds the status alone.
    EXPECT_EQ(written(), json(R"({"status":"NO MATCHES","camId":0,"sectionNum":0,"section":[]})"));
    // The base is a global and is put back, so that a later test can't depend on this day by
    // accident.
    g_day_map_base = 0;
}

TEST(PlaybackTime, LocalTimeTextsAndTheirThirtyTwoBitRange)
{
    // This is a plain test without the fixture, so it has to set the zone itself and undo it at
    // the end.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    char text[PLAYBACK_TIME_TEXT] = "untouched";
    // A base of -1 is refused, and the caller's text must stay as it was.
    EXPECT_EQ(minute_of_day_to_string(-1, 0, text), -1);
    EXPECT_STREQ(text, "untouched");
    // Base 0 is midnight UTC, or 01:00 here, and one minute more gives 01:01:00.
    EXPECT_EQ(minute_of_day_to_string(0, 1, text), 0);
    EXPECT_STREQ(text, "1970-01-01 01:01:00");

    // The rows sit on the edges of what 32 bits can hold. 01:00:00 on the first day is exactly 0,
    // and a second earlier would be negative. 04:14:07 in 2038 is the largest value, and the next
    // second is refused, not wrapped round. In July the zone is two hours ahead of UTC, in March
    // one. A date without a time is no valid text.
    struct {
        const char *text;
        int result;
        int32_t t;
    } cases[] = {
        {"2024-03-01 08:00:00", 0, 1709276400},
        {"2024-07-01 08:00:00", 0, 1719813600},  // summer time
        {"1970-01-01 01:00:00", 0, 0},
        {"1970-01-01 00:59:59", -1, 0},
        {"2038-01-19 04:14:07", 0, INT32_MAX},
        {"2038-01-19 04:14:08", -1, 0},
        {"2024-03-01", -1, 0},
        {"now", -1, 0},
        {"", -1, 0},
    };
    for (const auto &c : cases) {
        int32_t t = 0;
        EXPECT_EQ(playback_time_from_text(c.text, &t), c.result) << c.text;
        // On a refusal just the return value is checked; what the output then holds is left open.
        if (c.result == 0) {
            EXPECT_EQ(t, c.t) << c.text;
        }
    }
    // Puts the process back to its own zone for the tests that follow.
    unsetenv("TZ");
    tzset();
}

} // namespace

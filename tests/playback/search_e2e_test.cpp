// Record search end to end: the search request as the core service receives it, the close
// of an earlier session, pages, answers and silence.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_playback.h"
#include "tests/playback/playback_e2e.h"

namespace {

using Search = PlaybackE2E;

// Checks record search from both sides: the JSON the pages return and the binary requests the core
// receives. A test registers an answer, or leaves one out to get silence, then posts a body and
// decodes the recorded payloads. The outcomes to tell apart are sections found, an empty answer,
// no answer from the core, and a body refused before anything is sent. This request text serves
// both an answered search and an unanswered one.
const char *const kSearch =
    R"({"channelId": 3, "sid": -1, "streamType": 1, "time": "2024-03-01 00:00:00", "endTime": "2024-03-01 23:59:59"})";

TEST_F(Search, RequestRecordAndSectionAnswer)
{
    // Two records back to back form one payload, and sectionNum must come out as 2. Session id 7
    // comes from the records, as the request sent -1.
    record_search_item recs[2] = {search_item(3, 7, 0, 1, "2024-03-01 01:00:00", "2024-03-01 02:00:00"),
                                  search_item(3, 7, 1, 2, "2024-03-01 05:00:00", "2024-03-01 06:30:00")};
    answer(REQ_RECORD_SEARCH, std::string(reinterpret_cast<const char *>(recs), sizeof recs));
    expect_json(post("/4000", kSearch),
                R"({"status":"OK","camId":3,"sectionNum":2,"sid":7,"section":[
                  {"startTime":"2024-03-01 01:00:00","endTime":"2024-03-01 02:00:00","recordType":1,"lock":0},
                  {"startTime":"2024-03-01 05:00:00","endTime":"2024-03-01 06:30:00","recordType":2,"lock":1}]})");

    // "sid" -1 closes nothing. The channel text is as long as the default camera count.
    EXPECT_EQ(codes(), std::vector<int>{REQ_RECORD_SEARCH});
    auto rec = one_request<record_search_req>(requests(), REQ_RECORD_SEARCH);
    // The channel field is text with one character per camera: for channel 3 of 32, position 3 is
    // '1' and the others are '0'.
    std::string want(32, '0');
    want[3] = '1';
    EXPECT_EQ(std::string(rec.chn, 32), want);
    for (size_t i = 32; i < sizeof rec.chn; i++)
        EXPECT_EQ(rec.chn[i], '\0') << i;
    EXPECT_EQ(rec.one, 1);
    EXPECT_EQ(rec.stream, 1);
    EXPECT_EQ(rec.all_types, -1);
    EXPECT_EQ(rec.all_locks, -1);
    EXPECT_STREQ(rec.start, "2024-03-01 00:00:00");
    EXPECT_STREQ(rec.end, "2024-03-01 23:59:59");
    for (uint8_t b : rec.reserved1)
        EXPECT_EQ(b, 0);
}

TEST_F(Search, ChannelTextFollowsTheCameraCount)
{
    // The text length is the stored camera count held between 0 and 64: 100 gives 64 characters,
    // and -4 gives none. Channel 20 of 16 cameras sets no '1' at all.
    struct {
        int32_t stored;
        int chn;
        size_t length;
    } cases[] = {{16, 3, 16}, {16, 20, 16}, {64, 63, 64}, {100, 63, 64}, {-4, 0, 0}, {0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        device_info dev;
        std::memset(&dev, 0, sizeof dev);
        dev.cameras = c.stored;
        ASSERT_EQ(db_set_device(qvpath::kDatabase, &dev), 0);
        std::string body = R"({"channelId": )" + std::to_string(c.chn) +
                           R"(, "sid": -1, "streamType": 0, "time": "a", "endTime": "b"})";
        expect_json_error(post("/4000", body));  // no answer
        // Requests pile up over the loop's rounds, so the last one belongs to the current case.
        auto reqs = requests(REQ_RECORD_SEARCH);
        ASSERT_FALSE(reqs.empty());
        record_search_req rec;
        ASSERT_TRUE(payload_as(reqs.back(), &rec));
        EXPECT_EQ(rec.stream, 0);
        std::string want(c.length, '0');
        if (c.chn < static_cast<int>(c.length))
            want[c.chn] = '1';  // a channel beyond the count leaves only "0"
        // The bounded length keeps the read inside the field even if the text fills it without a
        // terminator.
        EXPECT_EQ(std::string(rec.chn, strnlen(rec.chn, sizeof rec.chn)), want);
    }
}

TEST_F(Search, AnEarlierSessionIsClosedFirst)
{
    // An empty answer means no matches, which differs from no answer at all, where the page
    // returns the JSON error.
    answer(REQ_RECORD_SEARCH, "");
    expect_json(post("/4000", R"({"channelId": 0, "sid": 7, "streamType": 0, "time": "", "endTime": ""})"),
                R"({"status":"NO MATCHES"})");
    EXPECT_EQ(codes(), (std::vector<int>{REQ_PLAYBACK_CLOSE, REQ_PLAYBACK_STREAM_STOP, REQ_RECORD_SEARCH}));
    auto list = one_request<playback_sid_list>(requests(), REQ_PLAYBACK_CLOSE);
    EXPECT_EQ(list.sid[0], 7);
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.reserved, 0);
    EXPECT_EQ(list.sid[1], 0);
    // The stream stop carries the bare id as one word, while the close sends a list with a count.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_PLAYBACK_STREAM_STOP), 7);
}

TEST_F(Search, RefusedRequestsAreSilent)
{
    // In order: an empty body, broken JSON, a missing channel, a missing end time, a channel given
    // as text, and a fractional session id.
    const char *bodies[] = {
        "",
        "{",
        R"({"sid": -1, "streamType": 0, "time": "", "endTime": ""})",
        R"({"channelId": 1, "sid": -1, "streamType": 0, "time": ""})",
        R"({"channelId": "1", "sid": -1, "streamType": 0, "time": "", "endTime": ""})",
        R"({"channelId": 1, "sid": 1.5, "streamType": 0, "time": "", "endTime": ""})",
    };
    for (const char *b : bodies)
        expect_silent(post("/4000", b));
    // A page of the wrong type is refused, although a page left out is accepted and read as 0.
    expect_silent(post("/4023", R"({"sid": 1, "page": "2"})"));
    expect_silent(post("/4023", "not json"));
    EXPECT_TRUE(requests().empty());
}

TEST_F(Search, PagesOfASession)
{
    // The times "x" and "y" are not dates, so this also shows that section times are passed on as
    // plain text.
    record_search_item r = search_item(2, 9, 0, 4, "x", "y");
    answer(REQ_RECORD_SEARCH_PAGE, std::string(reinterpret_cast<const char *>(&r), sizeof r));
    expect_json(post("/4023", R"({"sid": 9})"),
                R"({"status":"OK","camId":2,"sectionNum":1,"sid":9,"section":[{"startTime":"x","endTime":"y","recordType":4,"lock":0}]})");
    auto page = one_request<record_search_page_req>(requests(), REQ_RECORD_SEARCH_PAGE);
    EXPECT_EQ(page.sid, 9);
    EXPECT_EQ(page.page, 0) << "a page request without \"page\" asks for page 0";
}

TEST_F(Search, SilenceGivesTheJsonError)
{
    expect_json_error(post("/4000", kSearch));
    expect_json_error(post("/4023", R"({"sid": 1, "page": 2})"));
    // The error must come after the question was asked: exactly one page request reached the core,
    // with page 2 in it.
    auto pages = requests(REQ_RECORD_SEARCH_PAGE);
    ASSERT_EQ(pages.size(), 1u);
    record_search_page_req page;
    ASSERT_TRUE(payload_as(pages[0], &page));
    EXPECT_EQ(page.page, 2);
}

} // namespace

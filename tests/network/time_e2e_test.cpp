// Date, time and NTP end to end.

#include <regex>

#include "tests/network/network_e2e.h"

namespace {

using Time = NetE2E;

std::string time_body(const std::string &extra)
{
    // The extra text overrides earlier keys, since the parser keeps the last value of a key given
    // twice. The base has NTP off and a valid manual time, so a case with one changed key tests
    // just that key.
    return R"({"ntpEnable": 0, "dstEnable": 1, "timeZone": "GMT+01:00", "timeZoneName": "Berlin",
               "ntpServer": "pool.ntp.org", "syncEnable": 1, "syncInterval": 1440, "syncPc": 0,
               "manualTime": "2026-03-04 05:06:07")" +
           extra + "}";
}

// The payload is a fixed block padded with zeros. The length is looked for within the block, so a
// text without a NUL ends at the block's end, and an empty payload gives an empty text.
std::string payload_text(const fc_request &r) { return std::string(r.payload.c_str(), strnlen(r.payload.data(), r.payload.size())); }

TEST_F(Time, SetStoresSendsManualTimeThenDoneAndLogs)
{
    // An empty answer is enough here: its arrival, not its content, leads to the "done" request
    // checked below.
    answer(REQ_TIME_SET, "");
    expect_text(post("/7001", time_body("")), "OK");

    time_info t = row(read_time);
    EXPECT_EQ(t.ntpEnable, 0);
    EXPECT_EQ(t.dstEnable, 1);
    EXPECT_STREQ(t.timeZone, "GMT+01:00");
    EXPECT_STREQ(t.timeZoneName, "Berlin");
    EXPECT_STREQ(t.ntpServer, "pool.ntp.org");
    EXPECT_EQ(t.syncEnable, 1);
    EXPECT_EQ(t.syncInterval, 1440);

    auto reqs = requests();
    // The three requests are checked by position because their order matters: set, done, then the
    // log record.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].code, REQ_TIME_SET);
    // The size is fixed whatever the text: 19 characters and two quotes use 21 bytes, and the
    // other 11 are zero.
    ASSERT_EQ(reqs[0].payload.size(), 32u);
    // The quotes belong to the text that is sent; the core receives them along with the time.
    EXPECT_EQ(payload_text(reqs[0]), "\"2026-03-04 05:06:07\"");
    // The decoder's "done" goes out before the handler resumes with its log record.
    EXPECT_EQ(reqs[1].code, REQ_TIME_SET_DONE);
    EXPECT_EQ(reqs[1].payload.size(), 0u);
    EXPECT_EQ(reqs[2].code, 3485);
    EXPECT_EQ(kinds_of(op_logs()), (std::vector<op_kind>{{4, 225, 900}}));
    EXPECT_EQ(op_logs()[0].chnid, 0);
}

TEST_F(Time, PayloadIsZeroUnlessManualTimeApplies)
{
    // The manual time is sent when NTP is off and the failover mode isn't 2. In the first two
    // cases it doesn't apply, so even "garbage" or an empty text is accepted and not looked at;
    // mode 1 still sends it.
    const struct {
        const char *extra;
        const char *text;
    } cases[] = {
        {R"(, "ntpEnable": 1, "manualTime": "garbage")", ""},
        {R"(, "failoverMode": 2, "manualTime": "")", ""},
        {R"(, "failoverMode": 1)", "\"2026-03-04 05:06:07\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extra);
        answer(REQ_TIME_SET, "");
        expect_text(post("/7001", time_body(c.extra)), "OK");
        // Requests from earlier rounds are still in the list, so the newest is taken from the end.
        auto reqs = requests(REQ_TIME_SET);
        ASSERT_FALSE(reqs.empty());
        ASSERT_EQ(reqs.back().payload.size(), 32u);
        std::string text = payload_text(reqs.back());
        EXPECT_EQ(text, c.text);
        // The search starts behind the text and must find nothing but zeros up to the end. For an
        // empty text it starts at 0 and so covers the whole 32 bytes.
        EXPECT_EQ(reqs.back().payload.find_first_not_of('\0', text.size()), std::string::npos);
    }
}

TEST_F(Time, RefusalsAnswerNothingStoreNothingSendNothing)
{
    std::string before = database_dump();
    // The three bad manual times are refused because the base body has NTP off; with NTP on they
    // would pass, as the test above shows. The others break a range, a type or the characters
    // allowed in a text: the server name takes no semicolon or blank, the zone no line break.
    const char *cases[] = {
        R"(, "dstEnable": 2)",
        R"(, "ntpEnable": "0")",
        R"(, "syncInterval": "many")",
        R"(, "syncPc": null)",
        R"(, "manualTime": "2026-03-04 05:06:07 and more text")",
        R"(, "manualTime": "2026-13-04 05:06:07")",
        R"(, "manualTime": "")",
        R"(, "ntpServer": "pool.ntp.org;reboot")",
        R"(, "ntpServer": "a b")",
        R"(, "timeZone": "GMT\n+1")",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        expect_silent(post("/7001", time_body(c)));
    }
    expect_silent(post("/7001", "not json"));
    // The keys missing here are required, so a body holding just "ntpEnable" is refused, not
    // completed from the stored row.
    expect_silent(post("/7001", R"({"ntpEnable": 1})"));
    // One comparison after the loop covers all the refused bodies together.
    EXPECT_EQ(database_dump(), before);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Time, SilentCoreAddsNothingAfterOk)
{
    // No answer is set up, so the core stays silent. The body also replaces the zone by 40 letters
    // and the server by an IPv6 address, which the server check must let through despite its
    // colons.
    expect_text(post("/7001", time_body(R"(, "ntpEnable": 1, "ntpServer": "2001:db8::1", "timeZone": ")" +
                                        std::string(40, 'z') + "\"")),
                "OK");
    // A zone that is too long is cut to 31 characters and not refused, unlike the addresses of the
    // conflict tests.
    EXPECT_EQ(std::string(row(read_time).timeZone), std::string(31, 'z'));
    EXPECT_STREQ(row(read_time).ntpServer, "2001:db8::1");
    // "Done" depends on the core's answer, so it is missing here, while the row and the log record
    // are written regardless.
    EXPECT_EQ(requests(REQ_TIME_SET_DONE).size(), 0u);
    EXPECT_EQ(kinds_of(op_logs()), (std::vector<op_kind>{{4, 225, 900}}));
}

TEST_F(Time, AbsentOptionalTextsStoreEmpty)
{
    // The old server is seeded to tell clearing from keeping: had the page kept what the request
    // leaves out, as the multicast page does, "old.example" would remain.
    time_info seed{};
    qv_copy_text(seed.ntpServer, "old.example");
    store(write_time, seed);
    answer(REQ_TIME_SET, "");
    expect_text(post("/7001", R"({"ntpEnable": 1, "dstEnable": 0, "timeZone": "", "timeZoneName": "",
                                  "syncEnable": 0, "syncInterval": 0, "syncPc": 0})"),
                "OK");
    EXPECT_STREQ(row(read_time).ntpServer, "");
}

TEST_F(Time, GetAnswersStoredRowAndClockTexts)
{
    // The daylight flag is left at 0 while its neighbours are 1, so a mixed-up field shows in the
    // answer.
    time_info seed{};
    seed.ntpEnable = 1;
    qv_copy_text(seed.timeZone, "GMT-05:00");
    qv_copy_text(seed.timeZoneName, "New York");
    qv_copy_text(seed.ntpServer, "time.example");
    seed.syncEnable = 1;
    seed.syncInterval = 60;
    seed.syncPc = 1;
    store(write_time, seed);
    CgiAnswer a = get("/7000", "");
    EXPECT_EQ(a.headers, kJsonHeader);
    JsonPtr o(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(o);
    // The clock moves on while the test runs, so these texts are checked for their form, not their
    // value. Seconds may reach 60 for a leap second.
    const struct {
        const char *key;
        const char *pattern;
    } texts[] = {{"dateYear", "[0-9]{4}"}, {"dateMon", "(0[1-9]|1[0-2])"}, {"dateDay", "[0-3][0-9]"},
                 {"dateHour", "[0-2][0-9]"}, {"dateMin", "[0-5][0-9]"}, {"dateSec", "[0-6][0-9]"},
                 {"serverTime", "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"}};
    for (const auto &t : texts) {
        json_object *v = qv_json_get(o.get(), t.key);
        // The type is checked first, and the check ends the test on failure, because a missing key
        // would otherwise hand a null text to the pattern match.
        ASSERT_TRUE(v && json_object_is_type(v, json_type_string)) << t.key;
        EXPECT_TRUE(std::regex_match(json_object_get_string(v), std::regex(t.pattern))) << t.key;
    }
    // The clock fields are left out by copying the stored ones into a new object, which can then
    // be compared as one fixed text.
    json_object *rest = json_object_new_object();
    // The order of this list is the order of the keys in the expected text. Adding a value gives
    // the new object ownership of it, so an extra reference is taken first; otherwise both objects
    // would release the same value.
    for (const char *k : {"ntpEnable", "dstEnable", "timeZone", "timeZoneName", "ntpServer", "syncEnable",
                          "syncInterval", "syncPc"})
        json_object_object_add(rest, k, json_object_get(qv_json_get(o.get(), k)));
    EXPECT_STREQ(json_object_to_json_string_ext(rest, JSON_C_TO_STRING_PLAIN),
                 R"({"ntpEnable":1,"dstEnable":0,"timeZone":"GMT-05:00","timeZoneName":"New York",)"
                 R"("ntpServer":"time.example","syncEnable":1,"syncInterval":60,"syncPc":1})");
    // This gives back the references taken above; the values live on in the answer's own object
    // until that is released.
    json_object_put(rest);
}

} // namespace

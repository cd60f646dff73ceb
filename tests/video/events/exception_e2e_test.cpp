// Exception settings end to end: the settings row, the 14 notification rows, passwords.

#include "platform/qvdb/qvdb_exception.h"
#include "tests/video/events/vevents_e2e.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"

namespace {

using Exceptions = EventPagesE2E;

// The settings page answers with this JSON, not with the plain "OK" of the copy and PTZ pages.
const std::string kSuccess = R"({"status":"CGI SUCCESS"})";

// Reads the notification rows of all kinds at once. The index in the vector is the kind, and a
// row's id repeats that kind if a notification is stored or is -1 if there is none.
std::vector<http_notification_param> http_rows()
{
    std::vector<http_notification_param> rows(QVDB_EXCEPTION_KINDS);
    EXPECT_EQ(read_http_notification_params_init(kDb, QVDB_EXCEPT_HTTP_TABLE, rows.data(), QVDB_EXCEPTION_KINDS), 0);
    return rows;
}

// The buffer starts uninitialised, so this relies on get_exception_name leaving a terminated
// string for every kind asked for, including -1 and 14.
std::string name_of(int kind)
{
    char name[32];
    get_exception_name(kind, name, sizeof name);
    return name;
}

TEST_F(Exceptions, NamesAreFixedAndSomeKindsHaveNone)
{
    int named = 0;
    // Adds 1 for each kind with a name. The bounds below require some named and some nameless
    // kinds without fixing how many.
    for (int kind = 0; kind < QVDB_EXCEPTION_KINDS; kind++)
        named += !name_of(kind).empty();
    EXPECT_GT(named, 0);
    EXPECT_LT(named, QVDB_EXCEPTION_KINDS);
    EXPECT_EQ(name_of(-1), "");
    EXPECT_EQ(name_of(14), "");
}

TEST_F(Exceptions, AFreshRecorderAnswersZerosAndEmptyNotifications)
{
    for (const auto &row : http_rows())
        EXPECT_EQ(row.id, -1) << "a kind never written has no notification";
    CgiAnswer a = get("/6999", "");
    // The test owns the parsed tree and releases it with json_object_put at the end. Members
    // fetched from it are borrowed and must not be released on their own.
    json_object *obj = json_tokener_parse(a.body.c_str());
    ASSERT_NE(obj, nullptr) << a.body;
    json_object *params = json_object_object_get(obj, "httpParams");
    int members = 0;
    for (int kind = 0; kind < QVDB_EXCEPTION_KINDS; kind++) {
        std::string name = name_of(kind);
        if (!name.empty()) {
            members++;
            EXPECT_NE(json_object_object_get(params, name.c_str()), nullptr) << name;
        }
    }
    // Each named kind was found above, so an equal count leaves no room for an extra member.
    EXPECT_EQ(json_object_object_length(params), members) << "nameless kinds are never answered";
    EXPECT_EQ(json_object_array_length(json_object_object_get(obj, "exception")), 12u);
    json_object_put(obj);
}

TEST_F(Exceptions, TwoNotificationsStoredTheRestCleared)
{
    // Kinds 0 and 6 must both have names, since the names serve as the keys in httpParams.
    const std::string a = name_of(0), b = name_of(6);
    // Only eight of the twelve exception values are sent, which is enough. The unknown
    // "nosuchkind" is skipped and does not make the page refuse the body.
    std::string body = R"({"exception": [1,2,3,4,5,6,7,8], "recordFailedMailInterval": 15, "httpParams": {")" + a +
                       R"(": {"url": "http://a/x", "username": "u1", "password": "p1"}, ")" + b +
                       R"(": {"url": "http://b/y", "username": "u2", "password": "p2"}, "nosuchkind": {"url": "z"}}})";
    expect_json(post("/6998", body), kSuccess);
    trigger_alarms_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_trigger_alarms(kDb, &row, 0), 0);
    // Slots 0 to 7 hold 1 to 8, and the four that were not sent are 0.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(row.exception[i], i < 8 ? i + 1 : 0) << i;
    EXPECT_EQ(row.recordFailedMailInterval, 15);
    auto rows = http_rows();
    for (int kind = 0; kind < QVDB_EXCEPTION_KINDS; kind++)
        EXPECT_EQ(rows[kind].id, kind == 0 || kind == 6 ? kind : -1) << kind;
    EXPECT_STREQ(rows[6].url, "http://b/y");
    EXPECT_STREQ(rows[6].password, "p2");
    auto reqs = requests();
    // One request for the settings, then one for the notifications, in that order.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].code, REQ_EXCEPTION_CHANGED);
    EXPECT_EQ(reqs[1].code, REQ_EXCEPTION_HTTP_CHANGED);
    EXPECT_TRUE(reqs[0].payload.empty());

    // The answer never carries a password; sent back empty, the stored one stays.
    CgiAnswer got = get("/6999", "");
    EXPECT_EQ(got.body.find("p1"), std::string::npos);
    EXPECT_EQ(got.body.find("p2"), std::string::npos);
    // The url changes along with the empty password, so the check below can tell a rewritten row
    // that kept "p1" from a row that was never written.
    expect_json(post("/6998", R"({"exception": [0,0,0,0,0,0,0,0,0,0,0,0], "httpParams": {")" + a +
                                  R"(": {"url": "http://a/new", "username": "u1", "password": ""}}})"), kSuccess);
    rows = http_rows();
    EXPECT_STREQ(rows[0].url, "http://a/new");
    EXPECT_STREQ(rows[0].password, "p1");
    EXPECT_EQ(rows[6].id, -1) << "a kind missing from httpParams loses its notification";
}

TEST_F(Exceptions, WithoutHttpParamsOnlyTheSettingsChange)
{
    const std::string a = name_of(0);
    expect_json(post("/6998", R"({"exception": [1,1,1,1,1,1,1,1], "httpParams": {")" + a + R"(": {"url": "u"}}})"), kSuccess);
    // Thirteen values, one more than there are slots; the last is dropped and the page still
    // succeeds.
    expect_json(post("/6998", R"({"exception": [9,9,9,9,9,9,9,9,9,9,9,9,9]})"), kSuccess);
    // Leaving out httpParams altogether keeps the stored notifications, unlike sending it without
    // a kind, which clears that kind.
    EXPECT_EQ(http_rows()[0].id, 0);
    auto reqs = requests();
    // The first post sends two requests and the second only the settings one.
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[2].code, REQ_EXCEPTION_CHANGED);
    CgiAnswer got = get("/6999", "");
    // Matched as raw text, so this also depends on the answer having no spaces between the values.
    EXPECT_NE(got.body.find(R"("exception":[9,9,9,9,9,9,9,9,9,9,9,9])"), std::string::npos) << got.body;
}

TEST_F(Exceptions, RefusalsStoreNothing)
{
    // Each body breaks one rule: seven values are one too few, a value given as text or with a
    // fraction is not accepted, and httpParams must be an object. A bad httpParams also blocks the
    // valid settings beside it, so nothing may be written before the whole body has been checked.
    for (const char *body : {
             R"({"exception": [1,2,3,4,5,6,7]})",
             R"({"exception": {"0": 1}})",
             R"({"exception": "1,2,3,4,5,6,7,8"})",
             R"({"recordFailedMailInterval": 3})",
             R"({"exception": [1,2,3,4,5,6,7,"8"]})",
             R"({"exception": [1,2,3,4,5,6,7,8], "recordFailedMailInterval": 2.5})",
             R"({"exception": [1,2,3,4,5,6,7,8], "httpParams": []})",
             R"({"exception": [1,2,3,4,5,6,7,8], "httpParams": {"diskFull": {"url": 5}}})",
             "not json",
         }) {
        SCOPED_TRACE(body);
        expect_silent(post("/6998", body));
    }
    EXPECT_TRUE(requests().empty());
    trigger_alarms_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_trigger_alarms(kDb, &row, 0), 0);
    // Several refused bodies start their list with 1, so a partial write would show here.
    EXPECT_EQ(row.exception[0], 0);
}

} // namespace

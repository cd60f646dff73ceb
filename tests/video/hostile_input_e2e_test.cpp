// Every served resource that takes a channel, an id or another number, fed values that are
// not numbers (or not finite ones): each is refused, nothing is stored, nothing is sent.

#include <cstring>
#include <string>

#include "common/paths.h"
#include "tests/video/video_e2e.h"

namespace {

using Hostile = VideoE2E;

// JSON values that do not name a number.
const char *const kNotNumbers[] = {
    R"("x")", R"("")", "false", "true", "[]", "{}", R"("5")",
    R"("1; DELETE FROM qv_rows")", R"("../../etc/passwd")", "1.5",
};

// Values that are numbers to a lax parser but no finite one.
const char *const kNotFinite[] = {"Infinity", "-Infinity", "NaN", "1e999", "-1e999"};

// JSON null counts as an absent key: a required one refuses, an optional one keeps its value.
// A request body with V where the hostile value goes.
struct Case {
    const char *path;
    const char *body;
};

const Case kChannelCases[] = {
    {"/2000", R"({"chnid": V})"},
    {"/2003", R"({"id": V, "name": "pwn", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})"},
    {"/2004", R"({"id": V, "name": "pwn", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})"},
    {"/2005", R"({"chnid": V})"},
    {"/2017", R"({"id": V, "userName": "u", "password": "p"})"},
    {"/2031", R"({"id": V, "transmitProtocol": 1})"},
    {"/6001", R"({"camId": V, "camName": "pwn", "showName": 1, "showDate": 1, "showWeek": 0, "dateFormat": 2,
       "timeFormat": 1, "datePosX": 1, "datePosY": 0, "namePosX": 3, "namePosY": 7, "alpha": 128})"},
    {"/6002", R"({"camId": V, "camName": "pwn"})"},
    {"/6091", R"({"camId": V, "enable": 1, "type": 0, "triActions": 0, "triChannels": "1"})"},
    {"/6093", R"({"camId": V, "enable": 1, "type": 0, "volume": 1, "duration": 1, "onEvent": 1, "offEvent": 1,
       "ongoingEvent": 1, "triActions": 0, "triChannels": "1"})"},
    {"/6996", R"({"ch": V, "enable_text": 1, "text_name": "a", "textpos": 0, "enable_date": 1, "datepos": 0,
       "dateformat": 0, "fontSize": 1})"},
    {"/6173", R"({"chan_id": V, "area_id": 1})"},
    {"/6173", R"({"chan_id": 1, "area_id": V})"},
    {"/6115", R"({"id": V})"},
    {"/6116", R"({"id": V})"},
    {"/6130", R"({"id": V})"},
    {"/6997", R"({"id": V})"},
    {"/2006", R"({"protocol": V})"},
    {"/6019", R"({"cnt": V, "area": [], "chnid": [1]})"},
    {"/6019", R"({"cnt": 1, "num": 1, "area": [{"area_id": V}], "chnid": [1]})"},
    {"/6019", R"({"cnt": 1, "mosaicNum": V, "area": [], "chnid": [1]})"},
    // Numbers other than the channel that the stored rows or the core take.
    {"/2003", R"({"id": 1, "name": "pwn", "enable": 1, "camProtocol": 7, "transmitProtocol": 0, "syncTime": V})"},
    {"/2004", R"({"id": 1, "name": "pwn", "enable": 1, "camProtocol": 0, "ipAddr": "h", "managePort": V,
       "transmitProtocol": 0})"},
    {"/2031", R"({"id": 1, "httpsPort": V})"},
    {"/6001", R"({"camId": 1, "camName": "pwn", "showName": 1, "showDate": 1, "showWeek": 0, "dateFormat": 2,
       "timeFormat": 1, "datePosX": 1, "datePosY": 0, "namePosX": 3, "namePosY": 7, "alpha": V})"},
    {"/6093", R"({"camId": 1, "enable": 1, "type": 0, "volume": V, "duration": 1, "onEvent": 1, "offEvent": 1,
       "ongoingEvent": 1, "triActions": 0, "triChannels": "1"})"},
    {"/6996", R"({"ch": 1, "enable_text": 1, "text_name": "a", "textpos": V, "enable_date": 1, "datepos": 0,
       "dateformat": 0, "fontSize": 1})"},
};

// Resources whose number may be a fraction: only a finite one passes.
const Case kNumberCases[] = {
    {"/6001", R"({"camId": 1, "camName": "pwn", "showName": 1, "showDate": 1, "showWeek": 0, "dateFormat": 2,
       "timeFormat": 1, "datePosX": V, "datePosY": 0, "namePosX": 3, "namePosY": 7, "alpha": 128})"},
    {"/6001", R"({"camId": 1, "camName": "pwn", "showName": 1, "showDate": 1, "showWeek": 0, "dateFormat": 2,
       "timeFormat": 1, "datePosX": 1, "datePosY": 0, "namePosX": 3, "namePosY": V, "alpha": 128})"},
};

// Resources that read the channel as the request's whole text.
const char *const kTextChannelPaths[] = {"/6000", "/6090", "/6092"};
const char *const kNotChannelTexts[] = {"x", "", "-1", "64", "1;DROP TABLE qv_rows", "../1", " "};

std::string with_value(const char *body, const char *value)
{
    std::string s(body);
    size_t at = s.find(": V");
    return s.replace(at + 2, 1, value);
}

void expect_refused(Hostile *t, const std::string &path, const CgiAnswer &a, const std::string &before)
{
    EXPECT_NE(a.body, "OK") << path;
    EXPECT_EQ(database_dump(), before) << path << ": a refused request changed stored rows";
    (void)t;
}

TEST_F(Hostile, AValueThatIsNotANumberIsRefusedNothingStoredNothingSent)
{
    const std::string before = database_dump();
    for (const Case &c : kChannelCases)
        for (const char *v : kNotNumbers) {
            std::string body = with_value(c.body, v);
            SCOPED_TRACE(std::string(c.path) + " " + body);
            expect_refused(this, c.path, post(c.path, body), before);
        }
    for (const char *path : kTextChannelPaths)
        for (const char *v : kNotChannelTexts) {
            SCOPED_TRACE(std::string(path) + "?" + v);
            expect_refused(this, path, get(path, v), before);
        }
    EXPECT_TRUE(requests().empty()) << requests().size() << " requests reached the core";
}

TEST_F(Hostile, ANumberThatIsNotFiniteIsRefused)
{
    const std::string before = database_dump();
    for (const Case *set : {kChannelCases, kNumberCases}) {
        size_t n = set == kChannelCases ? std::size(kChannelCases) : std::size(kNumberCases);
        for (size_t i = 0; i < n; i++)
            for (const char *v : kNotFinite) {
                std::string body = with_value(set[i].body, v);
                SCOPED_TRACE(std::string(set[i].path) + " " + body);
                expect_refused(this, set[i].path, post(set[i].path, body), before);
            }
    }
    EXPECT_TRUE(requests().empty());
    // The channel's page still reads as JSON.
    CgiAnswer a = get("/6000", "1");
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body.find("inf"), std::string::npos) << a.body;
    EXPECT_EQ(a.body.find("nan"), std::string::npos) << a.body;
}

TEST_F(Hostile, DeletingACameraAreaNamesBothChannelAndArea)
{
    for (const char *body : {"{}", R"({"chan_id": 1})", R"({"area_id": 1})", R"({"chan_id": null, "area_id": 1})",
                             R"({"chan_id": 1, "area_id": null})"}) {
        SCOPED_TRACE(body);
        CgiAnswer a = post("/6173", body);
        EXPECT_EQ(a.headers, kJsonHeader);
        EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
    }
    EXPECT_TRUE(requests().empty());
}

} // namespace

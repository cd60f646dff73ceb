// OSD rows with the channel name, and the camera's own OSD, end to end.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_video.h"
#include "tests/video/video_e2e.h"
#include "webcgi/video/video_records.h"

namespace {

using Osd = VideoE2E;

const char *kDb = qvpath::kDatabase;

// Builds a complete valid body and puts the overrides before the closing brace, so they must start
// with a comma or be empty. An overridden key then appears twice and the later value counts: with
// ", \"alpha\": -1" the page reads alpha as -1, not 128.
std::string osd_body(const std::string &overrides)
{
    std::string body = R"({"camId": 5, "camName": "Gate", "showName": 1, "showDate": 1, "showWeek": 0,
        "dateFormat": 2, "timeFormat": 1, "datePosX": 12.5, "datePosY": 0, "namePosX": 300.25,
        "namePosY": 7, "alpha": 128)";
    return body + overrides + "}";
}

// Bypasses the pages and reads the row itself. The read is expected to succeed for a channel that
// was never set too, giving the default row, which the tests use to show that a channel was left
// alone.
osd_info stored_osd(int chn)
{
    osd_info row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(read_osd(kDb, &row, chn), 0);
    return row;
}

TEST_F(Osd, SetStoresTheRowNotifiesAndReadsBack)
{
    // The reserved word of the stored row survives the change.
    osd_info seed = stored_osd(5);
    seed.reserved = 0x5a5a;
    ASSERT_EQ(write_osd(kDb, &seed), 0);

    // 70 characters, more than the row can hold: the stored name must be cut to 63, and the page
    // that reads it back must answer the cut name.
    std::string name70(70, 'n');
    expect_text(post("/6001", osd_body(R"(, "camName": ")" + name70 + "\"")), "OK");

    osd_info row = stored_osd(5);
    EXPECT_EQ(row.id, 5);
    EXPECT_EQ(std::string(row.name), std::string(63, 'n'));
    EXPECT_EQ(row.showName, 1);
    EXPECT_EQ(row.showDate, 1);
    EXPECT_EQ(row.showWeek, 0);
    EXPECT_EQ(row.dateFormat, 2);
    EXPECT_EQ(row.timeFormat, 1);
    // 12.5 and 300.25 have exact binary forms, so they can be compared with EXPECT_EQ without a
    // tolerance.
    EXPECT_EQ(row.datePosX, 12.5);
    EXPECT_EQ(row.datePosY, 0.0);
    EXPECT_EQ(row.namePosX, 300.25);
    EXPECT_EQ(row.namePosY, 7.0);
    EXPECT_EQ(row.alpha, 128);
    EXPECT_EQ(row.reserved, 0x5a5a);
    EXPECT_EQ(stored_osd(0).name[0], '\0') << "channel 0 untouched";

    // Exactly one request is expected, so the save sends the change notice and nothing else.
    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 1u);
    auto notice = one_request<osd_change_notice>(reqs, REQ_OSD_CHANGED);
    EXPECT_EQ(notice.chn, 5);
    EXPECT_EQ(notice.one, 1);
    EXPECT_EQ(notice.zero, 0);

    expect_json(get("/6000", "5"),
                R"({"camId": 5, "camName": ")" + std::string(63, 'n') + R"(", "showName": 1,
                    "showDate": 1, "showWeek": 0, "dateFormat": 2, "timeFormat": 1, "datePosX": 12.5,
                    "datePosY": 0.0, "namePosX": 300.25, "namePosY": 7.0, "alpha": 128})");
}

TEST_F(Osd, SetRefusesBadInputSilently)
{
    const char *cases[] = {
        R"(, "dateFormat": 4)", R"(, "showWeek": 2)",  R"(, "datePosY": -0.5)",
        R"(, "camId": 64)",     R"(, "camId": -1)",    R"(, "alpha": -1)",
        R"(, "timeFormat": 2)",
    };
    // Each override spoils one key of a valid body, so the silence can be put down to that key.
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        expect_silent(post("/6001", osd_body(c)));
    }
    expect_silent(post("/6001", "{not json"));
    // Valid JSON, but most keys are missing. The page must refuse it as a whole and not store the
    // name alone; that is the job of "/6002".
    expect_silent(post("/6001", R"({"camId": 5, "camName": "x"})"));
    // One accepted body would have stored the name "Gate" here.
    EXPECT_EQ(stored_osd(5).name[0], '\0');
    EXPECT_TRUE(requests().empty());
}

TEST_F(Osd, NameAloneIsCutTo31AndKeepsTheRest)
{
    // The full save comes first so that the row holds values worth keeping; on a default row a
    // page that wiped the other fields would go unnoticed.
    ASSERT_EQ(post("/6001", osd_body("")).body, "OK");
    std::string name70(70, 'q');
    expect_text(post("/6002", R"({"camId": 5, "camName": ")" + name70 + "\"}"), "OK");
    osd_info row = stored_osd(5);
    // This page cuts at 31 characters, shorter than the 63 that "/6001" keeps for the same field.
    EXPECT_EQ(std::string(row.name), std::string(31, 'q'));
    EXPECT_EQ(row.dateFormat, 2);
    EXPECT_EQ(row.namePosX, 300.25);
    // The name alone is neither announced nor logged: only the 1007 of "/6001" came.
    EXPECT_EQ(requests().size(), 1u);

    expect_silent(post("/6002", R"({"camId": 64, "camName": "x"})"));
    expect_silent(post("/6002", "name"));
    // A body that names no channel renames none (it once fell on channel 0).
    std::string name0 = stored_osd(0).name;
    expect_silent(post("/6002", R"({"camName": "x"})"));
    EXPECT_EQ(std::string(stored_osd(0).name), name0);
}

TEST_F(Osd, GetRefusesChannelsOutsideTheRange)
{
    // An empty or non-numeric query must give no answer at all, not the row of channel 0.
    for (const char *q : {"64", "-1", "", "abc"}) {
        SCOPED_TRACE(q);
        expect_silent(get("/6000", q));
    }
    // A channel never set reads as its default row.
    expect_json(get("/6000", "63"),
                R"({"camId": 63, "camName": "", "showName": 0, "showDate": 0, "showWeek": 0,
                    "dateFormat": 0, "timeFormat": 0, "datePosX": 0.0, "datePosY": 0.0,
                    "namePosX": 0.0, "namePosY": 0.0, "alpha": 0})");
}

// Builds the record a camera would reply with. The font sizes and the type are filled in although
// the query answer has no keys for them, so the JSON comparison also shows that they are left out.
// The ch value decides how the page sees the camera: -1 means disconnected.
ipc_osd_config camera_osd(int ch)
{
    ipc_osd_config c;
    std::memset(&c, 0, sizeof c);
    c.ch = ch;
    c.enable_text = 1;
    std::strcpy(c.text_name, "Front door");
    c.textpos = 2;
    c.enable_date = 1;
    c.datepos = 3;
    c.dateformat = 1;
    c.fontSize = 9;
    c.enable_text_sub = 1;
    std::strcpy(c.text_name_sub, "sub");
    c.textpos_sub = 4;
    c.enable_date_sub = 0;
    c.datepos_sub = 5;
    c.dateformat_sub = 2;
    c.fontSizeSub = 8;
    c.type = 1;
    return c;
}

TEST_F(Osd, CameraOsdQuery)
{
    answer(REQ_CAMERA_OSD_GET, fc_bytes(camera_osd(3)));
    expect_json(post("/6997", R"({"id": 3})"),
                R"({"enable_text": 1, "text_name": "Front door", "textpos": 2, "enable_date": 1,
                    "datepos": 3, "dateformat": 1, "enable_text_sub": 1, "text_name_sub": "sub",
                    "textpos_sub": 4, "enable_date_sub": 0, "datepos_sub": 5, "dateformat_sub": 2,
                    "disconnect": 1})");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_CAMERA_OSD_GET), 3);
}

TEST_F(Osd, CameraOsdQueryOfADisconnectedCamera)
{
    // A reply with ch -1 makes the page drop the other fields, filled in or not, and answer
    // "disconnect" as 0; a connected camera gives 1.
    answer(REQ_CAMERA_OSD_GET, fc_bytes(camera_osd(-1)));
    expect_json(post("/6997", R"({"id": 7})"), R"({"disconnect": 0})");
}

TEST_F(Osd, CameraOsdQueryFailures)
{
    // No answer in time, and an answer shorter than one record.
    expect_text(post("/6997", R"({"id": 3})"), "CGI ERROR");
    answer(REQ_CAMERA_OSD_GET, std::string(847, '\0'));
    expect_text(post("/6997", R"({"id": 3})"), "CGI ERROR");
    // Both failed queries did reach the core service: one got no reply, the other a reply that was
    // too short.
    EXPECT_EQ(requests(REQ_CAMERA_OSD_GET).size(), 2u);

    // A channel out of range is refused before anything is sent.
    expect_text(post("/6997", R"({"id": 64})"), "CGI ERROR");
    expect_silent(post("/6997", "nope"));
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(Osd, CameraOsdSet)
{
    const std::string body = R"({"ch": 6, "enable_text": 1, "text_name": "Yard", "textpos": 2,
        "enable_date": 1, "datepos": 3, "dateformat": 1, "fontSize": 9, "text_name_sub": "s",
        "fontSizeSub": 4, "type": 2})";
    struct {
        int32_t status;
        const char *text;
    } cases[] = {{0, "OK"}, {-1, "NO_SUPPORT"}, {5, "ERROR"}};
    // Gives each of the three posts its own reply. nth counts from 1, so case i answers request i
    // + 1, and the posts below must follow the order of the table: 0 gives OK, -1 gives NO_SUPPORT
    // and 5 gives ERROR.
    for (int i = 0; i < 3; i++) {
        fc_rule r = fc_answer(REQ_CAMERA_OSD_SET, fc_bytes(cases[i].status));
        r.nth = i + 1;
        rule(r);
    }
    for (const auto &c : cases)
        expect_text(post("/6996", body), c.text);

    auto reqs = requests(REQ_CAMERA_OSD_SET);
    ASSERT_EQ(reqs.size(), 3u);
    ipc_osd_config sent;
    // The same body is posted each time, so checking the first record is enough.
    ASSERT_TRUE(payload_as(reqs[0], &sent));
    EXPECT_EQ(sent.ch, 6);
    EXPECT_EQ(sent.enable_text, 1);
    EXPECT_STREQ(sent.text_name, "Yard");
    EXPECT_EQ(sent.textpos, 2);
    EXPECT_EQ(sent.enable_date, 1);
    EXPECT_EQ(sent.datepos, 3);
    EXPECT_EQ(sent.dateformat, 1);
    EXPECT_EQ(sent.fontSize, 9);
    // The body leaves this key out, and it is sent as 0; the sub-stream name and font size that
    // were given are still passed on.
    EXPECT_EQ(sent.enable_text_sub, 0);
    EXPECT_STREQ(sent.text_name_sub, "s");
    EXPECT_EQ(sent.fontSizeSub, 4);
    EXPECT_EQ(sent.type, 2);
    // Bytes the page does not set must go out as zeros, not as leftover memory.
    for (uint8_t b : sent.reserved)
        ASSERT_EQ(b, 0);
}

TEST_F(Osd, CameraOsdSetFailures)
{
    // A complete request without any of the sub keys or "type", so those are optional. It is sent,
    // but no reply is set up, and the page reports the error. This is the single request counted
    // at the end.
    expect_text(post("/6996", R"({"ch": 6, "enable_text": 1, "text_name": "Yard", "textpos": 2,
        "enable_date": 1, "datepos": 3, "dateformat": 1, "fontSize": 9})"),
                "CGI ERROR");
    // A missing key or a channel out of range: no answer, nothing sent.
    expect_silent(post("/6996", R"({"ch": 6, "enable_text": 1, "text_name": "Yard", "textpos": 2,
        "enable_date": 1, "datepos": 3, "dateformat": 1})"));
    expect_silent(post("/6996", R"({"ch": 64, "enable_text": 1, "text_name": "Yard", "textpos": 2,
        "enable_date": 1, "datepos": 3, "dateformat": 1, "fontSize": 9})"));
    EXPECT_EQ(requests().size(), 1u);
}

} // namespace

// The analytics settings pages end to end: requests as the core service receives them,
// decoder answers from canned records, results, silence and the actions the sets save.

#include <cstring>
#include <memory>

#include "common/paths.h"
#include "platform/qvdb/qvdb_event.h"
#include "tests/video/analytics/analytics_e2e.h"
#include "tests/video/analytics/vca_samples.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/analytics/vca_records.h"
#include "webcgi/frontend/json.h"

namespace {

using VcaPages = AnalyticsE2E;

// Drives the settings pages with canned core-service answers and checks the request a page sends
// as well as the text it gives back. A query sends the channel and turns the record it receives
// into JSON. A set saves the dialog's actions, announces them, and then sends the settings record,
// whose one-word reply decides between OK and FAILED. Answer rules are set up before the post that
// needs them, and a post without a matching rule ends in the page's error form.
const char *kDb = qvpath::kDatabase;

TEST_F(VcaPages, QueriesAnswerTheFirstRecordInKeyOrder)
{
    std::string ev = bytes(*vca_sample_event());
    vca_line_info line;
    std::memset(&line, 0, sizeof line);
    line.enable = 1;
    line.objtype = 2;
    line.line[0] = {1919, 1079, 0, 0, 1, {}};
    std::string line0 = bytes(line);  // stream width 0
    // The same line is used twice, first without a stream size and then with one, where 1919 by
    // 1079 becomes 460;260.
    line.width = 1920;
    line.height = 1080;
    std::string line1 = bytes(line);
    auto people = vca_cleared<vca_people_info>();
    people->width = 704;
    people->height = 576;
    people->osdType = 9;
    people->lineNum = 1;
    people->line[0] = {1, 0, 2, 1, 0, 288, 704, 576, 1, 2, 3, 4, 1, {}};
    // The stream width and height are 0 here, so the box values of 100 to 400 scale to 0 and are
    // answered as 1.
    vca_settings_info settings = {7, 3, 25, 1, 2, 0, 0, 0, 100, 100, 200, 200, 300, 300, 400, 400};
    vca_support_info support;
    std::memset(&support, 0, sizeof support);
    support.support = 1;
    support.type = 4;
    auto lr = vca_cleared<vca_left_remove_info>();
    lr->sensitivity = 3;
    lr->left_enable = 1;
    lr->min_time = 10;
    std::memcpy(lr->region, "r", 2);
    lr->regionInfo[0].leftEnable = 1;

    const std::string region = R"("region":"1,2;3,4",)";
    // Some rows hold more than a plain query: type 7 on /6132 goes out as 3238, /6140 receives two
    // records and answers the first, /6142 has no channel, and /6157 passes on channel 99, where
    // /6132 refuses 64. In the /6144 row startY is 288 * 260 / 576 = 130, and the unused lines
    // answer 1;1;1;1.
    struct {
        const char *path;
        std::string body;
        int code;
        std::string record;
        std::string json;
    } cases[] = {
        {"/6132", R"({"channel": 10, "type": 0})", 3237, ev,
         "{" + region + R"("enable":1,"sensitivity":2,"objtype":5,"polygonX":"px","polygonY":"py"})"},
        {"/6132", R"({"channel": 11, "type": 7})", 3238, ev,
         "{" + region + R"("enable":1,"sensitivity":2,"objtype":5,"polygonX":"px","polygonY":"py"})"},
        {"/6134", R"({"channel": 12})", 3239, ev,
         "{" + region + R"("enable":1,"sensitivity":2,"ignore_time":4,"objtype":5,"polygonX":"px","polygonY":"py"})"},
        {"/6136", R"({"channel": 13})", 3240, ev, R"({"enable":1,"sensitivity":2})"},
        {"/6140", R"({"channel": 14})", 3242, ev + ev,
         "{" + region + R"("enable":1,"time":6,"size":7,"objtype":5,"polygonX":"px","polygonY":"py"})"},
        {"/6142", R"({})", 3243, ev, R"({"enable":1,"tracks":8})"},
        {"/6138", R"({"channel": 15})", 3241, line0,
         R"({"line":[{"direction":1,"position":"0;0;0;0"},{"direction":0,"position":"0;0;0;0"},)"
         R"({"direction":0,"position":"0;0;0;0"},{"direction":0,"position":"0;0;0;0"}],)"
         R"("enable":1,"width":0,"height":0,"objtype":2})"},
        {"/6138", R"({"channel": 16})", 3241, line1,
         R"({"line":[{"direction":1,"position":"460;260;0;0"},{"direction":0,"position":"0;0;0;0"},)"
         R"({"direction":0,"position":"0;0;0;0"},{"direction":0,"position":"0;0;0;0"}],)"
         R"("enable":1,"width":1920,"height":1080,"objtype":2})"},
        {"/6144", R"({"channel": 17})", 3253, bytes(*people),
         R"({"width":704,"height":576,"osdEnable":0,"osdFontSize":0,"osdTextPos":0,"osdType":9,"sensitivity":0,)"
         R"("lineNum":1,"lineEnable":[1,0,0,0],"autoResetEnable":[0,0,0,0],"direction":[2,0,0,0],)"
         R"("showCntEnable":[1,0,0,0],"startX":[0,0,0,0],"startY":[288,0,0,0],"stopX":[704,0,0,0],)"
         R"("stopY":[576,0,0,0],"autoResetWeekday":[1,0,0,0],"autoResetHour":[2,0,0,0],"autoResetMin":[3,0,0,0],)"
         R"("autoResetSec":[4,0,0,0],"position":["1;130;460;260","1;1;1;1","1;1;1;1","1;1;1;1"]})"},
        {"/6146", R"({"channel": 18})", 3259, bytes(settings),
         R"({"fps":25,"mode":1,"installation":2,"analysis":0,"width":0,"height":0,"vcaType":3,"position":[)"
         R"({"minStartX":1,"minStartY":1,"minWidth":1,"minHeight":1,"maxStartX":1,"maxStartY":1,"maxWidth":1,)"
         R"("maxHeight":1}]})"},
        {"/6157", R"({"channel": 99})", 3257, bytes(support), R"({"support":1,"type":4})"},
        {"/6172", R"({"channel": 20})", 3268, bytes(*lr),
         R"({"region":"r","left_enable":1,"remove_enable":0,"min_time":10,"sensitivity":3,"polygonX":"",)"
         R"("polygonY":""})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        JsonPtr body(json_tokener_parse(c.body.c_str()));
        int32_t chn = qv_json_get_int(body.get(), "channel");
        // The rule answers just this channel, so the two /6138 rows, which share code 3241, each
        // receive their own record.
        answer_channel(c.code, chn, c.record);
        size_t before = requests().size();
        expect_json(post(c.path, c.body), c.json);
        auto reqs = requests();
        ASSERT_EQ(reqs.size(), before + 1);
        EXPECT_EQ(reqs.back().code, c.code);
        int32_t sent = -1;
        ASSERT_TRUE(payload_as(reqs.back(), &sent));
        // The page must send the channel as the first word, with the value qv_json_get_int() reads
        // from the body, also when the key is absent.
        EXPECT_EQ(sent, chn);
    }
}

TEST_F(VcaPages, WithoutAnAnswerEachPageAnswersItsError)
{
    // No rule: the core service never answers. Sets of the three record kinds answer text,
    // the queries, the settings, the reset and object left/removed JSON.
    struct {
        const char *path;
        int kind;
    } cases[] = {
        {"/6132", 1}, {"/6133", 0}, {"/6134", 1}, {"/6135", 0}, {"/6136", 1}, {"/6137", 0},
        {"/6138", 1}, {"/6139", 0}, {"/6140", 1}, {"/6141", 0}, {"/6142", 1}, {"/6143", 0},
        {"/6144", 1}, {"/6145", 0}, {"/6146", 1}, {"/6147", 1}, {"/6154", 1}, {"/6157", 1},
        {"/6171", 1}, {"/6172", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // The body has both "channel" and "chnid", so the same text serves queries and sets.
        expect_error(post(c.path, R"({"channel": 1, "chnid": 1})"), c.kind);
    }
    // One request each; without a dialog no actions are saved and no notice goes out.
    auto reqs = requests();
    // 20 is the number of rows above, so a page that retried, or failed before sending, would
    // change the count.
    EXPECT_EQ(reqs.size(), 20u);
    EXPECT_TRUE(requests(REQ_SMART_EVENT_MASK_CHANGED).empty());
}

TEST_F(VcaPages, RefusedInputSendsNothing)
{
    // The form of refusal depends on the page and on the failure: /6154 answers JSON to a bad
    // channel but nothing to a lone brace. /6145 refuses chnid 64, although /6139 passes 70 on in
    // a later test.
    struct {
        const char *path;
        const char *body;
        int kind;
    } cases[] = {
        // Queries: a channel outside 0..63 or not an integer; text that does not parse.
        {"/6132", R"({"channel": 64})", 1},
        {"/6138", R"({"channel": -1})", 1},
        {"/6146", R"({"channel": "1"})", 1},
        {"/6132", R"({"channel": 1, "type": "x"})", 1},
        {"/6144", "{", -1},
        {"/6157", "", -1},
        // Sets: text error where the page answers one to unparsable text, else nothing.
        {"/6133", "{", 0},
        {"/6133", R"({"enable": "1"})", 0},
        {"/6139", R"({"line": [{"position": 5}]})", 0},
        {"/6145", R"({"osdType": 1.5})", 0},
        {"/6145", R"({"chnid": 64})", 0},
        {"/6171", "{", -1},
        {"/6171", R"({"regionType": 1, "regionInfo": [{"leftEnable": "1"}]})", -1},
        {"/6147", R"({"position": [{"minWidth": "4"}]})", -1},
        {"/6154", R"({"channel": 64})", 1},
        {"/6154", "{", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        expect_error(post(c.path, c.body), c.kind);
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(VcaPages, AShortAnswerLeavesTheHandlerItsError)
{
    // This is one byte less than the record, and the next rule gives no bytes where a 32-bit word
    // is due: an answer of the wrong size must not be taken for a result.
    answer(REQ_VCA_REGION_ENTRANCE_GET, std::string(sizeof(vca_event_info) - 1, '\0'));
    answer(REQ_VCA_TAMPER_SET, "");
    expect_json_error(post("/6132", R"({"channel": 1})"));
    expect_text(post("/6137", R"({"chnid": 1})"), "CGI ERROR");
}

// An action object that saves the trigger channels and the effective schedule.
std::string dialog(int chn)
{
    // "0101" marks channels 1 and 3, which is the mask 0b1010 = 0xA that the caller checks.
    return R"({"chnid": )" + std::to_string(chn) +
           R"(, "triChannels": "0101", "interval": 30, "effective": [[["00:00", "12:00", 1]]]})";
}

TEST_F(VcaPages, EventSetsSaveTheirKindAndSendTheRecord)
{
    // extra is spliced into the body, so each piece ends with a comma. word is the core service's
    // reply: 0 gives OK, while 5 and -1 give FAILED, which is a different answer from the CGI
    // ERROR given when no reply comes.
    struct {
        const char *path;
        const char *extra;
        int kind;
        int code;
        int32_t word;
        const char *result;
    } cases[] = {
        {"/6133", R"("type": 0, "sensitivity": 3,)", 0, 3244, 0, "OK"},
        {"/6133", R"("type": 7, "sensitivity": 3,)", 1, 3245, 5, "FAILED"},
        {"/6135", R"("type": 9, "ignore_time": 3,)", 2, 3246, 0, "OK"},
        {"/6137", R"("region": "ignored",)", 3, 3247, -1, "FAILED"},
        {"/6141", R"("time": 12, "regionType": 1, "regionInfo": [{"region": [{"polygonX": "a"}, {"polygonX": "b"}]}],)",
         5, 3249, 0, "OK"},
        {"/6143", R"("tracks": 2,)", 6, 3250, 0, "OK"},
    };
    int chn = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // A new channel for each row keeps the answer rules apart. It stays at 6 or below, clear
        // of the copy on channel 9.
        chn++;
        answer_channel(c.code, chn, bytes(c.word));
        size_t before = requests().size();
        std::string body = "{\"chnid\": " + std::to_string(chn) + ", \"enable\": 1, " + c.extra +
                           " \"copyChn\": \"0000000001\", \"dialog\": " + dialog(chn) + "}";
        expect_text(post(c.path, body), c.result);
        auto reqs = requests();
        // Two requests are due in the FAILED rows as well: the actions are announced before the
        // reply to the settings is known.
        ASSERT_EQ(reqs.size(), before + 2);
        // The actions first, then the settings.
        EXPECT_EQ(reqs[before].code, REQ_SMART_EVENT_MASK_CHANGED);
        uint64_t mask = 0;
        ASSERT_TRUE(payload_as(reqs[before], &mask));
        // copyChn has its 1 at index 9, and the page's own channel is added: for the first row 512
        // + 2 = 514.
        EXPECT_EQ(mask, (1ULL << 9) | (1ULL << chn));
        EXPECT_EQ(reqs[before + 1].code, c.code);
        auto rec = std::make_unique<vca_event_info>();
        ASSERT_TRUE(payload_as(reqs[before + 1], rec.get()));
        EXPECT_EQ(rec->channel, chn);
        EXPECT_EQ(rec->enable, 1);
        EXPECT_STREQ(rec->copyChn, "0000000001");
        // Just the tamper row posts a top-level region, and that page does not take it.
        EXPECT_STREQ(rec->region, "");
        if (c.kind == 5) {
            EXPECT_EQ(rec->time, 12);
            EXPECT_STREQ(rec->regionInfo[0].polygon[0].polygonX, "a");
            EXPECT_STREQ(rec->regionInfo[0].polygon[1].polygonX, "") << "regionType 1: one polygon";
        }
        // The dialog landed under the page's kind, on the channel and its copy.
        for (int at : {chn, 9}) {
            event_action_info row;
            std::memset(&row, 0, sizeof row);
            // Channel 9 is the copy target of each row, but the rows use different kinds, so no
            // row of the loop overwrites another's.
            ASSERT_EQ(read_smart_event(kDb, &row, at, c.kind), 0);
            EXPECT_EQ(row.interval, 30) << at;
            EXPECT_STREQ(row.triChannels, "0101");
            EXPECT_EQ(row.tri_mask, 0xAu);
        }
    }
    // Region with "type" 7 saved exit's actions, not people counting's.
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    // 2 is the channel of the type 7 row. 7 is also the event number of people counting on the
    // action pages, so using type directly as the kind would have stored the actions there.
    ASSERT_EQ(read_smart_event(kDb, &row, 2, VCA_PEOPLE_COUNT), 0);
    EXPECT_EQ(row.interval, 0);
}

TEST_F(VcaPages, LineSetConvertsAndSavesOnlyWithADialog)
{
    // This rule has no channel match, so it answers both posts below.
    answer_word(REQ_VCA_LINE_CROSSING_SET, 0);
    // There is no dialog here, so no notice goes out. Channel 70 is sent on as given.
    expect_text(post("/6139", R"({"chnid": 70, "enable": 1, "objtype": 2, "width": 1920, "height": 1080,
        "line": [{"direction": 1, "position": "0;0;460;260"}, {"position": "1;2;3"}]})"),
                "OK");
    auto rec = one_request<vca_line_info>(requests(), REQ_VCA_LINE_CROSSING_SET);
    EXPECT_EQ(rec.channel, 70);
    EXPECT_EQ(rec.width, 0);
    EXPECT_EQ(rec.objtype, 2);
    EXPECT_EQ(rec.line[0].x1, 1);
    // 460 * 1920 / 460 = 1920, while the 0 in x1 was raised to 1; the absent fourth number of the
    // second line ends as 1 the same way.
    EXPECT_EQ(rec.line[0].x2, 1920);
    EXPECT_EQ(rec.line[0].y2, 1080);
    EXPECT_EQ(rec.line[0].direction, 1);
    EXPECT_EQ(rec.line[1].y2, 1);
    EXPECT_TRUE(requests(REQ_SMART_EVENT_MASK_CHANGED).empty());

    expect_text(post("/6139", R"({"chnid": 4, "dialog": {"chnid": 4, "interval": 7}})"), "OK");
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_smart_event(kDb, &row, 4, VCA_LINE_CROSSING), 0);
    EXPECT_EQ(row.interval, 7);
    EXPECT_EQ(requests(REQ_SMART_EVENT_MASK_CHANGED).size(), 1u);
}

TEST_F(VcaPages, PeopleSetKeepsTheEnableWordOfItsRow)
{
    answer_word(REQ_VCA_PEOPLE_COUNT_SET, 0);
    // The row's enable word comes from lineEnable and not from the dialog, which has no such key.
    // 256 has the low byte 0 and counts as off. The first case stores 1, so the later 0s prove
    // that the word is rewritten.
    struct {
        const char *lines;
        int enable;
    } cases[] = {{"[0, 0, 1, 0]", 1}, {"[0, 0, 256, 0]", 0}, {"[0, 0, 0, 0]", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        expect_text(post("/6145", std::string(R"({"chnid": 5, "osdType": 300, "position": ["1;2;3;4"],
            "lineEnable": )") + c.lines + R"(, "copyChn": "", "dialog": {"chnid": 5, "interval": 3,
            "effective": [[["00:00", "01:00", 1]]]}})"),
                    "OK");
        event_action_info row;
        std::memset(&row, 0, sizeof row);
        ASSERT_EQ(read_smart_event(kDb, &row, 5, VCA_PEOPLE_COUNT), 0);
        EXPECT_EQ(row.enable, c.enable);
        EXPECT_EQ(row.interval, 3);
    }
    auto sets = requests(REQ_VCA_PEOPLE_COUNT_SET);
    ASSERT_EQ(sets.size(), 3u);
    auto rec = std::make_unique<vca_people_info>();
    ASSERT_TRUE(payload_as(sets[0], rec.get()));
    EXPECT_EQ(rec->channel, 5);
    EXPECT_EQ(rec->osdType, 44);
    EXPECT_EQ(rec->line[0].startX, 1) << "unconverted";
    EXPECT_EQ(rec->line[0].stopY, 4);
    EXPECT_EQ(rec->line[2].lineEnable, 1);
    // People counting's effective schedule never comes from its dialog.
    week_schedule s;
    // The dialog posted 00:00 to 01:00, so an end time found here would mean that it had been
    // stored. The action page /6149 does write this schedule.
    std::memset(&s, 0, sizeof s);
    read_smart_event_effective_schedule(kDb, &s, 5, VCA_PEOPLE_COUNT);
    EXPECT_STREQ(s.schedule_day[0].schedule_item[0].end_time, "");
    EXPECT_EQ(requests(REQ_SMART_EVENT_MASK_CHANGED).size(), 3u);
}

TEST_F(VcaPages, LeftRemoveSettingsAndResetPayloads)
{
    answer_word(REQ_VCA_LEFT_REMOVE_SET, 0);
    // A reply of 1 makes the settings post answer FAILED, yet its record is still received and
    // checked below.
    answer_word(REQ_VCA_SETTINGS_SET, 1);
    answer_word(REQ_VCA_PEOPLE_COUNT_RESET, 0);
    // The four empty objects hold places, so that y5 lands in the fifth polygon, index 4;
    // regionType 2 fills that far, where 1 would stop after the first.
    expect_text(post("/6171", R"({"chnid": 6, "left_enable": 1, "min_time": 9, "region": "r", "regionType": 2,
        "regionScene": 4, "regionInfo": [{"removeEnable": 1, "region": [{}, {}, {}, {}, {"polygonY": "y5"}]}],
        "copyChn": "", "dialog": {"chnid": 6, "interval": 11}})"),
                "OK");
    expect_text(post("/6147", R"({"chnid": 99, "fps": 12, "width": 1920, "height": 1080,
        "position": [{"minWidth": 46, "minHeight": 26}]})"),
                "FAILED");
    expect_text(post("/6154", R"({"channel": 3, "line": 2, "resetdb": 1})"), "OK");

    auto lr = std::make_unique<vca_left_remove_info>();
    auto reqs = requests(REQ_VCA_LEFT_REMOVE_SET);
    ASSERT_EQ(reqs.size(), 1u);
    ASSERT_TRUE(payload_as(reqs[0], lr.get()));
    EXPECT_EQ(lr->channel, 6);
    EXPECT_EQ(lr->min_time, 9);
    EXPECT_EQ(lr->regionScene, 4);
    EXPECT_EQ(lr->regionInfo[0].removeEnable, 1);
    EXPECT_STREQ(lr->regionInfo[0].polygon[4].polygonY, "y5");
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_smart_event(kDb, &row, 6, VCA_LEFT_REMOVE), 0);
    EXPECT_EQ(row.interval, 11);

    auto st = one_request<vca_settings_info>(requests(), REQ_VCA_SETTINGS_SET);
    EXPECT_EQ(st.channel, 99);
    EXPECT_EQ(st.fps, 12);
    // 46 * 1920 / 460 = 192 and 26 * 1080 / 260 = 108; minStartX, left out of the box, reads as 0
    // and is raised to 1.
    EXPECT_EQ(st.minWidth, 192);
    EXPECT_EQ(st.minHeight, 108);
    EXPECT_EQ(st.minStartX, 1);
    auto rs = one_request<people_count_reset>(requests(), REQ_VCA_PEOPLE_COUNT_RESET);
    EXPECT_EQ(rs.channel, 3);
    EXPECT_EQ(rs.line, 2);
    EXPECT_EQ(rs.resetdb, 1);
    // The reserved bytes must go out as 0 and not as leftover memory.
    EXPECT_EQ(rs.reserved[0], 0);
}

} // namespace

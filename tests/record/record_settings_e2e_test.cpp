// Record modes, advanced record settings with the camera's stream and ANR, and the two
// camera queries, end to end.

#include <string>

#include "tests/record/record_e2e.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/record/record_records.h"

namespace {

using RecordSettings = RecordE2E;

// Decodes each request's payload as one channel number, in the order sent. The start value -1 is
// no channel, so a payload that leaves it unset cannot pass for channel 0.
std::vector<int32_t> notified_channels(const std::vector<fc_request> &reqs)
{
    std::vector<int32_t> out;
    for (const fc_request &r : reqs) {
        int32_t chn = -1;
        EXPECT_TRUE(payload_as(r, &chn));
        out.push_back(chn);
    }
    return out;
}

TEST_F(RecordSettings, ModeGetListsMaxCamerasRows)
{
    // Read, changed and written back, so the row's other columns keep their stored values.
    record_param r = record(3);
    r.mode = 2;
    put(r);
    CgiAnswer a = get("/6042", "");
    json_object *o = json_tokener_parse(a.body.c_str());
    ASSERT_NE(o, nullptr);
    json_object *list = json_object_object_get(o, "records");
    EXPECT_EQ(json_object_array_length(list), 32u) << "default max_cameras";
    EXPECT_STREQ(json_object_to_json_string_ext(json_object_array_get_idx(list, 3), JSON_C_TO_STRING_PLAIN),
                 R"({"id":3,"mode":2})");
    json_object_put(o);

    ASSERT_EQ(set_param_int(kDb, "max_cameras", 2), 0);
    expect_json(get("/6042", ""), R"({"records": [{"id": 0, "mode": 0}, {"id": 1, "mode": 0}]})");
    // Out of range counts are clamped: none listed, or all 64.
    ASSERT_EQ(set_param_int(kDb, "max_cameras", -5), 0);
    expect_json(get("/6042", ""), R"({"records": []})");
    ASSERT_EQ(set_param_int(kDb, "max_cameras", 1000), 0);
    a = get("/6042", "");
    o = json_tokener_parse(a.body.c_str());
    EXPECT_EQ(json_object_array_length(json_object_object_get(o, "records")), 64u);
    json_object_put(o);
}

TEST_F(RecordSettings, ModeSetEntryISetsChannelIAndNotifiesEachPosition)
{
    record_param r7 = record(7);
    // A marker byte in row 7, the channel both entries name: it must survive, as the post writes
    // rows 0 and 1 instead.
    r7.reserved0[0] = 0x5a;
    put(r7);
    expect_text(post("/6043", R"({"records": [{"id": 7, "mode": 1}, {"id": 7, "mode": 2}]})"), "OK");
    EXPECT_EQ(record(0).mode, 1);
    EXPECT_EQ(record(1).mode, 2);
    EXPECT_EQ(record(7).mode, 0) << "the entry's id does not pick the channel";
    EXPECT_EQ(record(7).reserved0[0], 0x5a);

    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].code, REQ_OP_LOG_ADD);
    auto log = logs();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].sub_type, 204);
    EXPECT_EQ(log[0].param_type, 905);
    EXPECT_EQ(log[0].chnid, 0);
    EXPECT_EQ(notified_channels(requests(REQ_RECORD_MODE_CHANGED)), (std::vector<int32_t>{0, 1}));
}

TEST_F(RecordSettings, ModeSetRefusals)
{
    // Builds 65 entries, one more than the 64 channels; the comma goes before all but the first.
    std::string many = R"({"records": [)";
    for (int i = 0; i < 65; i++)
        many += std::string(i ? "," : "") + R"({"id": 0, "mode": 1})";
    many += "]}";
    struct {
        const char *name;
        std::string body;
        const char *answer; // null: silent
    } cases[] = {
        {"bad second entry", R"({"records": [{"id": 3, "mode": 1}, {"id": 3, "mode": 3}]})", "ERROR"},
        {"id out of range", R"({"records": [{"id": 64, "mode": 1}]})", "ERROR"},
        {"mode as text", R"({"records": [{"id": 1, "mode": "1"}]})", "ERROR"},
        {"no mode", R"({"records": [{"id": 1}]})", "ERROR"},
        {"65 entries", many, "ERROR"},
        {"not JSON", "records", nullptr},
        {"no body", "", nullptr},
    };
    // A body that parses as JSON but breaks a rule gets ERROR, while one that does not parse, or
    // is empty, gets the silent answer.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CgiAnswer a = post("/6043", c.body);
        if (c.answer)
            expect_text(a, c.answer);
        else
            expect_silent(a);
        // The first case opens with a valid entry for channel 0, so this holds only if the whole
        // list is checked before anything is stored.
        EXPECT_EQ(record(0).mode, 0) << "nothing stored";
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(RecordSettings, ModeSetWithNoEntriesLogsAndNotifiesNothing)
{
    for (const char *body : {R"({"records": []})", R"({"other": 1})"}) {
        SCOPED_TRACE(body);
        expect_text(post("/6043", body), "OK");
    }
    // An empty list and a missing one are both accepted: no channel is notified, yet each post
    // still leaves its log record, two in all.
    EXPECT_EQ(requests(REQ_RECORD_MODE_CHANGED).size(), 0u);
    EXPECT_EQ(logs().size(), 2u);
}

TEST_F(RecordSettings, AdvancedGetAnswersRecordAndCameraFields)
{
    record_param r = record(9);
    r.prevRecordOn = 1;
    r.prevRecordDuration = 5;
    r.postRecordOn = 1;
    r.postRecordDuration = 30;
    r.audioEnable = 1;
    r.recordExpDate = 7;
    put(r);
    camera_param c = camera(9);
    c.record_stream = 2;
    c.anr = 1;
    c.enable = 1;
    c.protocol = 3;
    c.poechannel = 4;
    put(c);
    // One answer joins two rows: recordStreamType, cameraAnr, camEnable, camProtocol and
    // poeChannel come from the camera row, the other settings from the record row.
    expect_json(get("/6044", "9"), R"({"id": 9, "prevRecordOn": 1, "prevRecordDuration": 5, "postRecordOn": 1,
        "postRecordDuration": 30, "audioEnable": 1, "recordStreamType": 2, "recordExpDate": 7, "cameraAnr": 1,
        "camEnable": 1, "camProtocol": 3, "poeChannel": 4})");
    for (const char *q : {"64", "-1", "", "x"}) {
        SCOPED_TRACE(q);
        expect_silent(get("/6044", q));
    }
}

// Overrides begin with a comma and are added after the defaults. json-c keeps the last value of a
// repeated key, so a further cnt of 1 replaces the 3 here.
std::string advanced_body(const std::string &overrides)
{
    return R"({"cnt": 3, "chnid": [1, 2, 3], "camAnr": 1, "prevRecordOn": 1, "prevRecordDuration": 10,
        "postRecordOn": 1, "postRecordDuration": 20, "audioEnable": 1, "recordStreamType": 1,
        "recordExpDate": 30)" + overrides + "}";
}


// Builds the camera side's answer with unused result entries at 0. The count is passed apart from
// the results, so the two can disagree on purpose, as with count 1000 and two results.
camera_anr_result anr_answer(int32_t anr, int32_t count, std::vector<int32_t> results)
{
    camera_anr_result r;
    std::memset(&r, 0, sizeof r);
    r.anr = anr;
    r.count = count;
    for (size_t i = 0; i < results.size(); i++)
        r.result[i] = results[i];
    return r;
}

TEST_F(RecordSettings, AdvancedSetStoresRowsCameraColumnsAndAsksForAnr)
{
    // Channel 1: a plain camera; 2: on a PoE port (its ANR stays); 3: already recording
    // stream 1 with ANR on (nothing of the camera changes).
    camera_param c1 = camera(1);
    // Enabled, not RTSP and on no PoE port, so this is the one camera that the switch-on should
    // reach.
    c1.enable = 1;
    c1.protocol = 3;
    c1.mac_addr[0] = 'k';
    put(c1);
    camera_param c2 = camera(2);
    c2.enable = 1;
    c2.poechannel = 2;
    put(c2);
    camera_param c3 = camera(3);
    c3.enable = 1;
    c3.record_stream = 1;
    c3.anr = 1;
    put(c3);
    record_param r1 = record(1);
    // Mode and a reserved byte are set beforehand to show that the record row is updated in place
    // and not rebuilt from the body.
    r1.mode = 2;
    r1.reserved1[3] = 9;
    put(r1);

    // The answer has to be arranged before the post, because the page waits for it before it
    // replies.
    answer(REQ_CAMERA_ANR_SET, fc_bytes(anr_answer(1, 1, {0})));
    expect_json(post("/6045", advanced_body("")), R"({"resp": 0})");

    for (int chn : {1, 2, 3}) {
        SCOPED_TRACE(chn);
        record_param r = record(chn);
        EXPECT_EQ(r.prevRecordOn, 1);
        EXPECT_EQ(r.prevRecordDuration, 10);
        EXPECT_EQ(r.postRecordOn, 1);
        EXPECT_EQ(r.postRecordDuration, 20);
        EXPECT_EQ(r.audioEnable, 1);
        EXPECT_EQ(r.recordExpDate, 30);
        EXPECT_EQ(camera(chn).record_stream, 1);
    }
    EXPECT_EQ(record(1).mode, 2) << "the mode is not an advanced setting";
    EXPECT_EQ(record(1).reserved1[3], 9);
    EXPECT_EQ(record(0).prevRecordDuration, 0);
    EXPECT_EQ(camera(1).anr, 1);
    EXPECT_EQ(camera(1).mac_addr[0], 'k') << "only the two columns change";
    EXPECT_EQ(camera(2).anr, 0) << "a PoE camera keeps its ANR";
    EXPECT_EQ(camera(0).record_stream, 0);

    auto reqs = requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].code, REQ_RECORD_PARAM_CHANGED);
    EXPECT_EQ(reqs[1].code, REQ_OP_LOG_ADD);
    EXPECT_EQ(reqs[2].code, REQ_CAMERA_ANR_SET);
    chn_list changed = one_request<chn_list>(reqs, REQ_RECORD_PARAM_CHANGED);
    EXPECT_EQ(changed.count, 3);
    EXPECT_EQ(changed.channel[0], 1);
    EXPECT_EQ(changed.channel[2], 3);
    camera_anr_request anr = one_request<camera_anr_request>(reqs, REQ_CAMERA_ANR_SET);
    EXPECT_EQ(anr.anr, 1);
    // Three channels were listed, but channel 2 sits on a PoE port and channel 3 already has ANR
    // 1, which leaves channel 1.
    ASSERT_EQ(anr.count, 1);
    EXPECT_EQ(anr.chn[0], 1);
    EXPECT_EQ(logs()[0].param_type, 906);
}

TEST_F(RecordSettings, AdvancedSetAnrOffSwitchesEveryListedCameraAndRtspStaysOff)
{
    for (int chn : {4, 5, 6}) {
        camera_param c = camera(chn);
        // Channel 6 is disabled and channel 5 is already at 0, so the switch-off should name 4 and
        // 6.
        c.enable = chn != 6;
        c.anr = chn == 5 ? 0 : 3;
        c.protocol = 1;
        put(c);
    }
    // Both results are failures, yet the page is expected to answer 0, as a switch-off does not
    // depend on them.
    answer(REQ_CAMERA_ANR_SET, fc_bytes(anr_answer(0, 2, {-1, -1})));
    expect_json(post("/6045", advanced_body(R"(, "cnt": 3, "chnid": [4, 5, 6], "camAnr": 0)")), R"({"resp": 0})");
    EXPECT_EQ(camera(4).anr, 0);
    EXPECT_EQ(camera(6).anr, 0) << "switching off needs no enabled camera";
    camera_anr_request anr = one_request<camera_anr_request>(requests(), REQ_CAMERA_ANR_SET);
    EXPECT_EQ(anr.count, 2);
    EXPECT_EQ(anr.chn[0], 4);
    EXPECT_EQ(anr.chn[1], 6);

    // Switching on never reaches an RTSP camera; the request still goes, with no channel.
    answer(REQ_CAMERA_ANR_SET, fc_bytes(anr_answer(2, 0, {})));
    expect_json(post("/6045", advanced_body(R"(, "cnt": 1, "chnid": [4], "camAnr": 2)")), R"({"resp": 0})");
    EXPECT_EQ(camera(4).anr, 0);
    auto sets = requests(REQ_CAMERA_ANR_SET);
    ASSERT_EQ(sets.size(), 2u);
    camera_anr_request none;
    ASSERT_TRUE(payload_as(sets[1], &none));
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.anr, 2);
}

TEST_F(RecordSettings, AdvancedSetTakesListedChannelsOnce)
{
    // "cnt" beyond the list names no further channel; channels out of range, repeated or
    // not numbers are skipped; a missing expiry stores 0.
    record_param r0 = record(0);
    // The same expiry in rows 0 and 8 tells the two cases apart: row 8 is listed and falls to 0,
    // row 0 keeps 11.
    r0.recordExpDate = 11;
    put(r0);
    record_param r8 = record(8);
    r8.recordExpDate = 11;
    put(r8);
    answer(REQ_CAMERA_ANR_SET, fc_bytes(anr_answer(0, 0, {})));
    // Six entries for a cnt of 9: 64 and -1 are out of range, the second 8 repeats and "9" is
    // text, which leaves 8 and 10.
    std::string body = R"({"cnt": 9, "chnid": [8, 64, -1, 8, "9", 10], "camAnr": 0, "prevRecordOn": 0,
        "prevRecordDuration": 0, "postRecordOn": 0, "postRecordDuration": 0, "audioEnable": 0,
        "recordStreamType": 0})";
    expect_json(post("/6045", body), R"({"resp": 0})");
    EXPECT_EQ(record(8).recordExpDate, 0);
    EXPECT_EQ(record(0).recordExpDate, 11) << "channel 0 was not listed";
    chn_list changed = one_request<chn_list>(requests(), REQ_RECORD_PARAM_CHANGED);
    ASSERT_EQ(changed.count, 2);
    EXPECT_EQ(changed.channel[0], 8);
    EXPECT_EQ(changed.channel[1], 10);
}

TEST_F(RecordSettings, AdvancedSetRefusalsAreSilent)
{
    // Each entry spoils one key of an otherwise valid body. The expiry may be missing, which
    // stores 0, but a fraction such as 1.5 refuses the whole body.
    const char *cases[] = {
        R"(, "prevRecordDuration": -1)", R"(, "postRecordDuration": -1)", R"(, "prevRecordOn": 2)",
        R"(, "audioEnable": "1")",       R"(, "recordStreamType": 3)",    R"(, "recordExpDate": 1.5)",
        R"(, "camAnr": null)",           R"(, "cnt": "3")",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        expect_silent(post("/6045", advanced_body(c)));
    }
    expect_silent(post("/6045", R"({"cnt": 1, "camAnr": 0, "prevRecordOn": 0, "prevRecordDuration": 0,
        "postRecordOn": 0, "postRecordDuration": 0, "audioEnable": 0, "recordStreamType": 0})"));
    expect_silent(post("/6045", "{"));
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(record(1).prevRecordDuration, 0);
}

TEST_F(RecordSettings, AdvancedSetWithoutAnswerStillStoresAndAnswersJsonError)
{
    // No answer is arranged, so the ANR request fails while the rows stay stored and the change
    // notice stays sent; neither is undone.
    CgiAnswer a = post("/6045", advanced_body(""));
    EXPECT_EQ(a.headers, kJsonHeader);
    // The key is unquoted, so the body is compared as raw text and not through expect_json.
    EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
    EXPECT_EQ(record(2).postRecordDuration, 20);
    EXPECT_EQ(requests(REQ_RECORD_PARAM_CHANGED).size(), 1u);
}

// The ANR decoder: any listed camera that failed fails a switch-on; a switch-off answers 0.
TEST_F(RecordSettings, AnrAnswerOutcome)
{
    struct {
        camera_anr_result r;
        int32_t resp;
    } cases[] = {
        {anr_answer(1, 1, {-1}), -1},          // one camera that failed is a failure
        {anr_answer(1, 3, {0, 0, 5}), -1},
        {anr_answer(1, 2, {0, 0, 7}), 0},      // entries past the count are not read
        {anr_answer(1, 1000, {0, 0}), 0},      // the count is bounded by the list
        {anr_answer(0, 3, {1, 1, 1}), 0},
    };
    int nth = 0;
    // For a switch-on, a nonzero result within the count gives -1. The posted body asks for ANR 1
    // throughout, so the last case, with 0 in the answer, shows that the answer's own anr decides.
    for (const auto &c : cases) {
        SCOPED_TRACE(nth);
        fc_rule r = fc_answer(REQ_CAMERA_ANR_SET, fc_bytes(c.r));
        // All posts send the same request code, so nth ties a rule to its post: the first case
        // answers request 1, the second request 2.
        r.nth = ++nth;
        rule(r);
        expect_json(post("/6045", advanced_body("")), "{\"resp\": " + std::to_string(c.resp) + "}");
    }
}

TEST_F(RecordSettings, AnrSupportAndChannelStreams)
{
    anr_support_info support = {12, 1};
    answer(REQ_CAMERA_ANR_SUPPORT_GET, fc_bytes(support));
    expect_json(get("/6046", "12"), R"({"chnid": 12, "support": 1})");
    int32_t asked;
    ASSERT_TRUE(payload_as(requests(REQ_CAMERA_ANR_SUPPORT_GET).at(0), &asked));
    EXPECT_EQ(asked, 12);
    expect_silent(get("/6046", "64"));

    channel_stream_info streams;
    std::memset(&streams, 0, sizeof streams);
    streams.size = 2;
    streams.primary[0] = 4;
    streams.primary[1] = 5;
    // Entry 2 lies past the size of 2 and must stay out of the answer, while the unset secondary
    // entry 0 is listed as 0.
    streams.primary[2] = 6;
    streams.secondary[1] = 9;
    answer(REQ_CHANNEL_STREAM_INFO_GET, fc_bytes(streams));
    expect_json(get("/6047", ""), R"({"primary": [4, 5], "secondary": [0, 9], "size": 2})");
    EXPECT_EQ(requests(REQ_CHANNEL_STREAM_INFO_GET).at(0).payload.size(), 0u);
}

TEST_F(RecordSettings, QueriesWithoutAnswerGiveTheJsonError)
{
    for (const char *path : {"/6046", "/6047"}) {
        SCOPED_TRACE(path);
        // No answer is arranged for either code, so both queries end with the same error body as
        // an unanswered settings post.
        CgiAnswer a = get(path, "3");
        EXPECT_EQ(a.headers, kJsonHeader);
        EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
    }
}

} // namespace

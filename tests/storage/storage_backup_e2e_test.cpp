// Quotas, storage groups, the eSATA auto-backup, the export disk and format progress, end
// to end.

#include <string>
#include <vector>

#include "common/text.h"
#include "tests/storage/storage_e2e.h"
#include "tests/support/held_database.h"
#include "webcgi/frontend/json.h"
#include "webcgi/storage/storage_backup.h"

namespace {

// Adds a way to seed group rows to the shared storage fixture. The tests below set up rows and
// scripted core answers first, then call a page, then check the answer together with the requests
// the core received. A request without a scripted answer stands for a core that does not reply.
class Backup : public StorageE2E {
protected:
    // Group rows are the core's to write; tests seed them directly.
    void put_group(const group_info &g) { ASSERT_EQ(qvdb_write(kDb, "storage_group", &g, sizeof g), 0); }
};

// The record is zeroed first because put_group stores all of its bytes, including those after the
// texts.
group_info group(int id, const char *mask, const char *other)
{
    group_info g;
    std::memset(&g, 0, sizeof g);
    g.id = id;
    qv_copy_text(g.chnMask, mask);
    qv_copy_text(g.other, other);
    return g;
}

TEST_F(Backup, QuotaGetJoinsTheCoreRecordWithGroupsAndDisks)
{
    put_group(group(0, "1,2", "x"));
    put_group(group(2, "5", "y"));
    disk_info d;
    std::memset(&d, 0, sizeof d);
    d.id = 1;
    d.enable = 1;
    d.group = 2;
    put(d);
    // Group 2 stays set in the record, so disk 2 differs from disk 1 just by being disabled. Its
    // expected entry is 0, which shows that a disabled disk hides its group.
    d.id = 2;
    d.enable = 0;
    put(d);
    d.id = 3;
    d.enable = 1;
    d.group = 0;
    put(d);
    ASSERT_EQ(set_param_int(kDb, QV_PARAM_MAX_CAMERAS, 16), 0);
    ASSERT_EQ(set_param_int(kDb, QV_PARAM_GROUP_MODE, 1), 0);

    quota_info q;
    std::memset(&q, 0, sizeof q);
    q.enable = 1;
    q.count = 2;
    // The values follow the record's order: channel, video quota, picture quota, video used,
    // picture used. They differ within an item, so a swapped pair shows in the JSON.
    q.items[0] = {5, {}, 100, 20, 30, 4};
    q.items[1] = {63, {}, 1, 2, 3, 4};
    answer(REQ_QUOTA_GET, fc_bytes(q));
    // Entry i belongs to port i + 1 and holds the group id plus one, with 0 for no group. Port 1
    // in group 2 gives 3, port 2 is disabled and gives 0, port 3 in group 0 gives 1. The loop
    // fills ports 4 to 36.
    std::string disks = "[3, 0, 1";
    for (int i = 3; i < 36; i++)
        disks += ", 0";
    disks += "]";
    expect_json(get("/6208", ""), R"({"enable": 1, "quota_array": [
        {"channel": 5, "video_used": 30, "video_quota": 100, "picture_used": 4, "picture_quota": 20},
        {"channel": 63, "video_used": 3, "video_quota": 1, "picture_used": 4, "picture_quota": 2}],
        "channel": ["1,2", "", "5", "", "", "", "", "", "", "", "", "", "", "", "", ""],
        "disk": )" + disks + R"(, "max_chan": 16, "group_enable": 1})");
    EXPECT_TRUE(requests(REQ_QUOTA_GET).at(0).payload.empty());
}

TEST_F(Backup, QuotaGetBoundsTheCountAndTakesOnlyWholeRecords)
{
    quota_info q;
    std::memset(&q, 0, sizeof q);
    // The count comes from the core and must not be trusted as a loop bound: 1000 is cut to 64
    // entries, and -5 below gives an empty array.
    q.count = 1000;
    fc_rule whole = fc_answer(REQ_QUOTA_GET, fc_bytes(q));
    // nth ties a rule to one request in sequence, so three calls of the same page get three
    // different answers.
    whole.nth = 1;
    rule(whole);
    // The lambda changes the count before the bytes are taken. It changes q itself, so the short
    // record below is cut from the -5 version.
    fc_rule neg = fc_answer(REQ_QUOTA_GET, [&] { q.count = -5; return fc_bytes(q); }());
    neg.nth = 2;
    rule(neg);
    fc_rule shrt = fc_answer(REQ_QUOTA_GET, fc_bytes(q).substr(0, 20));
    shrt.nth = 3;
    rule(shrt);
    JsonPtr o(json_tokener_parse(get("/6208", "").body.c_str()));
    ASSERT_TRUE(o);
    EXPECT_EQ(json_object_array_length(json_object_object_get(o.get(), "quota_array")), 64u);
    o.reset(json_tokener_parse(get("/6208", "").body.c_str()));
    ASSERT_TRUE(o);
    EXPECT_EQ(json_object_array_length(json_object_object_get(o.get(), "quota_array")), 0u);
    // No parameters were stored in this test, so these are the page's defaults.
    EXPECT_EQ(json_object_get_int(json_object_object_get(o.get(), "max_chan")), 32);
    EXPECT_EQ(json_object_get_int(json_object_object_get(o.get(), "group_enable")), 0);
    expect_json_error(get("/6208", ""));
}

TEST_F(Backup, QuotaSetTakesSixtyFourChannelsWithinRange)
{
    answer(REQ_QUOTA_SET, word(0));
    // Three entries to be skipped: a channel too high, a negative one, and one that is not an
    // object. They still use up places among the 64 entries looked at.
    std::string arr = R"({"channel": 300, "video_quota": 9, "picture_quota": 9}, {"channel": -1}, 5)";
    // With the three above, 73 entries are sent. The first 64 are read, which leaves 61 good ones,
    // i = 0 to 60. Video quota equals i, so item 60 proves where the reading stopped, and item 61
    // must still be zero.
    for (int i = 0; i < 70; i++)
        arr += R"(, {"channel": )" + std::to_string(i % 64) + R"(, "video_quota": )" + std::to_string(i) +
               R"(, "picture_quota": 2})";
    expect_text(post("/6209", R"({"enable": 1, "quota_array": [)" + arr + "]}"), "OK");
    quota_info q = one_request<quota_info>(requests(), REQ_QUOTA_SET);
    EXPECT_EQ(q.enable, 1);
    EXPECT_EQ(q.count, 61) << "three of the first 64 entries skipped";
    EXPECT_EQ(q.items[0].channel, 0);
    EXPECT_EQ(q.items[0].video_quota, 0);
    EXPECT_EQ(q.items[60].channel, 60);
    EXPECT_EQ(q.items[60].video_quota, 60);
    EXPECT_EQ(q.items[60].picture_quota, 2);
    EXPECT_EQ(q.items[61].channel, 0);
    for (int i = 0; i < q.count; i++)
        EXPECT_EQ(q.items[i].video_used, 0);
}

TEST_F(Backup, QuotaSetAnswersAndRefusals)
{
    // A non-zero word from the core becomes "Error" rather than "OK". The request is sent even
    // without a quota array, with a count of 0.
    answer(REQ_QUOTA_SET, word(2));
    expect_text(post("/6209", R"({"enable": 0})"), "Error");
    EXPECT_EQ(one_request<quota_info>(requests(), REQ_QUOTA_SET).count, 0);
    // A missing enable or a wrong type refuses the whole request. A channel given as text is
    // therefore harsher than a number out of range, which merely drops its entry.
    for (const char *c : {R"({"quota_array": []})", R"({"enable": "1"})", R"({"enable": 1, "quota_array":
                              [{"channel": "2"}]})", "{", ""}) {
        SCOPED_TRACE(c);
        expect_silent(post("/6209", c));
    }
    EXPECT_EQ(requests(REQ_QUOTA_SET).size(), 1u);
}

TEST_F(Backup, QuotaSetWithoutAnswerIsTheTextError)
{
    // No answer is scripted here. This page reports that as plain text, while the matching read
    // page uses the JSON error.
    expect_text(post("/6209", R"({"enable": 1})"), "CGI ERROR");
}

TEST_F(Backup, StorageGroupsRequestsAsATable)
{
    // Group 1 has a stored row so that the test can see which of its fields survive into the
    // request.
    put_group(group(1, "old", "keep"));
    // Switching off sends the mode even if it was already 0, and ignores the channels. Switching
    // on stores and sends the mode only when the stored one is 0: a request for 2 over a stored 1
    // leaves 1. A channel value that is not an array sends no group, yet the final change notice
    // still goes out.
    struct {
        int stored_mode;
        const char *body;
        int mode_after;
        std::vector<int> codes;      // requests sent, in order
        std::vector<int32_t> mode_sent;
    } cases[] = {
        {0, R"({"group_enable": 0, "channel": ["1"]})", 0, {REQ_GROUP_MODE_SET}, {0}},
        {1, R"({"group_enable": 0})", 0, {REQ_GROUP_MODE_SET}, {0}},
        {0, R"({"group_enable": 2, "channel": ["1,2", "3"]})", 2,
         {REQ_GROUP_MODE_SET, REQ_STORAGE_GROUP_SET, REQ_STORAGE_GROUP_SET, REQ_STORAGE_GROUPS_CHANGED}, {2}},
        {1, R"({"group_enable": 2, "channel": ["1,2", "3"]})", 1,
         {REQ_STORAGE_GROUP_SET, REQ_STORAGE_GROUP_SET, REQ_STORAGE_GROUPS_CHANGED}, {}},
        {1, R"({"group_enable": 1, "channel": "x"})", 1, {REQ_STORAGE_GROUPS_CHANGED}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        ASSERT_EQ(set_param_int(kDb, QV_PARAM_GROUP_MODE, c.stored_mode), 0);
        // Requests pile up over the cases, so each case looks at those after this mark.
        size_t before = requests().size();
        expect_text(post("/6210", c.body), "OK");
        EXPECT_EQ(get_param_int(kDb, QV_PARAM_GROUP_MODE, -1), c.mode_after);
        auto reqs = requests();
        std::vector<int> codes;
        std::vector<int32_t> modes;
        for (size_t i = before; i < reqs.size(); i++) {
            codes.push_back(reqs[i].code);
            int32_t m;
            if (reqs[i].code == REQ_GROUP_MODE_SET && payload_as(reqs[i], &m))
                modes.push_back(m);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(modes, c.mode_sent);
    }
    // Two groups each from the third and fourth cases make four. The array position is the group
    // id, and the other field comes from the stored row, not from the body.
    auto groups = requests(REQ_STORAGE_GROUP_SET);
    ASSERT_EQ(groups.size(), 4u);
    group_info g;
    ASSERT_TRUE(payload_as(groups[1], &g));
    EXPECT_EQ(g.id, 1);
    EXPECT_STREQ(g.chnMask, "3");
    EXPECT_STREQ(g.other, "keep");
    ASSERT_TRUE(payload_as(groups[0], &g));
    EXPECT_EQ(g.id, 0);
    EXPECT_STREQ(g.chnMask, "1,2");
    EXPECT_TRUE(requests(REQ_STORAGE_GROUPS_CHANGED).at(0).payload.empty());
}

TEST_F(Backup, StorageGroupsSendAtMostSixteenAndCutTheMask)
{
    // 23 entries are sent and 16 are taken. The 80-character mask is cut to 64 characters. An
    // unusable entry still sends its group, with an empty mask, so later entries keep their ids.
    std::string arr = "[\"" + std::string(80, '7') + "\", 5, \"1\\u0000,2\"";
    for (int i = 0; i < 20; i++)
        arr += ", \"1\"";
    expect_text(post("/6210", R"({"group_enable": 1, "channel": )" + arr + "]}"), "OK");
    auto groups = requests(REQ_STORAGE_GROUP_SET);
    ASSERT_EQ(groups.size(), 16u);
    group_info g;
    ASSERT_TRUE(payload_as(groups[0], &g));
    EXPECT_EQ(std::string(g.chnMask), std::string(64, '7'));
    ASSERT_TRUE(payload_as(groups[1], &g));
    EXPECT_STREQ(g.chnMask, "") << "an entry that is not a text";
    ASSERT_TRUE(payload_as(groups[2], &g));
    EXPECT_STREQ(g.chnMask, "") << "a text holding a NUL is none";
    ASSERT_TRUE(payload_as(groups[15], &g));
    EXPECT_EQ(g.id, 15);
    for (const char *c : {"", "{", R"({"group_enable": "1"})"}) {
        SCOPED_TRACE(c);
        expect_silent(post("/6210", c));
    }
}

// Switching groups off is a write of its own: when it fails the core is not told.
TEST_F(Backup, GroupsOffThatCannotBeStoredAreNotSent)
{
    ASSERT_EQ(set_param_int(kDb, QV_PARAM_GROUP_MODE, 1), 0);
    {
        // The inner scope releases the database before the mode is read back below.
        HeldDatabase lock(root->path(kDb));
        expect_text(post("/6210", R"({"group_enable": 0})"), "CGI ERROR");
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(get_param_int(kDb, QV_PARAM_GROUP_MODE, -1), 1);
}

TEST_F(Backup, EsataBackupRowSetReadAndStop)
{
    // With no row stored, the page answers zeros and empty texts rather than an error.
    expect_json(get("/6220", ""), R"({"enable": 0, "streamType": 0, "fileType": 0, "recycle": 0, "channel": "",
        "backupTime": "", "device": 0, "port": 0})");
    answer(REQ_ESATA_BACKUP_SET, word(5));
    // Both texts are longer than their fields: 40 characters are stored as 31 and 70 as 64. The
    // row read back shows the cuts.
    std::string body = R"({"stopBackup": 0, "enable": 1, "streamType": 2, "fileType": 1, "recycle": 1,
        "backupTime": ")" + std::string(40, 't') + R"(", "channel": ")" + std::string(70, 'c') +
                       R"(", "device": 3, "port": 30})";
    expect_json(post("/6221", body), R"({"result": 5})");
    std::string row = R"({"enable": 1, "streamType": 2, "fileType": 1, "recycle": 1, "channel": ")" +
                      std::string(64, 'c') + R"(", "backupTime": ")" + std::string(31, 't') +
                      R"(", "device": 3, "port": 30})";
    expect_json(get("/6220", ""), row);
    // Stopping leaves the row and still tells the core.
    expect_json(post("/6221", R"({"stopBackup": 1, "enable": 0, "port": 2})"), R"({"result": 5})");
    expect_json(get("/6220", ""), row);
    auto sets = requests(REQ_ESATA_BACKUP_SET);
    ASSERT_EQ(sets.size(), 2u);
    // The request carries the stop flag as a single word: 0 for the set, 1 for the stop. Starting
    // from -1 shows whether the payload was really copied.
    int32_t stop = -1;
    ASSERT_TRUE(payload_as(sets[0], &stop));
    EXPECT_EQ(stop, 0);
    ASSERT_TRUE(payload_as(sets[1], &stop));
    EXPECT_EQ(stop, 1);
}

TEST_F(Backup, EsataBackupSetRefusalsAndSilence)
{
    for (const char *c : {"", "{", R"({"stopBackup": "0"})", R"({"enable": "1"})"}) {
        SCOPED_TRACE(c);
        expect_silent(post("/6221", c));
    }
    EXPECT_TRUE(requests().empty());
    // No answer is scripted, so the page reports an error, but the read below finds enable 1. The
    // row is stored before the core is told and is not rolled back.
    expect_json_error(post("/6221", R"({"enable": 1})"));
    expect_json(get("/6220", ""), R"({"enable": 1, "streamType": 0, "fileType": 0, "recycle": 0, "channel": "",
        "backupTime": "", "device": 0, "port": 0})");
}

TEST_F(Backup, EsataStatusPercentTexts)
{
    // The percent is printed with one decimal and cut to seven characters, so 1e9 gives "1000000"
    // instead of running past its field.
    struct {
        float percent;
        const char *text;
    } cases[] = {{100.0f, "100.0"}, {37.5f, "37.5"}, {0.0f, "0.0"}, {1e9f, "1000000"}};
    int n = 0;
    for (const auto &c : cases) {
        esata_backup_status st;
        std::memset(&st, 0, sizeof st);
        st.status = 2;
        st.percent = c.percent;
        st.capacity = 512;
        // All 32 characters must come back, so the page has to stop at the end of the field
        // instead of looking for a terminator.
        std::memset(st.last_time, 'l', sizeof st.last_time); // no NUL
        fc_rule r = fc_answer(REQ_ESATA_BACKUP_STATUS_GET, fc_bytes(st));
        r.nth = ++n;
        rule(r);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        expect_json(get("/6222", ""), R"({"status": 2, "percent": ")" + std::string(c.text) + R"(", "last_time": ")" +
                                          std::string(32, 'l') + R"(", "capacity": 512})");
    }
    // The four rules are used up, so this fifth request gets no answer.
    expect_json_error(get("/6222", ""));
}

TEST_F(Backup, ExportDiskFoundAndNotFound)
{
    // Port 1 has another type, and ports 9 and 10 both match. The expected answer is 9, so the
    // first match wins.
    export_disk_info d[3];
    std::memset(d, 0, sizeof d);
    d[0].port = 1;
    d[0].type = 1;
    d[1].port = 9;
    d[1].type = QV_DISK_TYPE_EXPORT;
    d[2].port = 10;
    d[2].type = QV_DISK_TYPE_EXPORT;
    std::string three(reinterpret_cast<const char *>(d), sizeof d);
    fc_rule found = fc_answer(REQ_EXPORT_DISK_GET, three);
    found.nth = 1;
    rule(found);
    // The second record is cut: only whole records are looked at.
    fc_rule none = fc_answer(REQ_EXPORT_DISK_GET, three.substr(0, sizeof d[0] + 160));
    none.nth = 2;
    rule(none);
    expect_json(get("/6223", ""), R"({"port": 9, "result": 0})");
    expect_json(get("/6223", ""), R"({"result": -1})");
    expect_json_error(get("/6223", ""));
}

TEST_F(Backup, EsataFormatChecksThePort)
{
    answer(REQ_ESATA_FORMAT, word(0));
    // 36 is the highest port accepted, and an absent port is accepted too. Refused ports get the
    // JSON error, not silence, and never reach the core, hence two requests below.
    expect_json(post("/6224", R"({"port": 36})"), R"({"result": 0})");
    expect_json(post("/6224", R"({})"), R"({"result": 0})");
    for (const char *c : {R"({"port": 37})", R"({"port": -1})", R"({"port": "3"})", "{", ""}) {
        SCOPED_TRACE(c);
        expect_json_error(post("/6224", c));
    }
    auto reqs = requests(REQ_ESATA_FORMAT);
    ASSERT_EQ(reqs.size(), 2u);
    int32_t port = -1;
    ASSERT_TRUE(payload_as(reqs[0], &port));
    EXPECT_EQ(port, 36);
}

TEST_F(Backup, SmallRelaysAnswerTheirRecordOrTheJsonError)
{
    // In record order these are status, percent, port, filler and type. All four values differ, so
    // a mixed-up field would show in the JSON.
    disk_format_info f = {1, 45, 7, {0, 0}, 3};
    answer(REQ_FORMAT_INFO_GET, fc_bytes(f));
    answer(REQ_AUTO_BACKUP_STATUS_GET, word(4));
    answer(REQ_AUTO_BACKUP_STOP, word(-2));
    expect_json(get("/6227", ""), R"({"status": 1, "port": 7, "type": 3, "percent": 45})");
    expect_json(get("/6225", ""), R"({"status": 4})");
    expect_json(post("/6226", ""), R"({"result": -2})");
    for (int code : {REQ_FORMAT_INFO_GET, REQ_AUTO_BACKUP_STATUS_GET, REQ_AUTO_BACKUP_STOP})
        EXPECT_TRUE(requests(code).at(0).payload.empty()) << code;
}

TEST_F(Backup, SmallRelaysWithoutAnswer)
{
    // The body {} passes the port check of "/6224", so its error comes from the missing answer as
    // well.
    for (const char *path : {"/6225", "/6226", "/6227", "/6224"}) {
        SCOPED_TRACE(path);
        expect_json_error(post(path, "{}"));
    }
}

} // namespace

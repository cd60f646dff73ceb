// A user's round through the record and storage pages: record modes and advanced settings
// of three channels, a holiday, a schedule copied to channels, then the disks: list, a
// property, a format, a RAID array created and removed.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/fileio.h"

#include "platform/qvdb/qvdb_record.h"
#include "tests/support/broken_db.h"
#include "tests/storage/storage_e2e.h"
#include "webcgi/record/record_records.h"

namespace {

using Scenario = StorageE2E;

// The steps share one database and one request record, so their order matters: later reads depend
// on earlier writes, and the list of codes at the end fixes the order of everything sent.
TEST_F(Scenario, RecordSettingsThenDisks)
{
    expect_text(post("/6043", R"({"records": [{"id": 0, "mode": 1}, {"id": 1, "mode": 2}, {"id": 2, "mode": 1}]})"),
                "OK");
    // A zeroed result stands for success, and the answer must be in place before the post that
    // waits for it.
    camera_anr_result anr;
    std::memset(&anr, 0, sizeof anr);
    answer(REQ_CAMERA_ANR_SET, fc_bytes(anr));
    expect_json(post("/6045", R"({"cnt": 3, "chnid": [0, 1, 2], "camAnr": 0, "prevRecordOn": 1,
        "prevRecordDuration": 5, "postRecordOn": 0, "postRecordDuration": 0, "audioEnable": 1,
        "recordStreamType": 2, "recordExpDate": 14})"),
                R"({"resp": 0})");
    // The camera count is written straight to the database before the modes are listed; the
    // expected list has one record for each of the three channels.
    ASSERT_EQ(set_param_int(kDb, "max_cameras", 3), 0);
    expect_json(get("/6042", ""), R"({"records": [{"id": 0, "mode": 1}, {"id": 1, "mode": 2}, {"id": 2, "mode": 1}]})");
    expect_json(get("/6044", "1"), R"({"id": 1, "prevRecordOn": 1, "prevRecordDuration": 5, "postRecordOn": 0,
        "postRecordDuration": 0, "audioEnable": 1, "recordStreamType": 2, "recordExpDate": 14, "cameraAnr": 0,
        "camEnable": 0, "camProtocol": 0, "poeChannel": 0})");

    expect_text(post("/6031", R"({"id": 0, "enable": 1, "type": 0, "name": "Fair", "startMon": 5})"), "OK");
    std::string holidays = get("/6030", "").body;
    EXPECT_NE(holidays.find("\"name\":\"Fair\""), std::string::npos) << holidays;

    expect_text(post("/6041", R"({"cnt": 2, "chnid": [1, 2], "recordplanmode": 2,
        "schedule": [{"wholedayEnable": 1, "wholedayActionType": 1, "plans": [["08:00", "18:00", 1]]}]})"),
                "OK");
    std::string sched = get("/6040", "2").body;
    EXPECT_NE(sched.find(R"({"startTime":"08:00","endTime":"18:00","actionType":1})"), std::string::npos);
    // Copying the schedule with plan mode 2 also changed the record mode: channel 2 went from 1 to
    // 2, channel 1 already had 2, and channel 0, which was not in the list, keeps 1.
    expect_json(get("/6042", ""), R"({"records": [{"id": 0, "mode": 1}, {"id": 1, "mode": 2}, {"id": 2, "mode": 2}]})");

    disk_port_info d;
    std::memset(&d, 0, sizeof d);
    d.port = 1;
    d.type = 1;
    // The size is 2^40 and the page shows 1048576, which is 2^20, so the handler divides by 2^20.
    // The ULL suffix is needed because the shift does not fit a 32-bit int.
    d.total_size = 1ULL << 40;
    answer(REQ_DISK_LIST_GET, fc_bytes(d));
    std::string list = get("/6100", "").body;
    EXPECT_NE(list.find("\"totalSize\":1048576"), std::string::npos) << list;
    expect_text(post("/6101", R"({"portId": 1, "property": 1, "group": 2})"), "OK");
    // The answer "OK" alone would not prove the change, so the stored disk row is read back.
    EXPECT_EQ(disk(1).group, 2);
    answer(REQ_DISK_FORMAT, word(0));
    expect_text(get("/6102", "1"), "OK");
    answer(REQ_RAID_CREATE, word(0));
    // Mask 6 is binary 110, that is ports 1 and 2, which agrees with the count of 2.
    expect_text(post("/6104", R"({"id": 12, "enable": 1, "level": 1, "sata_cnt": 2, "sata_port": 6})"), "OK");
    answer(REQ_RAID_DELETE, word(0));
    expect_text(post("/6105", "12"), "OK");

    // Operation-log requests are left out so that the sequence shows just the work itself; the log
    // entries are counted separately below.
    std::vector<int> codes;
    for (const fc_request &r : requests())
        if (r.code != REQ_OP_LOG_ADD)
            codes.push_back(r.code);
    EXPECT_EQ(codes, (std::vector<int>{1407, 1407, 1407, 1310, 2285, 1401, 1413, 1411, 3433, 3435, 3434, 3420, 3421}));
    EXPECT_EQ(logs().size(), 6u);
}

TEST_F(Scenario, FailedDatabaseWritesAreNotAnsweredAsSuccess)
{
    // A database whose rows cannot be read or written (but the user rows the access gate reads).
    std::string db = root->path(kDb);
    qvdb_close_all();
    ASSERT_EQ(qv_test_break_database(db), 0);
    // The failure text differs by resource: "ERROR" for record modes, a JSON error for the
    // advanced settings and "CGI ERROR" for the rest. A change to one common text would break this
    // table.
    struct {
        const char *path;
        const char *body;
        std::string answer;
    } cases[] = {
        {"/6043", R"({"records": [{"id": 0, "mode": 1}]})", "ERROR"},
        {"/6045", R"({"cnt": 1, "chnid": [1], "camAnr": 0, "prevRecordOn": 0, "prevRecordDuration": 0,
            "postRecordOn": 0, "postRecordDuration": 0, "audioEnable": 0, "recordStreamType": 0})", kJsonError},
        {"/6031", R"({"id": 1, "enable": 1, "type": 0})", "CGI ERROR"},
        {"/6041", R"({"cnt": 1, "chnid": [1]})", "CGI ERROR"},
        {"/6101", R"({"portId": 1, "property": 1})", "CGI ERROR"},
        {"/6109", "1", "CGI ERROR"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(post(c.path, c.body).body, c.answer) << c.path;
    // A handler whose database work fails must stop before it sends anything, or other processes
    // would act on settings that were not stored.
    EXPECT_TRUE(requests().empty());
    ASSERT_EQ(qv_test_mend_database(db), 0);
}

} // namespace

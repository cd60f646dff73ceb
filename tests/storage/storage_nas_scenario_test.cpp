// A user's round through network disks and backup: two shares added and listed, one edited
// keeping its password, the other deleted, the recycle mode set, a disk's health read,
// quotas set and read back, storage groups on, the eSATA backup set and read, the export
// disk found, formatted, and the format followed.

#include <string>
#include <vector>

#include "common/text.h"
#include "tests/storage/storage_e2e.h"
#include "webcgi/storage/storage_backup.h"
#include "webcgi/storage/storage_nas.h"

namespace {

using NasScenario = StorageE2E;

// Each step works on what the earlier ones left in the database and the core's request list, so
// the order cannot be changed freely. The closing checks compare the full sequence of requests and
// log records, which means an added, missing or moved step fails there even if its own reply was
// right.
TEST_F(NasScenario, NetworkDisksThroughBackupAndFormat)
{
    answer(REQ_NAS_ADD, word(0));
    expect_json(post("/6201", R"({"num": 2, "type": 3, "port": [20, 21], "vendor": ["nas", "nas"],
        "address": ["10.0.0.20", "10.0.0.21"], "directory": ["/r20", "/r21"], "userName": ["rec%20user", "b"],
        "password": ["s%40cret", "other"]})"),
                R"({"status": 0, "res": 0})");
    // The core reports no disks, so whatever is listed next must come from the rows just added.
    answer(REQ_DISK_LIST_GET, "");
    std::string list = get("/6100", "").body;
    // Searches the raw body, so spacing and encoding count: the user name comes back encoded as it
    // was sent.
    for (const char *want : {R"("portId":20)", R"("portId":21)", R"("address":"10.0.0.20")",
                             R"("userName":"rec%20user")"})
        EXPECT_NE(list.find(want), std::string::npos) << want << " in " << list;
    // This piece is common to the encoded "s%40cret" and the decoded "s@cret", so either form
    // would be found.
    EXPECT_EQ(list.find("cret"), std::string::npos) << "passwords are never answered";

    answer(REQ_NAS_EDIT, word(0));
    expect_json(post("/6203", R"({"port": 20, "type": 10, "vendor": "nas", "address": "10.0.0.22",
        "directory": "/r22", "userName": "rec%20user", "password": ""})"),
                R"({"status": 0, "res": 0})");
    // The edit sent an empty password, so the one decoded during the add is still there.
    EXPECT_STREQ(disk(20).password, "s@cret");
    EXPECT_EQ(disk(20).type, QV_DISK_TYPE_SMB);
    answer(REQ_NAS_DEL, word(0));
    // As a network disk, port 21 leaves through the network-disk delete and adds no log record.
    expect_text(post("/6207", R"({"port": 21, "hddType": 3})"), "OK");

    answer(REQ_RECYCLE_MODE_SET, word(0));
    expect_json(post("/6204", R"({"mode": 1, "esata": 0})"), R"({"status": "OK"})");
    disk_smart_info smart;
    std::memset(&smart, 0, sizeof smart);
    qv_copy_text(smart.selfEvaluation, "PASSED");
    answer(REQ_DISK_SMART_GET, fc_bytes(smart));
    expect_json(post("/6206", R"({"num": 1, "port": [1]})"), R"({"selfEvaluation": 1})");

    answer(REQ_QUOTA_SET, word(0));
    expect_text(post("/6209", R"({"enable": 1, "quota_array": [{"channel": 2, "video_quota": 50,
        "picture_quota": 5}]})"),
                "OK");
    // The core keeps what it was sent and reports it back.
    answer(REQ_QUOTA_GET, requests(REQ_QUOTA_SET).at(0).payload);
    std::string quota = get("/6208", "").body;
    EXPECT_NE(quota.find(R"("quota_array":[{"channel":2,"video_used":0,"video_quota":50,"picture_used":0,)"
                         R"("picture_quota":5}])"),
              std::string::npos)
        << quota;
    EXPECT_NE(quota.find(R"("group_enable":0)"), std::string::npos);
    // No answer is set for the group requests, and the page still says "OK". The two channel
    // entries become the two group-set requests in the list below.
    expect_text(post("/6210", R"({"group_enable": 1, "channel": ["1,2,3", "4"]})"), "OK");
    EXPECT_EQ(get_param_int(kDb, QV_PARAM_GROUP_MODE, 0), 1);

    answer(REQ_ESATA_BACKUP_SET, word(0));
    expect_json(post("/6221", R"({"stopBackup": 0, "enable": 1, "streamType": 1, "fileType": 0, "recycle": 1,
        "backupTime": "02:00", "channel": "1,2", "device": 1, "port": 25})"),
                R"({"result": 0})");
    // Read back from what was stored: the request list below has no entry for it.
    expect_json(get("/6220", ""), R"({"enable": 1, "streamType": 1, "fileType": 0, "recycle": 1,
        "channel": "1,2", "backupTime": "02:00", "device": 1, "port": 25})");

    export_disk_info ex;
    std::memset(&ex, 0, sizeof ex);
    ex.port = 25;
    ex.type = QV_DISK_TYPE_EXPORT;
    answer(REQ_EXPORT_DISK_GET, fc_bytes(ex));
    expect_json(get("/6223", ""), R"({"port": 25, "result": 0})");
    answer(REQ_ESATA_FORMAT, word(0));
    expect_json(post("/6224", R"({"port": 25})"), R"({"result": 0})");
    // The reply shows the fields' order: status 1, percent 60, port 25, then type 2 after the two
    // unused numbers.
    disk_format_info f = {1, 60, 25, {0, 0}, 2};
    answer(REQ_FORMAT_INFO_GET, fc_bytes(f));
    expect_json(get("/6227", ""), R"({"status": 1, "port": 25, "type": 2, "percent": 60})");

    std::vector<int> codes;
    // Log records travel to the core as requests too; they are left out here and checked on their
    // own below.
    for (const fc_request &r : requests())
        if (r.code != REQ_OP_LOG_ADD)
            codes.push_back(r.code);
    EXPECT_EQ(codes, (std::vector<int>{REQ_NAS_ADD, REQ_DISK_LIST_GET, REQ_NAS_EDIT, REQ_NAS_DEL,
                                       REQ_RECYCLE_MODE_SET, REQ_DISK_SMART_GET, REQ_QUOTA_SET, REQ_QUOTA_GET,
                                       REQ_GROUP_MODE_SET, REQ_STORAGE_GROUP_SET, REQ_STORAGE_GROUP_SET,
                                       REQ_STORAGE_GROUPS_CHANGED, REQ_ESATA_BACKUP_SET, REQ_EXPORT_DISK_GET,
                                       REQ_ESATA_FORMAT, REQ_FORMAT_INFO_GET}));
    std::vector<int64_t> subs;
    for (const op_log_info &l : logs())
        subs.push_back(l.sub_type);
    // Two shares added and one edited; removal, quotas, groups, backup and format leave no record
    // in this round.
    EXPECT_EQ(subs, (std::vector<int64_t>{STORAGE_LOG_SUB_NAS_ADD, STORAGE_LOG_SUB_NAS_ADD, STORAGE_LOG_SUB_NAS_EDIT}));
}

} // namespace

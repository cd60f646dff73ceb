// Disk list, disk property and format, end to end.

#include <string>

#include "platform/qvfs/qvfs.h"
#include "tests/storage/storage_e2e.h"

namespace {

using Disks = StorageE2E;

TEST_F(Disks, ListMergesCoreAnswerWithNetworkDiskRows)
{
    // This disk exists only as a database row; the core's answer below covers port 2 alone. The
    // list must therefore add it by itself, with state 2 and not usable.
    disk_info nfs;
    std::memset(&nfs, 0, sizeof nfs);
    nfs.id = 8;
    nfs.enable = 1;
    nfs.type = QV_DISK_TYPE_SMB;
    std::strcpy(nfs.address, "192.0.2.50");
    std::strcpy(nfs.directory, "rec");
    // The space must come back percent-encoded as ops%20team, while the stored password must come
    // back empty.
    std::strcpy(nfs.userName, "ops team");
    std::strcpy(nfs.password, "s3cret");
    put(nfs);
    ASSERT_EQ(set_param_int(kDb, QV_PARAM_ESATA_TYPE, 1), 0);

    disk_port_info local;
    std::memset(&local, 0, sizeof local);
    local.port = 2;
    local.type = 1;
    local.state = 1;
    local.usable = 1;
    // Sizes arrive in bytes and are listed in units of 2^20: 2^41 bytes give 2097152.
    local.total_size = 2ULL << 40;
    std::strcpy(local.vendor, "WD");
    answer(REQ_DISK_LIST_GET, fc_bytes(local));
    expect_json(get("/6100", ""), R"({"resultString": "OK", "esataType": 1, "HDD": [
        {"portId": 2, "vendorName": "WD", "address": "", "directory": "", "totalSize": 2097152, "usedSize": 0,
         "freeSize": 0, "hddType": 1, "state": 1, "group": 0, "property": 0, "bUsable": 1, "raid_id": 2,
         "raid_level": 0, "raid_state": 0, "raid_progress": 0, "raid_sata_cnt": 0, "raid_task": 0,
         "userName": "", "password": "", "raid_sata_port": 0},
        {"portId": 8, "vendorName": "", "address": "192.0.2.50", "directory": "rec", "totalSize": 0,
         "usedSize": 0, "freeSize": 0, "hddType": 10, "state": 2, "group": 0, "property": 0, "bUsable": 0,
         "raid_id": 8, "raid_level": 0, "raid_state": 0, "raid_progress": 0, "raid_sata_cnt": 0, "raid_task": 0,
         "userName": "ops%20team", "password": "", "raid_sata_port": 0}], "maxDiskNum": 36})");
    EXPECT_EQ(requests(REQ_DISK_LIST_GET).at(0).payload.size(), 0u);
}

TEST_F(Disks, ListWithoutCoreRecordAnswersRowsOrNo)
{
    // An empty answer still lists the configured network disks; with none, "NO".
    answer(REQ_DISK_LIST_GET, "");
    expect_json(get("/6100", ""), R"({"resultString": "NO", "esataType": 0, "HDD": [], "maxDiskNum": 36})");
    // The id is not set here: the row is read first, and the put relies on the id that read_disk
    // filled in.
    disk_info nfs = disk(30);
    nfs.enable = 1;
    nfs.type = QV_DISK_TYPE_NFS;
    put(nfs);
    std::string body = get("/6100", "").body;
    EXPECT_NE(body.find("\"resultString\":\"OK\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"portId\":30"), std::string::npos) << body;
}

TEST_F(Disks, ListWithoutAnswerIsTheJsonError)
{
    // No answer is scripted. Unlike an empty answer, which still lists the rows, silence from the
    // core is an error.
    CgiAnswer a = get("/6100", "");
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, kJsonError);
}

TEST_F(Disks, PropertySetStoresNotifiesAndLogsThePort)
{
    // Address and type are set beforehand to prove that the page reads the row, changes property
    // and group, and writes the rest back unchanged.
    disk_info d = disk(36);
    std::strcpy(d.address, "keep");
    d.type = 3;
    put(d);
    expect_text(post("/6101", R"({"portId": 36, "property": 1, "group": 4, "private": 9})"), "OK");
    disk_info after = disk(36);
    EXPECT_EQ(after.property, 1);
    EXPECT_EQ(after.group, 4);
    EXPECT_STREQ(after.address, "keep");
    EXPECT_EQ(after.type, 3);

    auto reqs = requests();
    // One request is the property notice, the other the log record. The private value goes out in
    // the notice.
    ASSERT_EQ(reqs.size(), 2u);
    disk_property_notice n = one_request<disk_property_notice>(reqs, REQ_DISK_PROPERTY_CHANGED);
    EXPECT_EQ(n.port, 36);
    EXPECT_EQ(n.property, 1);
    EXPECT_EQ(n.group, 4);
    EXPECT_EQ(n.private_flag, 9);
    auto log = logs();
    EXPECT_EQ(log[0].sub_type, 204);
    EXPECT_EQ(log[0].param_type, 919);
    EXPECT_EQ(log[0].chnid, 36) << "the port itself";

    // An absent group stores 0.
    expect_text(post("/6101", R"({"portId": 1, "property": 0})"), "OK");
    EXPECT_EQ(disk(1).group, 0);
}

TEST_F(Disks, PropertySetRefusalsAreSilent)
{
    // The accepted port range is 1 to 36, so 0 is refused here although the format page accepts
    // it. Property must be 0 or 1, and a group, if present, must be a number.
    const char *cases[] = {
        R"({"portId": 0, "property": 1})",  R"({"portId": 37, "property": 1})",
        R"({"portId": 3, "property": 2})",  R"({"property": 1})",
        R"({"portId": 3})",                 R"({"portId": 3, "property": 1, "group": "2"})",
        R"({"portId": "3", "property": 1})", "{", "",
    };
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        expect_silent(post("/6101", c));
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(Disks, FormatAnswersTheCoreOutcomeAndLogsIt)
{
    // The log keeps just success or failure: core word 0 is logged as 1, the others as -1. An
    // unknown word such as 2 sends the client nothing but is still logged.
    struct {
        int32_t core;
        const char *answer; // null: nothing at all
        int32_t logged;
    } cases[] = {
        {0, "OK", 1}, {1, "USING", -1}, {-1, "ERROR FORMAT", -1}, {-3, "NAS LOW CAP", -1}, {2, nullptr, -1},
    };
    int nth = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.core);
        fc_rule r = fc_answer(REQ_DISK_FORMAT, word(c.core));
        // Each case gets its own rule, counted from 1, because all of them use the same request
        // code.
        r.nth = ++nth;
        rule(r);
        CgiAnswer a = get("/6102", "7");
        if (c.answer)
            expect_text(a, c.answer);
        else
            expect_silent(a);
        auto log = logs();
        // Every format adds exactly one log record, so the newest one belongs to this case.
        ASSERT_EQ(log.size(), static_cast<size_t>(nth));
        const op_log_info &l = log.back();
        EXPECT_EQ(l.sub_type, 207);
        EXPECT_EQ(l.param_type, 900);
        EXPECT_EQ(l.chnid, 7);
        // The detail is a byte buffer holding a head followed by the format detail. Copying it out
        // with memcpy avoids misaligned access, and the length is asserted before the second part
        // is read.
        qvfs_detail_head head;
        std::memcpy(&head, l.detail, sizeof head);
        EXPECT_EQ(head.type, 102);
        ASSERT_EQ(head.len, 72);
        disk_format_detail detail;
        std::memcpy(&detail, l.detail + sizeof head, sizeof detail);
        EXPECT_EQ(detail.port, 7);
        EXPECT_EQ(detail.result, c.logged);
    }
    int32_t port = -9;
    ASSERT_TRUE(payload_as(requests(REQ_DISK_FORMAT).at(0), &port));
    EXPECT_EQ(port, 7);
}

TEST_F(Disks, FormatWithoutAnswerIsTheJsonErrorAndLogsFailure)
{
    // Port 0 is valid here, so the request does reach the core and the missing answer is logged as
    // a failure.
    CgiAnswer a = get("/6102", "0");
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, kJsonError);
    auto log = logs();
    ASSERT_EQ(log.size(), 1u);
    disk_format_detail detail;
    std::memcpy(&detail, log[0].detail + sizeof(qvfs_detail_head), sizeof detail);
    EXPECT_EQ(detail.result, -1);

    for (const char *q : {"37", "-1", "", "x"}) {
        SCOPED_TRACE(q);
        expect_silent(get("/6102", q));
    }
    // Still the one request from port 0: the refused queries stopped before the core.
    EXPECT_EQ(requests(REQ_DISK_FORMAT).size(), 1u);
}

TEST_F(Disks, FormatProgressStub)
{
    // This page accepts 0 to 16, a narrower range than the format page, and answers without asking
    // the core.
    expect_text(get("/6103", "16"), "OK");
    expect_text(get("/6103", "0"), "OK");
    expect_silent(get("/6103", "17"));
    expect_silent(get("/6103", ""));
    EXPECT_TRUE(requests().empty());
}

} // namespace

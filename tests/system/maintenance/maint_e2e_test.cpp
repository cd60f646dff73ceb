// Restart, restore, configuration export, download and import with the profile tool's stub,
// system information and identity.

#include <sys/stat.h>

#include <cstring>

#include "common/text.h"
#include "platform/qvdb/qvdb_motion.h"
#include "platform/qvdb/qvdb_network.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/system/maintenance/maint_e2e.h"
#include "webcgi/network/config_change.h"

namespace {

using Maint = MaintE2E;

// Both resources send the reboot request last, after the log record, so the record has reached the
// core before the restart.
TEST_F(Maint, RestartAndRestoreSendInOrderAfterOk)
{
    expect_text(post("/1004", ""), "OK");
    EXPECT_EQ(codes(), (std::vector<int>{REQ_OP_LOG_ADD, REQ_SYSTEM_REBOOT}));
    EXPECT_EQ(one_request<op_log_info>(requests(), REQ_OP_LOG_ADD).sub_type, OP_LOG_SUB_RESTART);

    // A new fake core starts with an empty request list, so the codes below belong to the restore
    // alone.
    fake_core_stop(core);
    core = fake_core_start(root->path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    expect_text(post("/1006", "{}"), "OK");
    EXPECT_EQ(codes(), (std::vector<int>{REQ_FACTORY_RESTORE, REQ_FACTORY_RESTORE_DONE, REQ_OP_LOG_ADD,
                                         REQ_SYSTEM_REBOOT}));
    factory_restore_req r = one_request<factory_restore_req>(requests(), REQ_FACTORY_RESTORE);
    EXPECT_EQ(r.keep_ip, 0);
    EXPECT_EQ(r.keep_user, 0);
    EXPECT_EQ(one_request<op_log_info>(requests(), REQ_OP_LOG_ADD).sub_type, OP_LOG_SUB_RESTORE);
    // Neither malformed JSON nor a string in place of a number may start a restore: the count
    // stays at the four requests of the accepted call.
    expect_silent(post("/1006", "x"));
    expect_silent(post("/1006", R"({"keepIp": "1"})"));
    EXPECT_EQ(requests().size(), 4u);
}

// Asking for the restart state also writes to the database: a stored interval of 0 becomes 20,
// while the valid email_interval of 30 is kept. The answer itself depends on whether the core's
// running file exists.
TEST_F(Maint, RestartStateRepairsMotionWordsAndFollowsTheCore)
{
    motion_info m{};
    ASSERT_EQ(read_motion(qvpath::kDatabase, &m, 0), 0);
    m.interval = 0;
    m.email_interval = 30;
    ASSERT_EQ(write_motion(qvpath::kDatabase, &m), 0);
    expect_text(get("/1005", ""), "NO OK");
    ASSERT_EQ(read_motion(qvpath::kDatabase, &m, 0), 0);
    EXPECT_EQ(m.interval, 20);
    EXPECT_EQ(m.email_interval, 30);
    put_file(qvpath::kCoreRunning, "");
    expect_text(get("/1005", ""), "OK");
}

// Follows one profile through export, download and import. Each step relies on files the one
// before it left in /tmp, so the order matters.
TEST_F(Maint, ExportDownloadImportRunTheToolWithArgv)
{
    CgiAnswer e = post("/1007", "");
    expect_text(e, "OK filename=cfg_NVR.bin\r\n");
    EXPECT_EQ(slurp("/tmp/tool.argv"), "-e /tmp\n");
    // With this mask the files the tool creates are accessible to their owner only.
    EXPECT_EQ(slurp("/tmp/tool.umask"), "0077\n");
    EXPECT_EQ(one_request<op_log_info>(requests(), REQ_OP_LOG_ADD).sub_type, OP_LOG_SUB_EXPORT);

    CgiAnswer d = get("/1013", "");
    EXPECT_EQ(header_value(d.headers, "Content-Disposition"), "attachment; filename= cfg_NVR.bin");
    EXPECT_EQ(d.body, "profile bytes\n");
    // The download removes the profile but leaves the marker, so the second request finds a marker
    // that names a missing file and gets no answer.
    EXPECT_FALSE(exists("/tmp/cfg_NVR.bin"));
    EXPECT_TRUE(exists(qvpath::kExportDownFile));
    expect_silent(get("/1013", ""));  // nothing left to download

    // The name contains a space, so the path must end at " & " and not at the first blank. The
    // tool receives the path without the test root.
    put_file("/tmp/cgic A1", "profile bytes\n");
    expect_text(post("/1008", root->path("/tmp/cgic A1") + " & x=1"), "OK");
    EXPECT_EQ(slurp("/tmp/tool.argv"), "-e /tmp\n-i /tmp/cgic A1\n");
    EXPECT_FALSE(exists("/tmp/cgic A1"));
    EXPECT_FALSE(exists(qvpath::kImportSnapshot));
}

// The marker's content decides which file is sent, so each marker here breaks one rule: a path
// outside /tmp, a way out through "..", a hidden name, a symlink and a subdirectory.
TEST_F(Maint, DownloadStreamsOnlyAPlainFileInTmp)
{
    put_file("/etc/secret", "s");
    put_file("/tmp/.hidden", "h");
    put_file("/tmp/real.bin", "r");
    ::symlink(root->path("/etc/secret").c_str(), root->path("/tmp/link.bin").c_str());
    for (const char *marker : {"/etc/secret", "/tmp/../etc/secret", "/tmp/.hidden", "/tmp/link.bin", "/tmp/a/b"}) {
        SCOPED_TRACE(marker);
        put_file(qvpath::kExportDownFile, marker);
        expect_silent(get("/1013", ""));
    }
    // A served file is deleted, so a refused one must still be there. For link.bin this checks the
    // link itself, not its target.
    EXPECT_TRUE(exists("/etc/secret"));
    EXPECT_TRUE(exists("/tmp/link.bin"));
    EXPECT_TRUE(exists("/tmp/.hidden"));
}

TEST_F(Maint, ImportRefusesPathsWithoutRunningTheTool)
{
    put_file("/tmp/empty", "");
    put_file("/etc/profile.bin", "p");
    for (const char *path : {"/tmp/a\"b", "/tmp/a$b", "/tmp/a`b", "/tmp/a\\b", "/tmp/../etc/profile.bin",
                             "/etc/profile.bin", "/tmp/empty", "/tmp/missing", "/tmp"}) {
        SCOPED_TRACE(path);
        // The files with forbidden characters are created first, so that the refusal comes from
        // the name and not from a missing file.
        if (std::strchr(path, '"') || std::strchr(path, '$') || std::strchr(path, '`') || std::strchr(path, '\\'))
            put_file(path, "x");
        expect_text(post("/1008", root->path(path)), "CGI ERROR");
    }
    put_file("/etc/profile.bin", "p");
    expect_text(post("/1008", "/etc/profile.bin"), "CGI ERROR");
    // The stub writes this file on every run and SetUp removes it, so its absence shows that the
    // tool was never started.
    EXPECT_FALSE(exists("/tmp/tool.argv"));
    EXPECT_TRUE(requests().empty());
}

// Prepares a database copy with deviceid 99 and automatic reboot enabled, then sets the live rows
// back to 7 and disabled. The stub puts the copy over the database and exits with 3, and the
// import must then restore the old rows.
TEST_F(Maint, FailingImportPutsEveryRowBack)
{
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "deviceid", 7), 0);
    std::string before = database_dump();
    // The stub overwrites the database with a changed copy before it fails.
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "deviceid", 99), 0);
    autoreboot_info r{};
    r.enable = 1;
    ASSERT_EQ(write_autoreboot_conf(qvpath::kDatabase, &r), 0);
    ASSERT_EQ(qvdb_snapshot_save(qvpath::kDatabase, "/tmp/changed.db"), 0);
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "deviceid", 7), 0);
    ASSERT_EQ(write_autoreboot_conf(qvpath::kDatabase, &(r = autoreboot_info{})), 0);
    // Checks that the preparation itself left no difference, so the final comparison measures only
    // the import.
    ASSERT_EQ(database_dump(), before);
    put_file("/tmp/import_fails", "");
    put_file("/tmp/cgicB2", "bad profile");
    expect_text(post("/1008", root->path("/tmp/cgicB2")), "CGI ERROR");
    EXPECT_EQ(slurp("/tmp/tool.argv"), "-i /tmp/cgicB2\n") << "the stub ran";
    // Closes the handles this process opened before other processes rewrote the database, so the
    // dump below reads the file afresh.
    qvdb_close_all();
    EXPECT_EQ(database_dump(), before);
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "deviceid", 0), 7);
    EXPECT_FALSE(exists("/tmp/cgicB2"));
    EXPECT_FALSE(exists(qvpath::kImportSnapshot));
    EXPECT_TRUE(requests().empty()) << "no log record for a failed import";
}

// A tool that exits with 1 and writes nothing must lead to the text error and to no log record.
TEST_F(Maint, ExportFailureAnswersTheTextError)
{
    put_program(qvpath::kProfileTool, "#!/bin/sh\nexit 1\n");
    expect_text(post("/1007", ""), "CGI ERROR");
    EXPECT_TRUE(requests().empty());
}

TEST_F(Maint, SystemInformationFromTheRecordAndParameters)
{
    put_program(qvpath::kUptimeTool, "#!/bin/sh\necho ' 12:00:01 up 3 days,  4:05,  2 users,  load average: 0.00'\n");
    device_info d{};
    d.device_id = 9;
    d.cameras = 16;
    d.rs485 = 1;
    d.talk = 1;
    qv_copy_text(d.device_name, "NVR16");
    qv_copy_text(d.sn, "SN123");
    qv_copy_text(d.mac, "00:11:22:33:44:55");
    qv_copy_text(d.software, "V1.2");
    answer(REQ_DEVICE_INFO, bytes_of(d));
    ASSERT_EQ(set_param_value(qvpath::kDatabase, "plugin_version", "2.5"), 0);
    CgiAnswer a = get("/1009", "");
    // Some fields come from one source value: deviceName and product are both NVR16, sn and sncode
    // both SN123. The 16 cameras appear as maxCameras, and the uptime line is cut before the user
    // count.
    expect_json(a, R"({"hostName": "", "deviceName": "NVR16", "deviceId": 9, "product": "NVR16", "hwver": "",
        "software": "V1.2", "oemversion": 0, "sn": "SN123", "prefix": "", "pluginVersion": "2.5",
        "mpluginVersion": "1.0", "macAddress": "00:11:22:33:44:55", "qvddns": 0,
        "uptime": " 12:00:01 up 3 days,  4:05", "sncode": "SN123",
        "resource": {"displayNum": 0, "maxAudioOut": 0, "maxNetworkLan": 0, "maxSensor": 0, "maxAlarm": 0,
                     "maxCameras": 16, "masRs485": 1},
        "qvfsDbup": 0, "transProtocol": 0, "streamInfo": 0, "oemonlineupdate": 0, "company": "Corvane",
        "isSupportTalk": 1})");
    fake_core_stop(core);
    core = fake_core_start(root->path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    // The new core has no prepared answers. The error body has an unquoted key, which is not
    // strict JSON, so it is compared as text.
    EXPECT_EQ(get("/1020", "").body, "{status:\"CGI ERROR\"}");
}

// Device ids 0 and 256 lie just outside the accepted range, and 255 is its upper end. An empty
// host name, one with a semicolon and an id given as a string are refused too, before any request
// is sent.
TEST_F(Maint, IdentityChecksAndStores)
{
    for (const char *b : {R"({"hostName": "nvr", "deviceId": 0})", R"({"hostName": "nvr", "deviceId": 256})",
                          R"({"hostName": "", "deviceId": 1})", R"({"hostName": "a;b", "deviceId": 1})",
                          R"({"hostName": "nvr", "deviceId": "5"})", "x"}) {
        SCOPED_TRACE(b);
        expect_silent(post("/1012", b));
    }
    EXPECT_TRUE(requests().empty());
    expect_text(post("/1012", R"({"hostName": "nvr-2.lan", "deviceId": 255})"), "OK");
    network_info n{};
    ASSERT_EQ(read_network(qvpath::kDatabase, &n), 0);
    EXPECT_STREQ(n.hostName, "nvr-2.lan");
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "deviceid", 0), 255);
    // One accepted call tells the core twice: the id travels as a plain int32_t, the host name as
    // a change notice.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_DEVICE_ID_SET), 255);
    EXPECT_STREQ(one_request<config_change_notice>(requests(), REQ_CONFIG_CHANGED).name, "hostname");
}

} // namespace

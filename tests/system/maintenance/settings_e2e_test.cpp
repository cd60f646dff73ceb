// General settings, retention, firmware upgrade requests, UPnP, flags and automatic reboot.

#include "platform/qvdb/qvdb_network.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/system/maintenance/maint_e2e.h"
#include "webcgi/system/system_records.h"

namespace {

using Settings = MaintE2E;

// Builds a complete settings body. Text in extra comes last, so a key repeated there replaces the
// one given here, as the parser keeps the last value; this is how tests override hostname or
// subEnable.
std::string general(int volume, int main_res = 3, const std::string &extra = "")
{
    return R"({"mainResolution": )" + std::to_string(main_res) + R"(, "audioOutputOn": 1, "audioVolume": )" +
           std::to_string(volume) + R"(, "hdmiAudioOn": 0, "subResolution": 2, "wizardEnable": 0,
        "hostname": "nvr", "deviceId": 256, "displayMode": 1, "subEnable": 0)" + extra + "}";
}

// Sets the stored state that a posted body is compared with. It returns void because ASSERT_EQ
// needs that.
void store_display(int main_res, int sub_res, int cur_control)
{
    display_output_info d{};
    d.main_resolution = main_res;
    d.sub_resolution = sub_res;
    d.cur_control = cur_control;
    ASSERT_EQ(write_display(qvpath::kDatabase, &d), 0);
}

TEST_F(Settings, GeneralVolumeChangeSendsOnlyItsRequests)
{
    // Stores the same resolutions, 3 and 2, that general() posts, so no resolution request is due.
    // The device id and host name notices are sent all the same.
    store_display(3, 2, 0);
    expect_text(post("/6081", general(50)), "OK");
    EXPECT_EQ(codes(), (std::vector<int>{REQ_DEVICE_ID_SET, REQ_CONFIG_CHANGED, REQ_DISPLAY_AUDIO, REQ_OP_LOG_ADD}));
    display_audio_req a = one_request<display_audio_req>(requests(), REQ_DISPLAY_AUDIO);
    EXPECT_EQ(a.volume, 50);
    EXPECT_EQ(a.audio_output, 1);
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "deviceid", 0), 256);
    CgiAnswer g = get("/6080", "");
    expect_json(g, R"({"displayMode": 1, "hdmihotplug": 0, "mainResolution": 3, "hdmiAudioOn": 0, "homologous": 1,
        "curControl": 0, "subEnable": 0, "subResolution": 2, "audioOutputOn": 1, "audioVolume": 50,
        "deviceId": 256, "hostname": "nvr", "wizardEnable": 0, "hideTaskBar": 0, "hideToolBar": 0})");
}

// A refused body must leave no partial change, so the whole database is compared. Volumes 110 and
// -10 are out of range, and 55 is refused although 50 is accepted. The escaped NUL must be refused
// as well, since a C string would end at it and keep only "nvr".
TEST_F(Settings, GeneralRefusals)
{
    std::string before = database_dump();
    for (const std::string &b : {general(55), general(110), general(-10), general(50, 3, R"(, "hostname": "a b")"),
                                 general(50, 3, R"(, "streamInfo": "1")"), std::string("{}"), std::string("x"),
                                 general(50, 3, R"(, "hostname": "nvr\u0000x")"),
                                 // a host name over its 127 characters would be stored cut
                                 general(50, 3, R"(, "hostname": ")" + std::string(128, 'h') + "\"")}) {
        SCOPED_TRACE(b);
        expect_silent(post("/6081", b));
    }
    EXPECT_EQ(database_dump(), before);
    EXPECT_TRUE(requests().empty());
}

// Posts a main resolution of 4 over a stored 3, together with a change of homologous to 0. This is
// the combination that ends in a reboot request.
TEST_F(Settings, GeneralArrangementChangeRestartsAfterTheAnswer)
{
    store_display(3, 2, 0);
    expect_text(post("/6081", general(50, 4, R"(, "isHomologousChanged": 1, "homologous": 0)")), "OK");
    display_output_info d{};
    ASSERT_EQ(read_display(qvpath::kDatabase, &d), 0);
    // The body carries subEnable 0, yet 1 is stored: switching homologous off turns the second
    // output on.
    EXPECT_EQ(d.sub_enable, 1);
    EXPECT_EQ(d.main_resolution, 4);
    char q[8];
    get_param_value(qvpath::kDatabase, "quick_screen", q, sizeof q, "");
    EXPECT_STREQ(q, "1");
    // The default of 1 differs from the expected 0, so a value that was never stored would fail
    // here.
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "homologous", 1), 0);
    // Both resolution requests come before the single apply, and the reboot comes after the log
    // record, so the restart cannot overtake the other changes.
    EXPECT_EQ(codes(), (std::vector<int>{REQ_DEVICE_ID_SET, REQ_CONFIG_CHANGED, REQ_DISPLAY_RESOLUTION,
                                         REQ_DISPLAY_RESOLUTION, REQ_DISPLAY_APPLY, REQ_DISPLAY_AUDIO, REQ_OP_LOG_ADD,
                                         REQ_SYSTEM_REBOOT}));
}

// The same body gets two answers depending on the stored cur_control. With 1 the answer is "SUB"
// and the enable request is not sent; with 0 it is sent with the value 1.
TEST_F(Settings, GeneralUnderSubControlAnswersSub)
{
    store_display(3, 2, 1);
    expect_text(post("/6081", general(50, 3, R"(, "subEnable": 1)")), "SUB");
    for (int c : codes())
        EXPECT_NE(c, REQ_SUB_OUTPUT_ENABLE);
    fake_core_stop(core);
    core = fake_core_start(root->path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    store_display(3, 2, 0);
    expect_text(post("/6081", general(50, 3, R"(, "subEnable": 1)")), "OK");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_SUB_OUTPUT_ENABLE), 1);
}

// Only certain values are accepted, not a range: 2 and 12 pass, but 3 and 14 do not. A body
// without photoRetention is refused too.
TEST_F(Settings, RetentionValues)
{
    for (int v : {3, 14, -2}) {
        SCOPED_TRACE(v);
        expect_silent(post("/1017", R"({"logRetention": )" + std::to_string(v) + R"(, "photoRetention": 0})"));
    }
    expect_silent(post("/1017", R"({"logRetention": 2})"));
    EXPECT_TRUE(requests().empty());
    for (int v : {-1, 0, 1, 2, 12}) {
        SCOPED_TRACE(v);
        expect_text(post("/1017", R"({"logRetention": )" + std::to_string(v) + R"(, "photoRetention": 4})"), "OK");
        expect_json(get("/1016", ""), R"({"logRetention": )" + std::to_string(v) + R"(, "photoRetention": 4})");
    }
    // One request for each of the five accepted values; the refused ones sent none.
    EXPECT_EQ(requests(REQ_RETENTION_CHANGED).size(), 5u);
}

TEST_F(Settings, RecorderUpgradeRestartsOnlyOnSuccess)
{
    // The core's answer is a 32-bit result, so the string needs an explicit length to hold its
    // zero bytes. Zero means success and leads to a second log record and the reboot.
    rule(fc_answer(REQ_RECORDER_UPGRADE, std::string("\0\0\0\0", 4)));
    expect_text(post("/1010", "/dev/shm/updateFM.bin & reset=1"), "OK");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_RECORDER_UPGRADE), 1);
    EXPECT_EQ(codes(), (std::vector<int>{REQ_OP_LOG_ADD, REQ_RECORDER_UPGRADE, REQ_OP_LOG_ADD, REQ_SYSTEM_REBOOT}));

    fake_core_stop(core);
    core = fake_core_start(root->path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    // The low byte comes first, so these bytes are the result 5. It is passed on as the answer's
    // text, and the sequence stops after the upgrade request. With "x=1" in place of "reset=1" the
    // core is sent 0.
    rule(fc_answer(REQ_RECORDER_UPGRADE, std::string("\5\0\0\0", 4)));
    expect_text(post("/1010", "/dev/shm/updateFM.bin & x=1"), "5");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_RECORDER_UPGRADE), 0);
    EXPECT_EQ(codes(), (std::vector<int>{REQ_OP_LOG_ADD, REQ_RECORDER_UPGRADE}));
}

// With no rule set the core gives no result, which must not be taken for a result of 0. Only the
// second call may reboot, so the final count of 1 covers both calls.
TEST_F(Settings, OnlineUpgradeWithoutAnswerIsAnErrorWithoutRestart)
{
    EXPECT_EQ(post("/6088", "").body, "{status:\"CGI ERROR\"}");
    for (int c : codes())
        EXPECT_NE(c, REQ_SYSTEM_REBOOT);
    rule(fc_answer(REQ_RECORDER_UPGRADE, std::string("\0\0\0\0", 4)));
    expect_json(post("/6088", ""), R"({"res": 0})");
    EXPECT_EQ(requests(REQ_SYSTEM_REBOOT).size(), 1u);
}

TEST_F(Settings, UpgradeRequestChecksAndOneAnswerEach)
{
    const std::string err = "{status:\"CGI ERROR\"}";
    // Channels run from 0 to 63, so 64 and -1 are the nearest refused values. A missing channel
    // and malformed JSON get the same error.
    for (const char *b : {R"({"chnid": 64})", R"({"chnid": -1})", R"({"reset": 1})", "x"})
        EXPECT_EQ(post("/6083", b).body, err) << b;
    for (const char *b : {R"({"type": 2, "url": "http://a/b"})", R"({"type": 0, "url": "ftp://a/b"})",
                          R"({"type": 0, "url": "http://a b"})", R"({"type": 0})"})
        EXPECT_EQ(post("/6085", b).body, err) << b;
    EXPECT_TRUE(requests().empty());

    // A short answer: the decoder's JSON error alone.
    answer(REQ_CAMERA_UPGRADE, "");
    // Comparing the whole body shows that the error is written once, with no second answer behind
    // it.
    EXPECT_EQ(post("/6083", R"({"chnid": 3, "reset": 1})").body, err);
    camera_upgrade_req c = one_request<camera_upgrade_req>(requests(), REQ_CAMERA_UPGRADE);
    EXPECT_EQ(c.chn, 3);
    EXPECT_STREQ(c.path, "/dev/shm/updateIPCFM.bin");

    answer(REQ_ONLINE_DOWNLOAD, std::string("\7\0\0\0", 4));
    // Type 1 selects the camera image as the destination, and the core's result 7 is handed
    // through as "res".
    expect_json(post("/6085", R"({"type": 1, "url": "https://example.com/fw.bin"})"), R"({"res": 7})");
    online_download_req dl = one_request<online_download_req>(requests(), REQ_ONLINE_DOWNLOAD);
    EXPECT_STREQ(dl.dest, "/dev/shm/updateIPCFM.bin");

    // The core answers with one record per channel, and all 64 are listed whatever the mask
    // selects. The mask itself is 6, because reading "0110x1" stops at the x.
    answer(REQ_IPC_ONLINE_CHECK, std::string(64 * sizeof(online_upgrade_info), '\0'));
    CgiAnswer chk = post("/6089", R"({"ch": "0110x1"})");
    JsonPtr j(json_tokener_parse(chk.body.c_str()));
    ASSERT_TRUE(j) << chk.body;
    EXPECT_EQ(qv_json_array_len(qv_json_get(j.get(), "check")), 64u);
    EXPECT_EQ(one_request<uint64_t>(requests(), REQ_IPC_ONLINE_CHECK), 6u);

    online_upgrade_info info{};
    info.state = 2;
    std::snprintf(info.url, sizeof info.url, "http://x/y");
    answer(REQ_NVR_ONLINE_CHECK, bytes_of(info));
    expect_json(post("/6087", ""), R"({"state": 2, "fileSize": 0, "softversion": "", "url": "http://x/y", "description": ""})");
    expect_text(post("/6086", R"({"type": 1})"), "CGI ERROR");
}

TEST_F(Settings, ImageProbesAndRemoval)
{
    // The two probes have opposite meanings: /1011 answers "OK" while its image is absent, /6082
    // while its image is present. Both answers swap once the files exist.
    expect_text(get("/1011", ""), "OK");
    expect_text(get("/6082", ""), "Error");
    put_file(qvpath::kFirmwareImage, "img");
    put_file(qvpath::kCameraFirmwareImage, "img");
    expect_text(get("/1011", ""), "Error");
    expect_text(get("/6082", ""), "OK");
    expect_json(post("/6086", R"({"type": 0})"), R"({"res": 0})");
    EXPECT_FALSE(exists(qvpath::kFirmwareImage));
    // Removing an image that is already gone still counts as success, so the call can be repeated.
    expect_json(post("/6086", R"({"type": 0})"), R"({"res": 0})");
    expect_text(post("/6084", ""), "OK");
    EXPECT_FALSE(exists(qvpath::kCameraFirmwareImage));
    EXPECT_EQ(requests(REQ_CAMERA_UPGRADE_STOP).size(), 1u);
    expect_json(post("/1034", ""), R"({"res": 0})");
    EXPECT_EQ(requests(REQ_UPGRADE_PREPARE).size(), 1u);
}

// The stored row has values the body does not mention. In the request an omitted type becomes 0,
// while http_status and the reserved bytes are carried over from the database.
TEST_F(Settings, UpnpIsHandedToTheCoreAndRebootIsStored)
{
    upnp_info u{};
    u.type = 2;
    u.http_status = 5;
    u.reserved[0] = 0x7f;
    ASSERT_EQ(write_upnp(qvpath::kDatabase, &u), 0);
    expect_text(post("/1031", R"({"enable": 1})"), "OK");
    upnp_info sent = one_request<upnp_info>(requests(), REQ_UPNP_SET);
    EXPECT_EQ(sent.enable, 1);
    EXPECT_EQ(sent.type, 0);
    EXPECT_EQ(sent.http_status, 5);
    EXPECT_EQ(sent.reserved[0], 0x7f);
    port_info p{};
    ASSERT_EQ(read_port(qvpath::kDatabase, &p), 0);
    // The row still shows enable 0 and type 2: the call only sends the new settings to the core
    // and does not write them itself. The two local ports come from the port settings.
    expect_json(get("/1030", ""), R"({"enable": 0, "type": 2, "external_http_port": 0, "http_status": 5,
        "external_rtsp_port": 0, "rtsp_status": 0, "http_port": )" + std::to_string(p.httpPort) +
                                     R"(, "rtsp_port": )" + std::to_string(p.rtspPort) + "}");

    expect_text(post("/1033", R"({"enable": 1, "wday": 3, "hour": 2})"), "OK");
    // Minutes and seconds were not posted and read back as 0.
    expect_json(get("/1032", ""), R"({"enable": 1, "wday": 3, "hour": 2, "minutes": 0, "seconds": 0})");
    EXPECT_EQ(requests(REQ_AUTOREBOOT_CHANGED).size(), 1u);
    expect_silent(post("/1033", "x"));

    // Both flags start at 1 because the two GET calls below have a side effect: each resets its
    // flag to 0. Reading with a default of 1 makes a missing parameter fail as well.
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "qvfs_dbup", 1), 0);
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "permission_update", 1), 0);
    expect_text(get("/1023", ""), "OK");
    expect_text(get("/1024", ""), "OK");
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "qvfs_dbup", 1), 0);
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "permission_update", 1), 0);
}

} // namespace

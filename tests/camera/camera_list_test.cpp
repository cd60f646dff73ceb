// The camera row and channel lists, end to end.

#include "tests/camera/camera_fixture.h"

namespace {

// Builds one live-state record as the core would send it. The port and protocol vary with the id,
// so id 3 gives port 83 and protocol 0. Fields not set here stay zero, and their texts read as
// empty.
ipc_status status_record(int32_t id, const char *ip)
{
    ipc_status s;
    std::memset(&s, 0, sizeof s);
    s.id = id;
    s.managePort = 80 + id;
    s.camProtocol = id % 3;
    s.state = 2;
    s.mainRtspPort = 554;
    qv_copy_text(s.ipAddr, ip);
    qv_copy_text(s.vendor, "vendor");
    qv_copy_text(s.model, "model-x");
    s.alarmin = 4;
    s.connectState = 7;
    return s;
}

// Stores a name row whose other fields are all zero. The fatal check leaves only this helper, so
// after a failed write the calling test still runs on.
void set_name(const std::string &db, int chn, const char *name)
{
    osd_info osd;
    std::memset(&osd, 0, sizeof osd);
    osd.id = chn;
    qv_copy_text(osd.name, name);
    ASSERT_EQ(write_osd(db.c_str(), &osd), 0);
}

} // namespace

TEST_F(CameraE2E, ChannelListJoinsLiveStateWithNames)
{
    set_name(db, 0, "Gate");
    set_name(db, 3, "Yard");
    std::vector<ipc_status> recs = {status_record(0, "10.0.0.10"), status_record(3, "10.0.0.13")};
    // A text that fills its whole field without a NUL must not run into the next field.
    std::memset(recs[1].sn, 'S', sizeof recs[1].sn);
    // The seven extra bytes do not make a whole record: 2 x 1040 + 7 = 2087 bytes must still list
    // two cameras.
    answer(REQ_CAMERA_LIST_GET, bytes_of(recs) + std::string(7, '\x55'));

    JsonPtr a = call_json("/2001");
    ASSERT_TRUE(a);
    std::vector<fc_request> sent = requests(REQ_CAMERA_LIST_GET);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].payload.empty());

    EXPECT_EQ(jkeys(a.get()), (std::vector<std::string>{"IPC", "maxIPCNums"}));
    EXPECT_EQ(jint(a.get(), "maxIPCNums"), 32);
    json_object *list = qv_json_get(a.get(), "IPC");
    ASSERT_EQ(qv_json_array_len(list), 2u);
    json_object *first = qv_json_array_get(list, 0);
    // The keys are compared as a vector, so a changed order fails as well as a missing or added
    // key.
    EXPECT_EQ(jkeys(first),
              (std::vector<std::string>{"id", "enable", "name", "ipAddr", "managePort", "camProtocol", "vendor", "sn",
                                        "snReal", "mac", "model", "fwVersion", "state", "mainRtspPort",
                                        "physicalport", "poechannel", "alarmin", "alarmout", "whiteLed", "ledAlarm",
                                        "ledManual", "minorid", "subState", "connectState", "ddns", "chipinfo"}));
    // The record builder never sets an enable value and zeroes what it leaves out, so this 1 is
    // not copied from the record.
    EXPECT_EQ(jint(first, "enable"), 1);
    EXPECT_EQ(jstr(first, "name"), "Gate");
    EXPECT_EQ(jstr(first, "ipAddr"), "10.0.0.10");
    EXPECT_EQ(jint(first, "managePort"), 80);
    EXPECT_EQ(jint(first, "alarmin"), 4);
    EXPECT_EQ(jint(first, "connectState"), 7);
    json_object *second = qv_json_array_get(list, 1);
    EXPECT_EQ(jstr(second, "name"), "Yard");
    // The answer stops at the end of the 128-byte field, and the empty fwVersion shows that
    // nothing spilled over into it.
    EXPECT_EQ(jstr(second, "sn"), std::string(128, 'S'));
    EXPECT_EQ(jstr(second, "fwVersion"), "");

    // The second name of the resource, and the recorder's channel count from its setting.
    ASSERT_EQ(set_param_int(db.c_str(), "max_cameras", 16), 0);
    // The first answer was used up by the first call, so the second call needs its own.
    answer(REQ_CAMERA_LIST_GET, bytes_of(recs));
    JsonPtr b = call_json("/2007");
    ASSERT_TRUE(b);
    EXPECT_EQ(qv_json_array_len(qv_json_get(b.get(), "IPC")), 2u);
    EXPECT_EQ(jint(b.get(), "maxIPCNums"), 16);
}

TEST_F(CameraE2E, ChannelListShortEmptyAndMissingAnswers)
{
    // Less than one record: an empty list.
    answer(REQ_CAMERA_LIST_GET, std::string(1039, '\0'));
    JsonPtr a = call_json("/2001");
    ASSERT_TRUE(a);
    // 1039 bytes are one short of a record. That counts as no cameras, not as a failure, and the
    // channel count is still answered.
    EXPECT_EQ(qv_json_array_len(qv_json_get(a.get(), "IPC")), 0u);
    EXPECT_EQ(jint(a.get(), "maxIPCNums"), 32);

    // No answer, or an answer under a code the module does not know: the error answer.
    EXPECT_EQ(call("/2001").body, kJsonError);
    // The payload is one full record, so the code 8206 alone leads to the error.
    answer(REQ_CAMERA_LIST_GET, std::string(1040, '\0'), 8206);
    EXPECT_EQ(call("/2007").body, kJsonError);
}

TEST_F(CameraE2E, StoredSettingsOfOneChannel)
{
    set_name(db, 5, "Door");
    camera_param cam;
    std::memset(&cam, 0, sizeof cam);
    cam.id = 5;
    cam.enable = 1;
    qv_copy_text(cam.userName, "admin");
    qv_copy_text(cam.password, "s3cret");
    qv_copy_text(cam.ipAddr, "192.168.1.5");
    cam.managePort = 8000;
    cam.protocol = 4;
    cam.transmitProtocol = 3;
    cam.mainRtspPort = 554;
    qv_copy_text(cam.mainRtspUrl, "rtsp://x/main");
    qv_copy_text(cam.mac_addr, "00:11:22:33:44:55");
    cam.httpsPort = 443;
    cam.poechannel = 2;
    store_camera(cam);
    // Links the stored protocol 4 to protocol 6. The page answers the stored number under "model"
    // and the linked one under "protocol", which the checks below tell apart.
    ipc_model_info model{4, 6, "M4", 1, 0};
    ASSERT_EQ(write_ipc_model(db.c_str(), &model), 0);

    JsonPtr a = call_json("/2000", R"({"chnid": 5})");
    ASSERT_TRUE(a);
    EXPECT_EQ(jkeys(a.get()),
              (std::vector<std::string>{"id", "name", "ipAddr", "managePort", "protocol", "model", "userName",
                                        "password", "transmitProtocol", "mainRtspPort", "mainSourcePath",
                                        "subRtspEnable", "subRtspPort", "subSourcePath", "syncTime", "mainRtspUrl",
                                        "subRtspUrl", "physicalport", "poechannel", "mac_addr", "minorid", "ddns",
                                        "httpsPort"}));
    EXPECT_EQ(jint(a.get(), "id"), 5);
    EXPECT_EQ(jstr(a.get(), "name"), "Door");
    EXPECT_EQ(jint(a.get(), "protocol"), 6);
    EXPECT_EQ(jint(a.get(), "model"), 4);
    EXPECT_EQ(jstr(a.get(), "userName"), "admin");
    EXPECT_EQ(jstr(a.get(), "password"), "");  // stored credentials are never answered
    EXPECT_EQ(jint(a.get(), "transmitProtocol"), 3);
    EXPECT_EQ(jstr(a.get(), "mainRtspUrl"), "rtsp://x/main");
    EXPECT_EQ(jstr(a.get(), "mac_addr"), "00:11:22:33:44:55");
    EXPECT_EQ(jint(a.get(), "httpsPort"), 443);
    // The settings come from the database alone; the core is not asked.
    EXPECT_TRUE(requests().empty());

    // A protocol without a model row answers protocol 0.
    cam.protocol = 7;
    // No model row is written for 7, so the link fails while the stored number is still answered
    // as the model.
    store_camera(cam);
    JsonPtr b = call_json("/2000", R"({"chnid": 5})");
    ASSERT_TRUE(b);
    EXPECT_EQ(jint(b.get(), "protocol"), 0);
    EXPECT_EQ(jint(b.get(), "model"), 7);

    // Channels run from 0 to 63, so 64 and -1 lie just outside. The other two bodies lack the
    // chnid key or are not JSON at all.
    for (const char *bad : {R"({"chnid": 64})", R"({"chnid": -1})", R"({"id": 1})", "chnid=1"})
        EXPECT_EQ(call("/2000", bad).body, kJsonError) << bad;
}

TEST_F(CameraE2E, ChannelNamesFollowTheChannelCount)
{
    set_name(db, 1, "Hall");
    JsonPtr a = call_json("/2012");
    ASSERT_TRUE(a);
    json_object *list = qv_json_get(a.get(), "IPC");
    // With no setting stored by this test the count is 32. Channels without a name are listed too,
    // so the index in the list equals the channel id.
    ASSERT_EQ(qv_json_array_len(list), 32u);
    EXPECT_EQ(jint(qv_json_array_get(list, 1), "id"), 1);
    EXPECT_EQ(jstr(qv_json_array_get(list, 1), "name"), "Hall");

    // The setting is held within 0 to 64: 16 passes unchanged, 100 is cut to 64, and -5 gives an
    // empty list.
    struct {
        int setting;
        size_t listed;
    } cases[] = {{16, 16}, {100, 64}, {-5, 0}};
    for (const auto &c : cases) {
        ASSERT_EQ(set_param_int(db.c_str(), "max_cameras", c.setting), 0);
        JsonPtr b = call_json("/2012");
        ASSERT_TRUE(b);
        EXPECT_EQ(qv_json_array_len(qv_json_get(b.get(), "IPC")), c.listed) << c.setting;
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(CameraE2E, UnreadableRowsAreNotAnsweredAsOthers)
{
    // "/2000" answers the error rather than an empty row as the channel's settings.
    spoil_row(db, "camera", 3);
    EXPECT_EQ(call("/2000", R"({"chnid": 3})").body, kJsonError);
    spoil_row(db, "osd", 4);
    // Only the name row of channel 4 is spoiled here; its camera row is left alone. Either
    // unreadable row is enough for the error.
    EXPECT_EQ(call("/2000", R"({"chnid": 4})").body, kJsonError);

    // "/2012" lists no name rather than the channel before's.
    set_name(db, 1, "Hall");
    // Channel 1 has a name and channel 2 cannot be read, so a row buffer carried over from one
    // channel to the next would show "Hall" twice.
    spoil_row(db, "osd", 2);
    JsonPtr a = call_json("/2012");
    ASSERT_TRUE(a);
    json_object *list = qv_json_get(a.get(), "IPC");
    EXPECT_EQ(jstr(qv_json_array_get(list, 1), "name"), "Hall");
    EXPECT_EQ(jstr(qv_json_array_get(list, 2), "name"), "");
}

TEST_F(CameraE2E, ModelsOfAllChannels)
{
    std::vector<ipc_channel_model> models(64);
    // Zeroed records keep the unset model and version texts empty and the bytes sent to the
    // handler defined.
    std::memset(models.data(), 0, models.size() * sizeof models[0]);
    for (int i = 0; i < 64; i++) {
        models[i].chnid = i;
        qv_format(models[i].ipaddr, sizeof models[i].ipaddr, "10.1.0.%d", i);
    }
    qv_copy_text(models[9].model, "PTZ-9");
    qv_copy_text(models[9].fwversion, "v9");
    // This answer is one block for all channels: 64 records of 164 bytes make the 10496 bytes that
    // the answer table gives for it.
    answer(REQ_CAMERA_MODELS_GET, bytes_of(models));
    JsonPtr a = call_json("/2029");
    ASSERT_TRUE(a);
    json_object *list = qv_json_get(a.get(), "IPC");
    ASSERT_EQ(qv_json_array_len(list), 64u);
    json_object *nine = qv_json_array_get(list, 9);
    EXPECT_EQ(jkeys(nine), (std::vector<std::string>{"chnid", "ipaddr", "model", "fwversion"}));
    EXPECT_EQ(jint(nine, "chnid"), 9);
    EXPECT_EQ(jstr(nine, "ipaddr"), "10.1.0.9");
    EXPECT_EQ(jstr(nine, "model"), "PTZ-9");
    EXPECT_EQ(jstr(nine, "fwversion"), "v9");

    // A short answer is not read past its end: the handler answers its error.
    answer(REQ_CAMERA_MODELS_GET, std::string(164, '\0'));
    // 164 bytes are exactly one record, yet they are refused. Unlike the camera list, this answer
    // is not cut down to the records that arrived.
    EXPECT_EQ(call("/2029").body, kJsonError);
}

TEST_F(CameraE2E, NoResourceBetweenTheListAndTheEdit)
{
    CgiAnswer a = call("/2002", R"({"chnid": 0})");
    // An unregistered path gives neither headers nor body, which differs from the error answer
    // that a handler writes.
    EXPECT_TRUE(a.headers.empty() && a.body.empty()) << a.body;
    EXPECT_TRUE(requests().empty());
}

// The main road of a user setting up cameras: add two, list, change one, delete one, list
// again. Every answer is checked against the database and what the core service was told.

#include "tests/camera/camera_fixture.h"

namespace {

// The core service's live view of the configured channels, built from the stored rows as
// the real service would report them.
std::string live_list(const std::string &db)
{
    std::vector<ipc_status> recs;
    for (int chn = 0; chn < 64; chn++) {
        camera_param cam;
        std::memset(&cam, 0, sizeof cam);
        read_camera(db.c_str(), &cam, chn);
        if (cam.enable != 1)
            continue;
        ipc_status s;
        std::memset(&s, 0, sizeof s);
        s.id = chn;
        s.managePort = cam.managePort;
        s.camProtocol = cam.protocol;
        s.state = 1;
        qv_copy_text(s.ipAddr, cam.ipAddr);
        recs.push_back(s);
    }
    return bytes_of(recs);
}

} // namespace

TEST_F(CameraE2E, AddListEditDeleteList)
{
    ASSERT_EQ(call_text("/2004", R"({"id": 0, "name": "Entrance", "enable": 1, "camProtocol": 0,
        "ipAddr": "192.168.10.20", "managePort": 80, "userName": "admin", "password": "cam-pw-1",
        "transmitProtocol": 1, "syncTime": 1, "otherPoe": 0})"),
              "OK");
    ASSERT_EQ(call_text("/2004", R"({"id": 1, "name": "Garden", "enable": 1, "camProtocol": 1,
        "ipAddr": "192.168.10.21", "managePort": 554, "userName": "viewer", "password": "cam-pw-2",
        "transmitProtocol": 0, "mainRtspPort": 554, "mainrtspurl": "rtsp://192.168.10.21/main"})"),
              "OK");
    EXPECT_EQ(requests(REQ_CAMERA_ADD).size(), 2u);

    answer(REQ_CAMERA_LIST_GET, live_list(db));
    JsonPtr list = call_json("/2001");
    ASSERT_TRUE(list);
    json_object *ipc = qv_json_get(list.get(), "IPC");
    ASSERT_EQ(qv_json_array_len(ipc), 2u);
    EXPECT_EQ(jstr(qv_json_array_get(ipc, 0), "name"), "Entrance");
    EXPECT_EQ(jstr(qv_json_array_get(ipc, 0), "ipAddr"), "192.168.10.20");
    EXPECT_EQ(jstr(qv_json_array_get(ipc, 1), "name"), "Garden");
    EXPECT_EQ(jint(qv_json_array_get(ipc, 1), "camProtocol"), 1);

    // The page opens the second camera's settings and saves them with a new address; the
    // password it never saw comes back empty.
    JsonPtr info = call_json("/2000", R"({"chnid": 1})");
    ASSERT_TRUE(info);
    EXPECT_EQ(jstr(info.get(), "password"), "");
    EXPECT_EQ(jstr(info.get(), "mainRtspUrl"), "rtsp://192.168.10.21/main");
    ASSERT_EQ(call_text("/2003", R"({"id": 1, "type": 0, "name": "Back garden", "enable": 1, "camProtocol": 1,
        "ipAddr": "192.168.10.31", "managePort": 554, "userName": "viewer", "password": "",
        "transmitProtocol": 0, "mainRtspPort": 554, "mainrtspurl": "rtsp://192.168.10.31/main"})"),
              "OK");
    camera_param edited = camera(1);
    EXPECT_STREQ(edited.ipAddr, "192.168.10.31");
    EXPECT_STREQ(edited.password, "cam-pw-2");
    EXPECT_STREQ(edited.mainRtspUrl, "rtsp://192.168.10.31/main");
    EXPECT_EQ(requests(REQ_CAMERA_CHANGED).size(), 1u);

    ASSERT_EQ(call_text("/2005", R"({"chnid": 0})"), "OK");
    EXPECT_EQ(camera(0).enable, 0);
    EXPECT_EQ(osd_name(0), "CAM1");

    answer(REQ_CAMERA_LIST_GET, live_list(db));
    JsonPtr again = call_json("/2007");
    ASSERT_TRUE(again);
    ipc = qv_json_get(again.get(), "IPC");
    ASSERT_EQ(qv_json_array_len(ipc), 1u);
    EXPECT_EQ(jint(qv_json_array_get(ipc, 0), "id"), 1);
    EXPECT_EQ(jstr(qv_json_array_get(ipc, 0), "name"), "Back garden");
    EXPECT_EQ(jstr(qv_json_array_get(ipc, 0), "ipAddr"), "192.168.10.31");

    JsonPtr names = call_json("/2012");
    ASSERT_TRUE(names);
    json_object *n = qv_json_get(names.get(), "IPC");
    EXPECT_EQ(jstr(qv_json_array_get(n, 0), "name"), "CAM1");
    EXPECT_EQ(jstr(qv_json_array_get(n, 1), "name"), "Back garden");

    // Every change reached the operation log, in order, with its channel.
    std::vector<std::pair<int64_t, int32_t>> logged;
    for (const fc_request &r : requests(REQ_OP_LOG_ADD)) {
        op_log_info rec;
        ASSERT_TRUE(op_log_of(r, &rec));
        logged.push_back({rec.sub_type, rec.chnid});
    }
    EXPECT_EQ(logged, (std::vector<std::pair<int64_t, int32_t>>{{210, 1}, {210, 2}, {204, 2}, {211, 1}}));
}

// Camera login and transport changes and the PoE queries, end to end.

#include "tests/camera/camera_fixture.h"

TEST_F(CameraE2E, PoePasswordAndPortCount)
{
    // Unset: the shipped default, which the database holds as a setting of its own.
    EXPECT_EQ(call_text("/2016"), "kt5870");
    ASSERT_EQ(set_param_value(db.c_str(), QV_PARAM_POE_PASSWORD, "n3wPoe"), 0);
    EXPECT_EQ(call_text("/2016"), "n3wPoe");

    // Without a stored setting the port count is answered as 0.
    EXPECT_EQ(call_text("/2018"), "0");
    ASSERT_EQ(set_param_int(db.c_str(), "max_poe_num", 8), 0);
    EXPECT_EQ(call_text("/2018"), "8");
    EXPECT_TRUE(requests().empty());
}

TEST_F(CameraE2E, LoginChangesOnlyTheCredentials)
{
    camera_param cam;
    std::memset(&cam, 0, sizeof cam);
    cam.id = 6;
    cam.enable = 1;
    qv_copy_text(cam.userName, "old");
    qv_copy_text(cam.password, "oldpw");
    qv_copy_text(cam.ipAddr, "10.6.6.6");
    cam.managePort = 8080;
    cam.protocol = 1;
    store_camera(cam);

    // Each body has one fault: an empty password, an empty user name, no password, a channel past
    // 63, no channel, or no JSON.
    const char *refused[] = {
        R"({"id": 6, "userName": "new", "password": ""})",
        R"({"id": 6, "userName": "", "password": "x"})",
        R"({"id": 6, "userName": "new"})",
        R"({"id": 64, "userName": "new", "password": "x"})",
        R"({"userName": "new", "password": "x"})",
        "not json",
    };
    for (const char *body : refused) {
        CgiAnswer a = call("/2017", body);
        // A refusal here is silent, with no headers and no error body, so the caller sees only an
        // empty answer.
        EXPECT_TRUE(a.body.empty() && a.headers.empty()) << body;
    }
    EXPECT_TRUE(requests().empty());
    // The core was told nothing and the row kept its old password, so the refusal came before any
    // change.
    EXPECT_STREQ(camera(6).password, "oldpw");

    EXPECT_EQ(call_text("/2017", R"({"id": 6, "userName": "new", "password": "newpw"})"), "OK");
    camera_param after = camera(6);
    EXPECT_STREQ(after.userName, "new");
    EXPECT_STREQ(after.password, "newpw");
    // Address and protocol were not in the request. They survive only if the handler changes the
    // stored row instead of writing a fresh one.
    EXPECT_STREQ(after.ipAddr, "10.6.6.6");
    EXPECT_EQ(after.protocol, 1);

    std::vector<fc_request> sent = requests();
    // The order matters: first the notice that the camera changed, then the operation-log record.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, REQ_CAMERA_CHANGED);
    EXPECT_EQ(request_ints(sent[0]), (std::vector<int32_t>{6}));
    op_log_info rec;
    camera_op_detail d;
    ASSERT_TRUE(op_log_of(sent[1], &rec));
    EXPECT_EQ(rec.sub_type, 204);
    EXPECT_EQ(rec.param_type, 903);
    // The log counts channels from 1, so channel 6 is recorded as 7, while the change notice above
    // carries the plain 6.
    EXPECT_EQ(rec.chnid, 7);
    ASSERT_TRUE(camera_detail_of(rec, &d));
    EXPECT_STREQ(d.ip, "10.6.6.6");
    EXPECT_EQ(d.port, 8080);
    // The detail holds the protocol as text: the stored number 1 is logged as "RTSP".
    EXPECT_STREQ(d.protocol, "RTSP");
}

TEST_F(CameraE2E, TransportDefaultsToZeroForAbsentKeys)
{
    camera_param cam;
    std::memset(&cam, 0, sizeof cam);
    cam.id = 3;
    // These three start non-zero, so a reset can be told from a value that was never touched.
    cam.transmitProtocol = 1;
    cam.syncTime = 1;
    cam.httpsPort = 443;
    qv_copy_text(cam.ipAddr, "10.3.3.3");
    store_camera(cam);

    // An absent key does not mean "keep": the stored 1, 1 and 443 all become 0, while the address,
    // which this page does not handle, stays.
    EXPECT_EQ(call_text("/2031", R"({"id": 3})"), "OK");
    camera_param after = camera(3);
    EXPECT_EQ(after.transmitProtocol, 0);
    EXPECT_EQ(after.syncTime, 0);
    EXPECT_EQ(after.httpsPort, 0);
    EXPECT_STREQ(after.ipAddr, "10.3.3.3");
    op_log_info rec;
    camera_op_detail d;
    // at(0) throws when no log record was sent, where plain indexing would read past the end.
    ASSERT_TRUE(op_log_of(requests(REQ_OP_LOG_ADD).at(0), &rec));
    EXPECT_EQ(rec.chnid, 4);
    ASSERT_TRUE(camera_detail_of(rec, &d));
    EXPECT_EQ(d.channel, 4);
    // Transport 0, here the result of the absent key, is logged by name as "UDP".
    EXPECT_STREQ(d.transport, "UDP");
    EXPECT_EQ(d.sync, 0);

    EXPECT_EQ(call_text("/2031", R"({"id": 3, "transmitProtocol": 3, "syncTime": 1, "httpsPort": 8443})"), "OK");
    after = camera(3);
    EXPECT_EQ(after.transmitProtocol, 3);
    EXPECT_EQ(after.syncTime, 1);
    EXPECT_EQ(after.httpsPort, 8443);

    // The accepted calls above have already left requests behind, so the refused ones are checked
    // by an unchanged count and not by an empty list.
    size_t before = requests().size();
    for (const char *bad : {R"({"id": 64})", R"({"id": -1})", R"({"transmitProtocol": 1})", "x"}) {
        CgiAnswer a = call("/2031", bad);
        EXPECT_TRUE(a.body.empty()) << bad;
    }
    EXPECT_EQ(requests().size(), before);
}

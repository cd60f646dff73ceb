// Adding, changing and deleting cameras, end to end.

#include <cstdio>
#include <cstring>
#include <utility>

#include "common/fileio.h"
#include "tests/camera/camera_fixture.h"
#include "tests/support/broken_db.h"

namespace {

// A full request for camera 2 with protocol 0. It deliberately carries stream fields that such a
// camera must not take and a MAC sent as the text "(null)". Other tests use it to create their
// starting camera.
const char kAdd[] = R"J({"id": 2, "name": "Porch", "enable": 1, "camProtocol": 0, "ipAddr": "10.0.0.2",
  "managePort": 8000, "userName": "admin", "password": "pw1", "transmitProtocol": 3, "enableSubStream": 1,
  "syncTime": 1, "mainRtspPort": 9554, "mainSourcePath": "/main", "mainrtspurl": "rtsp://new",
  "mac_addr": "(null)", "poechannel": 3, "physicalport": 4, "otherPoe": 1, "minorid": 9, "ddns": "cam.example",
  "httpsPort": 443})J";

// Keeps the order of sending, so a comparison covers the sequence too.
std::vector<int> codes_of(const std::vector<fc_request> &reqs)
{
    std::vector<int> codes;
    for (const fc_request &r : reqs)
        codes.push_back(r.code);
    return codes;
}

} // namespace

// Follows one add through all it touches: the camera row, the display name kept in a separate row,
// the two notices and the log record with its detail.
TEST_F(CameraE2E, AddStoresRowNameNoticesAndLog)
{
    // The stored stream sources of a camera that is not a plain RTSP source stay.
    camera_param old;
    // The row is filled in beforehand with stream values different from the request's, so kept and
    // overwritten fields can be told apart.
    std::memset(&old, 0, sizeof old);
    old.id = 2;
    old.mainRtspPort = 554;
    qv_copy_text(old.mainRtspUrl, "rtsp://old");
    old.record_stream = 2;
    store_camera(old);

    EXPECT_EQ(call_text("/2004", kAdd), "OK");

    camera_param cam = camera(2);
    EXPECT_EQ(cam.id, 2);
    EXPECT_EQ(cam.enable, 1);
    EXPECT_STREQ(cam.ipAddr, "10.0.0.2");
    EXPECT_EQ(cam.managePort, 8000);
    EXPECT_EQ(cam.protocol, 0);
    EXPECT_STREQ(cam.userName, "admin");
    EXPECT_STREQ(cam.password, "pw1");
    EXPECT_EQ(cam.transmitProtocol, 3);
    // The request calls this enableSubStream; the row keeps it under another name.
    EXPECT_EQ(cam.subRtspEnable, 1);
    EXPECT_EQ(cam.syncTime, 1);
    // Still the stored 554, not the 9554 from the request, because protocol 0 does not take the
    // request's stream fields.
    EXPECT_EQ(cam.mainRtspPort, 554);
    EXPECT_STREQ(cam.mainRtspUrl, "rtsp://old");
    EXPECT_STREQ(cam.mainSourcePath, "");
    // The text "(null)" stands for no address and is stored as an empty one.
    EXPECT_STREQ(cam.mac_addr, "");
    EXPECT_EQ(cam.poechannel, 3);
    EXPECT_EQ(cam.physicalport, 4);
    EXPECT_EQ(cam.minorid, 9);
    EXPECT_STREQ(cam.ddns, "cam.example");
    EXPECT_EQ(cam.httpsPort, 443);
    EXPECT_EQ(cam.record_stream, 2);
    EXPECT_EQ(osd_name(2), "Porch");
    EXPECT_EQ(camera(0).enable, 0);  // no other channel touched

    std::vector<fc_request> sent = requests();
    // The add notice comes first, then the PoE notice, and the log last.
    ASSERT_EQ(codes_of(sent), (std::vector<int>{REQ_CAMERA_ADD, REQ_CAMERA_POE_CHANGED, REQ_OP_LOG_ADD}));
    EXPECT_EQ(request_ints(sent[0]), (std::vector<int32_t>{2}));
    // The payload is the channel followed by the request's otherPoe; an add without that field
    // sends 0.
    EXPECT_EQ(request_ints(sent[1]), (std::vector<int32_t>{2, 1}));
    op_log_info rec;
    ASSERT_TRUE(op_log_of(sent[2], &rec));
    EXPECT_EQ(rec.main_type, 4);
    EXPECT_EQ(rec.sub_type, 210);
    EXPECT_EQ(rec.param_type, 901);
    // The log counts channels from 1, so channel 2 is logged as 3; the notices above use the
    // number counted from 0.
    EXPECT_EQ(rec.chnid, 3);
    EXPECT_EQ(rec.remote, 1);
    EXPECT_STREQ(rec.user, "admin");
    EXPECT_STREQ(rec.ip, "192.0.2.7");
    camera_op_detail d;
    // The log record carries a further record about the camera. Its op repeats the log's
    // param_type and its channel also counts from 1.
    ASSERT_TRUE(camera_detail_of(rec, &d));
    EXPECT_EQ(d.op, 901);
    EXPECT_STREQ(d.ip, "10.0.0.2");
    EXPECT_EQ(d.port, 8000);
    EXPECT_EQ(d.channel, 3);
    // The detail holds readable names, not the numbers: protocol 0 is logged as "ONVIF" and
    // transport 3 as "RTSP Over HTTPS".
    EXPECT_STREQ(d.protocol, "ONVIF");
    EXPECT_STREQ(d.transport, "RTSP Over HTTPS");
    EXPECT_EQ(d.sync, 1);
    // The 64 reserved bytes must be zero, so no leftover memory travels with the log record.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(d.reserved0), sizeof d.reserved0), std::string(64, '\0'));
}

// With protocol 1 the ports, paths and addresses of both streams are taken from the request, the
// opposite of the add above. A managePort of 0 is accepted, and a real MAC text is stored as sent.
TEST_F(CameraE2E, AddOfAnRtspSourceTakesItsStreams)
{
    EXPECT_EQ(call_text("/2004", R"({"id": 7, "name": "R", "enable": 1, "camProtocol": 1, "ipAddr": "h",
        "managePort": 0, "transmitProtocol": 1, "mainRtspPort": 9554, "mainSourcePath": "/m", "subRtspPort": 9555,
        "subSourcePath": "/s", "mainrtspurl": "rtsp://m", "subrtspurl": "rtsp://s", "mac_addr": "AA"})"),
              "OK");
    camera_param cam = camera(7);
    EXPECT_EQ(cam.mainRtspPort, 9554);
    EXPECT_STREQ(cam.mainSourcePath, "/m");
    EXPECT_EQ(cam.subRtspPort, 9555);
    EXPECT_STREQ(cam.subSourcePath, "/s");
    EXPECT_STREQ(cam.mainRtspUrl, "rtsp://m");
    EXPECT_STREQ(cam.subRtspUrl, "rtsp://s");
    EXPECT_STREQ(cam.mac_addr, "AA");
    std::vector<fc_request> poe = requests(REQ_CAMERA_POE_CHANGED);
    ASSERT_EQ(poe.size(), 1u);
    // No otherPoe in the request, so the second number is 0.
    EXPECT_EQ(request_ints(poe[0]), (std::vector<int32_t>{7, 0}));
    op_log_info rec;
    camera_op_detail d;
    ASSERT_TRUE(op_log_of(requests(REQ_OP_LOG_ADD).at(0), &rec));
    ASSERT_TRUE(camera_detail_of(rec, &d));
    EXPECT_STREQ(d.protocol, "RTSP");
    EXPECT_STREQ(d.transport, "TCP");
}

// Add and edit share the same input rules, so each bad body goes to both pages. A refusal means
// neither headers nor body, no request sent and no row changed.
TEST_F(CameraE2E, RefusedAddsAndEditsAreSilent)
{
    // Apart from the text that is not JSON, each body breaks one rule. Most use protocol 7, which
    // needs no address, so the address check cannot be what refuses them. The limits shown are id
    // 0 to 63, enable 0 or 1, camProtocol up to 7 and transmitProtocol up to 3; protocol 0 also
    // needs a non-empty ipAddr and a managePort of at least 0.
    const char *refused[] = {
        R"({"id": 64, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})",
        R"({"id": -1, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})",
        R"({"name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})",
        R"({"id": 1, "enable": 1, "camProtocol": 7, "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "enable": 2, "camProtocol": 7, "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "camProtocol": 7, "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 8, "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "enable": 1, "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 0, "ipAddr": "", "managePort": 80, "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 0, "managePort": 80, "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 0, "ipAddr": "h", "managePort": -1, "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 0, "ipAddr": "h", "transmitProtocol": 0})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 4})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 7})",
        "id=1&name=a",
        // A number of the wrong JSON type is refused, never read as 0.
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0, "otherPoe": "1"})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0, "otherPoe": true})",
        R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0, "otherPoe": 1.5})",
    };
    for (const char *body : refused) {
        for (const char *path : {"/2004", "/2003"}) {
            CgiAnswer a = call(path, body);
            // Both parts must be empty: an error text would also count as an answer and fail here.
            EXPECT_TRUE(a.headers.empty() && a.body.empty()) << path << " " << body << ": " << a.body;
        }
    }
    EXPECT_TRUE(requests().empty());
    // Most of the refused bodies name camera 1, so a partial write would show in its row or in its
    // display name.
    EXPECT_EQ(camera(1).enable, 0);
    EXPECT_EQ(osd_name(1), "");

    // Protocol 7 needs no address.
    EXPECT_EQ(call_text("/2004", R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})"),
              "OK");
    // The same page accepts a minimal valid body, so the refusals above were due to the bodies and
    // not to the setup.
    EXPECT_EQ(camera(1).protocol, 7);
}

// An edit replaces the address and the protocol but not the MAC or the PoE binding. Credentials
// change only when "type" is 0 or absent, and an empty password then still leaves the stored one.
TEST_F(CameraE2E, EditKeepsCredentialsAndPoeBinding)
{
    ASSERT_EQ(call_text("/2004", kAdd), "OK");
    // The add has already sent requests, and the list keeps growing during a test. This count
    // marks where the edit's own requests begin.
    size_t before = requests().size();

    // "type" 1: the stored credentials stay whatever the request says.
    EXPECT_EQ(call_text("/2003", R"({"id": 2, "type": 1, "name": "Porch 2", "enable": 1, "camProtocol": 5,
        "ipAddr": "10.0.0.22", "managePort": 81, "userName": "other", "password": "other", "transmitProtocol": 2,
        "mac_addr": "11:22", "poechannel": 9, "physicalport": 9, "otherPoe": 1})"),
              "OK");
    camera_param cam = camera(2);
    EXPECT_STREQ(cam.userName, "admin");
    EXPECT_STREQ(cam.password, "pw1");
    EXPECT_STREQ(cam.ipAddr, "10.0.0.22");
    EXPECT_EQ(cam.protocol, 5);
    // Empty since the add, and the edit's "11:22" is not taken. The PoE numbers below likewise
    // stay at 3 and 4 although the request says 9.
    EXPECT_STREQ(cam.mac_addr, "");
    EXPECT_EQ(cam.poechannel, 3);
    EXPECT_EQ(cam.physicalport, 4);
    EXPECT_EQ(osd_name(2), "Porch 2");

    std::vector<fc_request> sent = requests();
    // Drops the requests sent before the edit. The cast is there because iterator offsets are
    // signed while the count is not.
    sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
    // No PoE notice here, unlike add and delete, as an edit leaves the binding alone.
    ASSERT_EQ(codes_of(sent), (std::vector<int>{REQ_CAMERA_CHANGED, REQ_OP_LOG_ADD}));
    EXPECT_EQ(request_ints(sent[0]), (std::vector<int32_t>{2}));
    op_log_info rec;
    camera_op_detail d;
    ASSERT_TRUE(op_log_of(sent[1], &rec));
    // An edit logs 204 with 903, where an add logs 210 with 901.
    EXPECT_EQ(rec.sub_type, 204);
    EXPECT_EQ(rec.param_type, 903);
    EXPECT_EQ(rec.chnid, 3);
    ASSERT_TRUE(camera_detail_of(rec, &d));
    EXPECT_EQ(d.op, 903);
    EXPECT_STREQ(d.ip, "10.0.0.22");
    EXPECT_STREQ(d.protocol, "QVSF");
    // Transport 2 is logged as "TCP" for this camera, as transport 1 was for the RTSP one.
    EXPECT_STREQ(d.transport, "TCP");

    // "type" 0: a new user name is taken; an absent or empty password keeps the stored one.
    const char *keep[] = {
        R"({"id": 2, "type": 0, "name": "P", "enable": 1, "camProtocol": 0, "ipAddr": "h", "managePort": 1,
            "transmitProtocol": 0, "userName": "u2", "password": ""})",
        R"({"id": 2, "name": "P", "enable": 1, "camProtocol": 0, "ipAddr": "h", "managePort": 1,
            "transmitProtocol": 0, "userName": "u3"})",
    };
    EXPECT_EQ(call_text("/2003", keep[0]), "OK");
    EXPECT_STREQ(camera(2).userName, "u2");
    EXPECT_STREQ(camera(2).password, "pw1");
    // This body leaves out "type", which works like 0: the user name changes again while the
    // password from the first add is still there.
    EXPECT_EQ(call_text("/2003", keep[1]), "OK");
    EXPECT_STREQ(camera(2).userName, "u3");
    EXPECT_STREQ(camera(2).password, "pw1");
    EXPECT_EQ(call_text("/2003", R"({"id": 2, "name": "P", "enable": 1, "camProtocol": 0, "ipAddr": "h",
        "managePort": 1, "transmitProtocol": 0, "userName": "u4", "password": "pw2"})"),
              "OK");
    // A password that is not empty does replace the stored one, which shows that the earlier ones
    // were kept by rule.
    EXPECT_STREQ(camera(2).password, "pw2");
}

// A delete does not remove the row: it clears and marks it, gives the channel a default name and
// empties its privacy areas. A few settings survive, and the channel can be used again.
TEST_F(CameraE2E, DeleteEmptiesTheChannel)
{
    ASSERT_EQ(call_text("/2004", R"({"id": 0, "name": "Front", "enable": 1, "camProtocol": 0, "ipAddr": "10.0.0.1",
        "managePort": 80, "userName": "u", "password": "p", "transmitProtocol": 0})"),
              "OK");
    // These two settings are not in the add request, so they are stored directly. The delete must
    // keep record_stream and reset anr.
    camera_param cam = camera(0);
    cam.record_stream = 1;
    cam.anr = 1;
    store_camera(cam);
    privacy_mask mask;
    std::memset(&mask, 0, sizeof mask);
    mask.id = 0;
    // Gives each area non-zero values, so both the cleared and the kept fields can be told from a
    // fresh row.
    for (int i = 0; i < PRIVACY_AREA_COUNT; i++) {
        mask.area[i] = privacy_area{i, 1, 10, 20, 30, 40, 704, 576, 3, {0, 0, 0, 0}};
    }
    ASSERT_EQ(write_privacy_mask(db.c_str(), &mask), 0);
    size_t before = requests().size();

    EXPECT_EQ(call_text("/2005", R"({"chnid": 0})"), "OK");

    cam = camera(0);
    EXPECT_EQ(cam.id, 0);
    // The mark is set while the id stays, so the row remains as a placeholder for its channel.
    EXPECT_EQ(cam.delete_mark, 1);
    EXPECT_EQ(cam.enable, 0);
    EXPECT_EQ(cam.record_stream, 1);
    EXPECT_EQ(cam.anr, 0);
    EXPECT_STREQ(cam.ipAddr, "");
    EXPECT_STREQ(cam.password, "");
    // The default name counts from 1: channel 0 becomes "CAM1".
    EXPECT_EQ(osd_name(0), "CAM1");
    privacy_mask after;
    std::memset(&after, 0, sizeof after);
    ASSERT_EQ(read_privacy_mask(db.c_str(), &after, 0), 0);
    for (int i = 0; i < PRIVACY_AREA_COUNT; i++) {
        const privacy_area &a = after.area[i];
        EXPECT_EQ(a.area_id, i);
        // Before the delete this sum was 1 + 10 + 20 + 30 + 40 = 101. The switch, position and
        // size are cleared, while the area's number, its reference width and its colour stay.
        EXPECT_EQ(a.enable + a.start_x + a.start_y + a.area_width + a.area_height, 0) << i;
        EXPECT_EQ(a.width, 704);
        EXPECT_EQ(a.fill_color, 3);
    }

    std::vector<fc_request> sent = requests();
    sent.erase(sent.begin(), sent.begin() + static_cast<long>(before));
    // Same order as for an add: the camera notice, the PoE notice, then the log.
    ASSERT_EQ(codes_of(sent), (std::vector<int>{REQ_CAMERA_DEL, REQ_CAMERA_POE_CHANGED, REQ_OP_LOG_ADD}));
    EXPECT_EQ(request_ints(sent[0]), (std::vector<int32_t>{0}));
    EXPECT_EQ(request_ints(sent[1]), (std::vector<int32_t>{0, 0}));
    op_log_info rec;
    ASSERT_TRUE(op_log_of(sent[2], &rec));
    EXPECT_EQ(rec.sub_type, 211);
    EXPECT_EQ(rec.param_type, 902);
    EXPECT_EQ(rec.chnid, 1);
    // A delete is logged without the camera detail that adds and edits carry.
    EXPECT_EQ(rec.detail_len, 0);

    // A deleted channel can be added again; the delete mark stays.
    EXPECT_EQ(call_text("/2004", R"({"id": 0, "name": "Again", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})"),
              "OK");
    EXPECT_EQ(camera(0).enable, 1);
    // Adding the camera again enables the row but does not clear the mark, so the mark alone does
    // not say that a channel is empty; enable has to be read too.
    EXPECT_EQ(camera(0).delete_mark, 1);
}

// A text written over a longer stored one leaves no byte of it behind the new text: rows
// travel to the core service and its peers as whole records.
TEST_F(CameraE2E, TextsReplaceTheWholeStoredField)
{
    // Compares the whole field with the text followed by zeros, where a string comparison would
    // stop at the first zero and miss older bytes behind it. The text must fit in the field, as a
    // longer one would make the expected value outgrow it.
    auto zero_after = [](const char *field, size_t size, const char *text) {
        std::string want(size, '\0');
        want.replace(0, std::strlen(text), text);
        return std::string(field, size) == want;
    };
    camera_param cam;
    std::memset(&cam, 0, sizeof cam);
    cam.id = 2;
    // Seventeen characters, which the "(null)" in kAdd must clear completely. Setting only the
    // first byte to zero would leave 16 of them behind.
    qv_copy_text(cam.mac_addr, "AA:BB:CC:DD:EE:FF");
    store_camera(cam);
    ASSERT_EQ(call_text("/2004", kAdd), "OK");
    cam = camera(2);
    EXPECT_TRUE(zero_after(cam.mac_addr, sizeof cam.mac_addr, "")) << "a \"(null)\" MAC";

    osd_info osd;
    std::memset(&osd, 0, sizeof osd);
    // Read first so that only the name changes and the row's other fields are written back as they
    // were.
    ASSERT_EQ(read_osd(db.c_str(), &osd, 2), 0);
    // This name has 24 characters and "CAM3" has 4, so the delete must zero the 20 behind it.
    qv_copy_text(osd.name, "Front door of the garage");
    ASSERT_EQ(write_osd(db.c_str(), &osd), 0);
    ASSERT_EQ(call_text("/2005", R"({"chnid": 2})"), "OK");
    ASSERT_EQ(read_osd(db.c_str(), &osd, 2), 0);
    EXPECT_TRUE(zero_after(osd.name, sizeof osd.name, "CAM3")) << "the name a delete gives";
}

// With protocol 7 the address is not the camera's: any port is stored as sent.
TEST_F(CameraE2E, Protocol7StoresAnyPort)
{
    // The two pages get different ports on the same camera, so the second check cannot pass on the
    // value left by the first.
    const std::pair<const char *, int> cases[] = {{"/2004", -1}, {"/2003", -2}};
    for (const auto &[path, port] : cases) {
        EXPECT_EQ(call_text(path, R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0,
            "managePort": )" + std::to_string(port) + "}"),
                  "OK")
            << path;
        EXPECT_EQ(camera(1).managePort, port) << path;
    }
    // Under protocol 0 the same port of -1 is refused without an answer, so it is the protocol
    // that lifts the limit.
    EXPECT_TRUE(call("/2004", R"({"id": 1, "name": "a", "enable": 1, "camProtocol": 0, "ipAddr": "h",
        "transmitProtocol": 0, "managePort": -1})")
                    .body.empty());
}

// Channel 63 is the last valid one and holds a camera, so a number wrongly cut down to the range
// or read from the wrong place would delete it. Refusals here are a JSON error, not silence.
TEST_F(CameraE2E, DeleteRefusesOtherChannels)
{
    ASSERT_EQ(call_text("/2004", R"({"id": 63, "name": "Last", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})"),
              "OK");
    size_t before = requests().size();
    // The last two bodies contain 63 but not as "chnid": one uses another key, the other is a bare
    // number instead of an object.
    for (const char *bad : {R"({"chnid": 70})", R"({"chnid": -1})", R"({"id": 63})", "63"})
        EXPECT_EQ(call("/2005", bad).body, kJsonError) << bad;
    EXPECT_EQ(requests().size(), before);
    EXPECT_EQ(camera(63).enable, 1);
    EXPECT_EQ(osd_name(63), "Last");
}

// A stored camera row that cannot be read is not replaced by the request's few fields on
// zeros (which would lose its credentials, streams and PoE binding).
TEST_F(CameraE2E, ChangesOfAnUnreadableRowAreRefused)
{
    // The three pages that change part of a stored camera: the edit, the credentials and the
    // transport. Each must read the old row first and stop if that fails.
    struct {
        const char *path;
        const char *body;
        const char *answer;
    } cases[] = {
        {"/2003", R"({"id": 4, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})", "CGI ERROR"},
        {"/2017", R"({"id": 4, "userName": "u", "password": "p"})", "CGI ERROR"},
        {"/2031", R"({"id": 4, "transmitProtocol": 1})", "CGI ERROR"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Spoiled again for each case, so every page meets the same unreadable row whatever the
        // one before it did.
        spoil_row(db, "camera", 4);
        EXPECT_EQ(call(c.path, c.body).body, c.answer);
        camera_param row;
        // A read that succeeds would mean that the page had put a new row in place of the
        // unreadable one.
        EXPECT_NE(read_camera(db.c_str(), &row, 4), 0) << "the unreadable row was overwritten";
    }
    EXPECT_TRUE(requests().empty());
}

TEST_F(CameraE2E, FailedWritesAreNotAnsweredAsSuccess)
{
    // A database whose rows cannot be read or written (but the user rows the access gate reads).
    qvdb_close_all();
    // Asserted because with a working database the cases below would be answered as successes and
    // fail for a misleading reason.
    ASSERT_EQ(qv_test_break_database(root->path(db.c_str())), 0);
    // The delete page reports failure as a JSON error and the others as plain text, so each case
    // names its own answer.
    struct {
        const char *path;
        const char *body;
        const char *answer;
    } cases[] = {
        {"/2004", R"({"id": 4, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})", "CGI ERROR"},
        {"/2003", R"({"id": 4, "name": "a", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})", "CGI ERROR"},
        {"/2005", R"({"chnid": 4})", kJsonError.c_str()},
        {"/2017", R"({"id": 4, "userName": "u", "password": "p"})", "CGI ERROR"},
        {"/2031", R"({"id": 4})", "CGI ERROR"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call(c.path, c.body).body, c.answer) << c.path;
    // Notices must not go out before the rows are stored, or the core service would be told of a
    // change that did not happen.
    EXPECT_TRUE(requests().empty());
}

// A change of a channel writes its name, its camera row (and on delete its privacy areas)
// together: when one write fails, every row stays as it was.
TEST_F(CameraE2E, AFailedStepOfAChangeLeavesEveryRow)
{
    // Gives channel 2 a camera row and a display name, and the mask below adds a privacy area, so
    // a delete has something to change in all three kinds of row.
    ASSERT_EQ(call_text("/2004", kAdd), "OK");
    expect_op_log(requests(), CAMERA_LOG_SUB_ADD, CAMERA_LOG_PARAM_ADD, 2);
    privacy_mask mask;
    std::memset(&mask, 0, sizeof mask);
    mask.id = 2;
    mask.area[3].enable = 1;
    mask.area[3].area_width = 40;
    ASSERT_EQ(write_privacy_mask(db.c_str(), &mask), 0);
    // Counted after the setup, as the add has already sent its own requests.
    const size_t sent = requests().size();
    // The whole content is compared, so a change left behind in any row shows, not only in the
    // rows a case is about.
    const std::string before = database_dump();

    const char *edit = R"({"id": 2, "name": "Renamed", "enable": 1, "camProtocol": 7, "transmitProtocol": 0})";
    // One kind of row refuses its writes while the others still accept them. Delete is run once
    // for each of its three kinds, so the failure falls at a different step each time and the
    // steps that did succeed must be undone.
    struct {
        const char *kind; // the rows whose writes fail
        const char *path;
        const char *body;
        std::string answer;
    } cases[] = {
        {"camera", "/2004", edit, "CGI ERROR"},
        {"camera", "/2003", edit, "CGI ERROR"},
        {"camera", "/2005", R"({"chnid": 2})", kJsonError},
        {"osd", "/2005", R"({"chnid": 2})", kJsonError},
        {"privacy_mask", "/2005", R"({"chnid": 2})", kJsonError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.path);
        // Must be paired with allow_writes at the end of the loop, or the failure would carry over
        // into the next case. The checks between them are EXPECTs, so a failed one does not skip
        // it.
        fail_writes_of(c.kind);
        EXPECT_EQ(call(c.path, c.body).body, c.answer);
        EXPECT_EQ(database_dump(), before);
        allow_writes();
    }
    EXPECT_EQ(osd_name(2), "Porch");
    // The count is unchanged after all five failures, so none of them sent a notice or a log
    // record.
    EXPECT_EQ(requests().size(), sent);
}

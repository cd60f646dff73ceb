// Camera alarm I/O and audio volume detection, end to end.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_video.h"
#include "tests/video/video_e2e.h"
#include "webcgi/video/video_records.h"
#include "webcgi/frontend/answer.h"

namespace {

using CameraIo = VideoE2E;

const char *kDb = qvpath::kDatabase;

// Checks the operation log entry that a settings page sends along with its camera request. The
// caller passes the list it already fetched, so one fetch serves both checks. Everything but
// param_type and the channel is the same for both pages.
void expect_op_log(const std::vector<fc_request> &reqs, int param_type, int chn)
{
    auto log = one_request<op_log_info>(reqs, REQ_OP_LOG_ADD);
    EXPECT_EQ(log.main_type, 4);
    EXPECT_EQ(log.sub_type, 204);
    EXPECT_EQ(log.param_type, param_type);
    EXPECT_EQ(log.remote, 1);
    // The log counts channels from 1 while the pages count from 0, so camId 7 is logged as 8 and
    // camId 63 as 64.
    EXPECT_EQ(log.chnid, chn + 1);
    EXPECT_STREQ(log.ip, "192.0.2.7");
    EXPECT_STREQ(log.user, "admin") << "the session's user, not the cookie's";
    EXPECT_EQ(log.detail_len, 0);
}

TEST_F(CameraIo, SetStoresActionsAndSendsTheCameraPart)
{
    // 70 characters, six more than the row keeps, so one post covers both the cut of the text and
    // the mask made from it.
    std::string chn70 = "0101" + std::string(66, '1');
    expect_text(post("/6091", R"({"camId": 7, "enable": 1, "type": 3, "triActions": 12, "triChannels": ")" +
                                  chn70 + "\"}"),
                "OK");
    cameraio_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_cameraio(kDb, &row, 7), 0);
    EXPECT_EQ(row.camId, 7);
    EXPECT_EQ(row.enable, 1);
    EXPECT_EQ(row.triActions, 12);
    // Building the string reads up to the first NUL, so equality also shows that the stored text
    // is terminated right after its 64th character.
    EXPECT_EQ(std::string(row.triChannels), chn70.substr(0, 64));
    // Character n drives bit n. Characters 0 and 2 are '0', which clears 1 + 4 = 0x5, and the
    // other 62 bits are set.
    EXPECT_EQ(row.tri_mask, ~0ULL & ~0x5ULL);

    auto reqs = requests();
    // Exactly two requests, the camera's first and the log entry after it.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].code, REQ_CAMERA_IO_SET);
    auto cam = one_request<ipc_cameraio_set>(reqs, REQ_CAMERA_IO_SET);
    EXPECT_EQ(cam.camId, 7);
    EXPECT_EQ(cam.enable, 1);
    EXPECT_EQ(cam.type, 3);
    expect_op_log(reqs, OP_LOG_PARAM_CAMERA_IO, 7);
}

TEST_F(CameraIo, TriggerMaskComesFromTheText)
{
    expect_text(post("/6091", R"({"camId": 0, "enable": 0, "type": 0, "triActions": 0, "triChannels": "0101"})"),
                "OK");
    cameraio_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_cameraio(kDb, &row, 0), 0);
    // Characters 1 and 3 are '1', giving 2 + 8 = 0x0A. The mask is worked out even though the
    // input is disabled.
    EXPECT_EQ(row.tri_mask, 0x0Au);
}

TEST_F(CameraIo, VolumeDetectionSet)
{
    // Camera 63 is the highest id in use here; the refusals below show 64 turned away by "/6091".
    expect_text(post("/6093", R"({"camId": 63, "enable": 1, "type": 1, "volume": 70, "duration": 5,
        "onEvent": 1, "offEvent": 2, "ongoingEvent": 3, "triActions": 4, "triChannels": "1"})"),
                "OK");
    volumedetect_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_volumedetect(kDb, &row, 63), 0);
    EXPECT_EQ(row.camId, 63);
    EXPECT_EQ(row.enable, 1);
    EXPECT_EQ(row.triActions, 4);
    EXPECT_EQ(row.tri_mask, 1u);
    EXPECT_STREQ(row.triChannels, "1");

    auto reqs = requests();
    auto cam = one_request<ipc_volumedetect_set>(reqs, REQ_CAMERA_VOLUME_DETECT_SET);
    // The request starts with eight 32-bit integers in this order: camId, enable, type, volume,
    // duration, onEvent, offEvent, ongoingEvent. Comparing the 32 bytes pins the layout as well as
    // the values.
    int32_t want[8] = {63, 1, 1, 70, 5, 1, 2, 3};
    EXPECT_EQ(std::memcmp(&cam, want, sizeof want), 0);
    expect_op_log(reqs, OP_LOG_PARAM_VOLUME_DETECT, 63);
}

TEST_F(CameraIo, SetsRefuseBadInputSilently)
{
    // Left without its closing brace so that each case can append to it. An appended key that is
    // already present overrides the earlier value, so every such case differs from a good body in
    // one field.
    const std::string io = R"("camId": 1, "enable": 1, "type": 0, "triActions": 0, "triChannels": "1")";
    const std::string vol = io + R"(, "volume": 1, "duration": 1, "onEvent": 0, "offEvent": 0, "ongoingEvent": 0)";
    struct {
        const char *path;
        std::string body;
    } cases[] = {
        {"/6091", "{" + io + R"(, "enable": 2})"},
        {"/6091", "{" + io + R"(, "camId": 64})"},
        {"/6091", "{" + io + R"(, "type": -1})"},
        {"/6091", R"({"camId": 1, "enable": 1, "type": 0, "triActions": 0})"},
        {"/6093", "{" + vol + R"(, "duration": -1})"},
        {"/6093", "{" + vol + R"(, "ongoingEvent": -5})"},
        {"/6093", "{" + io + "}"},
        {"/6093", "{" + vol + R"(, "camId": -1})"},
        {"/6091", "garbage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        expect_silent(post(c.path, c.body));
    }
    cameraio_info row;
    std::memset(&row, 0, sizeof row);
    ASSERT_EQ(read_cameraio(kDb, &row, 1), 0);
    // The bodies for camera 1 carry "enable": 1, so a write that slipped through would show here
    // as a nonzero value.
    EXPECT_EQ(row.enable, 0) << "nothing stored";
    EXPECT_TRUE(requests().empty());
}

TEST_F(CameraIo, Queries)
{
    ipc_cameraio_info io;
    // Fills the fields not set below with 0x11 bytes, so a page that answered one of them would
    // not match the expected JSON.
    std::memset(&io, 0x11, sizeof io);
    io.camId = 4;
    io.enable = 1;
    io.type = 2;
    io.triActions = 6;
    std::memset(io.triChannels, 0, sizeof io.triChannels);
    std::strcpy(io.triChannels, "0011");
    // The reply has to be in place before the page is fetched; a query without one ends in the
    // error tested in QueryFailures.
    answer(REQ_CAMERA_IO_GET, fc_bytes(io));
    expect_json(get("/6090", "4"),
                R"({"camId": 4, "enable": 1, "type": 2, "triActions": 6, "triChannels": "0011"})");

    ipc_volumedetect_info v;
    std::memset(&v, 0, sizeof v);
    // Marked with -1, which appears nowhere in the expected answer.
    v.reserved0 = v.reserved1 = -1;
    v.camId = 5;
    v.enable = 1;
    v.type = 1;
    v.volume = 80;
    v.duration = 10;
    v.onEvent = 1;
    v.offEvent = 2;
    v.ongoingEvent = 3;
    v.triActions = 9;
    std::memset(v.triChannels, '1', sizeof v.triChannels);  // no NUL: 68 characters answered whole
    answer(REQ_CAMERA_VOLUME_DETECT_GET, fc_bytes(v));
    expect_json(get("/6092", "5"),
                R"({"camId": 5, "enable": 1, "type": 1, "volume": 80, "duration": 10, "onEvent": 1,
                    "offEvent": 2, "ongoingEvent": 3, "triActions": 9, "triChannels": ")" +
                    std::string(68, '1') + "\"}");

    auto reqs = requests();
    // The query text "4" travels to the camera side as a single 32-bit integer.
    EXPECT_EQ(one_request<int32_t>(reqs, REQ_CAMERA_IO_GET), 4);
    EXPECT_EQ(one_request<int32_t>(reqs, REQ_CAMERA_VOLUME_DETECT_GET), 5);
}

TEST_F(CameraIo, QueryFailures)
{
    // The key has no quotes, so the body is compared as plain text and not through expect_json.
    const std::string json_error = "{status:\"CGI ERROR\"}";
    // No answer in time, and an answer shorter than a record: the JSON error answer.
    for (const char *path : {"/6090", "/6092"}) {
        CgiAnswer a = get(path, "3");
        EXPECT_EQ(a.headers, kJsonHeader);
        EXPECT_EQ(a.body, json_error);
    }
    // All zeros would otherwise read as a plausible record for camera 0, so only the length can
    // cause the error.
    answer(REQ_CAMERA_IO_GET, std::string(91, '\0'));
    EXPECT_EQ(get("/6090", "3").body, json_error);
    // Channels out of range: no answer, nothing sent.
    expect_silent(get("/6090", "64"));
    expect_silent(get("/6092", "-1"));
    expect_silent(get("/6092", ""));
    // Two unanswered queries and the short answer make three; the out-of-range channels add none.
    EXPECT_EQ(requests().size(), 3u);
}

} // namespace

// Every page of the camera module that stores rows, run while another connection holds the
// database's write lock: no success answer, no notice or request to the core service, rows
// and files unchanged.
//
// Left out: the pages that store nothing of their own (the camera-side settings, streams,
// network changes, motion, people-counting resets and upgrades go to the core service only;
// the image posted to "/2079" is stored by the web server).

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_video.h"
#include "tests/camera/camera_fixture.h"
#include "tests/support/held_write.h"

namespace {

const char kPlan[] = R"([[["06:00", "07:00", 1]]])";
const char kCamera[] = R"("name": "Porch", "enable": 1, "camProtocol": 7, "transmitProtocol": 0)";

// Channel 4 in use under the name "Porch", so that a delete changes it.
void camera_on_4(WebE2E &)
{
    camera_param cam;
    std::memset(&cam, 0, sizeof cam);
    ASSERT_EQ(read_camera(qvpath::kDatabase, &cam, 4), 0);
    cam.enable = 1;
    ASSERT_EQ(write_camera(qvpath::kDatabase, &cam), 0);
    osd_info osd;
    std::memset(&osd, 0, sizeof osd);
    ASSERT_EQ(read_osd(qvpath::kDatabase, &osd, 4), 0);
    qv_copy_text(osd.name, "Porch");
    ASSERT_EQ(write_osd(qvpath::kDatabase, &osd), 0);
}

// Protocol 2 stored with a model choice, which the listing takes away.
void protocol_2_with_models(WebE2E &)
{
    const ipc_protocol_info p = {2, "Private", 1, 1, 1};
    ASSERT_EQ(write_ipc_protocol(qvpath::kDatabase, &p), 0);
}

const held_write_case kCameraWrites[] = {
    {"/2003", std::string(R"({"id": 4, "type": 0, )") + kCamera + "}", "CGI ERROR"},
    {"/2004", std::string(R"({"id": 5, )") + kCamera + "}", "CGI ERROR"},
    {"/2005", R"({"chnid": 4})", kJsonError, {}, camera_on_4},
    // A listing whose repair of protocol 2 is lost still lists it without a model choice.
    {"/2008", "",
     R"({"protocols": [{"id": 2, "name": "Private", "protocolFunction": 1, "enable": 1, "display_model": 0,
        "models": []}]})",
     {}, protocol_2_with_models},
    {"/2017", R"({"id": 4, "userName": "u", "password": "p"})", "CGI ERROR"},
    {"/2031", R"({"id": 4, "transmitProtocol": 1})", "CGI ERROR"},
    {"/2036", std::string(R"({"channel": 3, "start": 1, "end": 1, "schedule_region_entrance": )") + kPlan + "}",
     kJsonError},
    {"/2048", R"({"channel": 2, "exposure": [{"exposureTime": 33, "gainLevel": 4}]})", kJsonError},
    {"/2067", R"({"groups": [{"enable": 1, "name": "Shop"}]})", kJsonError},
    {"/2070", std::string(R"({"groupid": 1, "interval": 5, "audible": )") + kPlan + "}", kJsonError},
    {"/2074", R"({"id": 1, "enable": 1, "name": "Till", "action": {"interval": 3}})", kJsonError},
    {"/2076", R"({"report": [{"reportType": 1, "enable": 1}]})", kJsonError},
    {"/2077", R"({"chnId": 1, "enable": 1, "action": {"interval": 3}})", kJsonError},
};

QV_HELD_WRITE_TESTS(Camera, CameraE2E, kCameraWrites)

} // namespace

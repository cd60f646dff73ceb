// Every PTZ page that stores rows, run while another connection holds the database's write
// lock: no success answer, no notice, log record or request to the core service, rows and
// files unchanged.
//
// Left out: presets, patterns, fisheye tours, direct control and the basic settings, which
// live in the camera and are only sent to the core service.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_ptz.h"
#include "tests/ptz/ptz_e2e.h"
#include "tests/support/held_write.h"

namespace {

// Tour 1 of channel 4 stored with one point, so that a clear changes it.
void tour_on_4(WebE2E &)
{
    ptz_tour_info tours;
    std::memset(&tours, 0, sizeof tours);
    tours.tour[0][0] = {7, 10, 3};
    ASSERT_EQ(write_ptz_tour(qvpath::kDatabase, &tours, 4), 0);
}

const held_write_case kPtzWrites[] = {
    {"/6051", R"({"cnt": 1, "chnid": [4], "connectType": 1, "baudRate": 9600, "dataBits": 8, "stopBits": 1,
        "parityType": 2, "protocol": 13, "address": 5})",
     "CGI ERROR"},
    {"/6054", R"({"camId": 8, "pan_speed": 1, "tilt_speed": 2, "zoom_speed": 3, "foucs_speed": 4})", "CGI ERROR"},
    {"/6055", R"({"chn": 4, "tourid": 1, "rowsize": 1, "path": [{"preset": 3, "speed": 2, "time": 5}]})",
     "CGI ERROR"},
    {"/6057", R"({"chn": 4, "tourid": 1})", "CGI ERROR", {}, tour_on_4},
};

QV_HELD_WRITE_TESTS(Ptz, PtzE2E, kPtzWrites)

} // namespace

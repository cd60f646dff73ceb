// Resets of a people-counting group's counters, kept by the core service.

#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/camera/events/camera_events.h"

namespace {

// Two handlers share one path: the group index is checked to be 0..8 and sent to the core service
// as a single int, under the request code of the reset asked for.
constexpr int kGroups = 9;

void reset_group(char *data, int code)
{
    JsonPtr req = cgi_web_json(data);
    int32_t group = -1;
    // An absent or non-integer "groupid" is refused as well.
    if (!req || cgi_json_int_in(qv_json_get(req.get(), "groupid"), 0, kGroups - 1, &group) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_call(on_camera_ipc_callback, code, &group, static_cast<int>(sizeof group), CGI_ANSWER_JSON);
}

} // namespace

void on_cgi_set_peoplecnt_db_reset(char *data) { reset_group(data, REQ_PEOPLECNT_DB_RESET); }

void on_cgi_set_peoplecnt_liveview_reset(char *data) { reset_group(data, REQ_PEOPLECNT_LIVEVIEW_RESET); }

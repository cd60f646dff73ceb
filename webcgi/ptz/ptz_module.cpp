// The PTZ module serves pan, tilt and zoom ("/5000" to "/5012", "/6050" to "/6057"):
// direct control, presets, tours, patterns, the PTZ serial ports and speeds. This file is
// its frame: its table of web resources, its answer table, and the steps that its handlers
// share (reading numbers, the camera parameter set, the operation-log record).

#include "webcgi/ptz/ptz.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "webcgi/ptz/ptz_handlers.h"
#include "webcgi/ptz/ptz_records.h"
#include "webcgi/frontend/handler.h"

namespace {

// The rows are not in numeric order: "/6056", the fisheye tour set, stands before "/6055", the
// ordinary one. The two handlers read different keys and send different records, so keep each path
// with its own handler when moving rows.
const WebResEntry kPtzWebRes[] = {
    {"/5000", on_send_ptz_cmd, web_right::camera},
    {"/5001", on_preset_op, web_right::camera},
    {"/6050", on_get_ptzport_info, web_right::camera},
    {"/6051", on_set_ptzport_info, web_right::camera},
    {"/6052", on_get_ptzsupport_info, web_right::camera},
    {"/6053", on_get_ptz_speed, web_right::camera},
    {"/6054", on_set_ptz_speed, web_right::camera},
    {"/6056", on_set_fish_ptz_tour_set, web_right::camera},
    {"/6055", on_set_ptz_tour_set, web_right::camera},
    {"/6057", on_set_ptz_tour_clear, web_right::camera},
    {"/5002", on_set_ptz_tour_run, web_right::camera},
    {"/5003", on_set_ptz_tour_stop, web_right::camera},
    {"/5004", on_set_ptz_pattern, web_right::camera},
    {"/5005", on_get_ptz_info, web_right::camera},
    {"/5006", on_set_ptz_preset_call, web_right::camera},
    {"/5007", on_set_ptz_zomm, web_right::camera},
    {"/5008", on_set_ipc_speed, web_right::camera},
    {"/5009", on_cgi_set_ptz_control, web_right::camera},
    {"/5010", on_cgi_get_led_status, web_right::camera},
    {"/5011", on_cgi_get_ptz_basic, web_right::camera},
    {"/5012", on_cgi_set_ptz_basic, web_right::camera},
};
// Adding or dropping a row stops the build until this number is changed too, so a resource cannot
// vanish unnoticed.
static_assert(cgi_count_of(kPtzWebRes) == 21, "PTZ resources");

// An answer code is its request code plus 5000: 1262 is answered by 6262, 3226 by 8226. The second
// column is the size of the record that the decoder reads. 6265 and 6268 share a decoder because
// ordinary and fisheye queries come back in the same layout.
const cgi_answer kPtzAnswers[] = {
    {6262, 4, on_ip_ptzsupport_cb, 0},
    {6265, sizeof(ptz_info_reply), on_ptz_reply_info, 0},
    {6268, sizeof(ptz_info_reply), on_ptz_reply_info, 0},
    {6270, sizeof(ptz_basic), on_cgi_get_ptz_basic_cb, 0},
    {6271, 4, on_cgi_set_ptz_basic_cb, 0},
    {8226, 4, on_set_ipc_common_cb, 0},
    {8361, 4, on_cgi_set_ptz_control_cb, 0},
    {8363, 8, on_cgi_get_led_status_cb, 0},
};

// Set by the handler before it sends 3226, read by the decoder on the library's thread.
std::atomic<ptz_param_answer> g_param_answer{ptz_param_answer::always_ok};

} // namespace

CGI_MODULE(ptz, on_ptz_ipc_callback, kPtzWebRes, kPtzAnswers)

int ptz_get_ints(json_object *req, const ptz_int_key *keys, int n)
{
    // A null pointer, an array or a plain value is refused here, before a key is looked up in it.
    if (!req || !json_object_is_type(req, json_type_object))
        return -1;
    // Reading stops at the first bad value, and later places stay unwritten: if the second of
    // three keys is bad, the third still holds what the caller had there. After -1 the caller must
    // not use the numbers.
    for (int i = 0; i < n; i++) {
        json_object *v = qv_json_get(req, keys[i].key);
        *keys[i].out = 0;
        if (v && cgi_json_int_in(v, INT32_MIN, INT32_MAX, keys[i].out) != 0)
            return -1;
    }
    return 0;
}

bool ptz_channel_ok(int32_t chn) { return chn >= 0 && chn < 64; }

int32_t ptz_web_chnid_or_error(json_object *req)
{
    int32_t chn = req ? cgi_web_channel(req, "chnid") : -1;
    if (chn < 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    return chn;
}

int ptz_max_cameras(void)
{
    // Without a stored value the limit is 32. A stored 100 gives 64 and a stored -5 gives 0.
    int max = get_param_int(qvpath::kDatabase, "max_cameras", 32);
    return max < 0 ? 0 : max > 64 ? 64 : max;
}

// A speed of 5 becomes 4 and 1 becomes 0, while 0 and negative speeds become 1.
int32_t ptz_camera_speed(int32_t speed) { return speed > 0 ? speed - 1 : 1; }

int32_t ptz_pattern_action(int32_t action)
{
    // The index is the request's action: 0 gives 26 and 4 gives 40. The range test must come
    // before the lookup, so 5 or -1 gives 0 and does not read outside the table.
    static const int32_t kActions[] = {26, 21, 25, 27, 40};
    return action >= 0 && action < 5 ? kActions[action] : 0;
}

void ptz_log(int param_type, int32_t chn) { cgi_send_op_log(on_ptz_ipc_callback, PTZ_LOG_SUB, param_type, chn); }

void ptz_notify(int code, const void *payload, int len) { cgi_core_notify(on_ptz_ipc_callback, code, payload, len); }

void ptz_answer_ok(void) { cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"); }

void ptz_set_camera_param(int32_t chn, const char *key, const char *value, ptz_param_answer mode)
{
    ipc_common_param param;
    std::memset(&param, 0, sizeof param);
    param.id = chn;
    qv_copy_text(param.httpname, "vsetting.html");
    qv_copy_text(param.key, key);
    qv_copy_text(param.value, value);
    // The mode is stored before the request goes out, because the decoder may run on its own
    // thread before the call below returns. There is one place for the mode, so it describes one
    // outstanding parameter set at a time.
    g_param_answer.store(mode);
    cgi_core_call(on_ptz_ipc_callback, REQ_CAMERA_PARAM_SET, &param, static_cast<int>(sizeof param), CGI_ANSWER_TEXT);
}

void on_set_ipc_common_cb(int count, const void *payload)
{
    int32_t status;
    // Without a record the status was never filled in, so it must not be looked at.
    if (!cgi_first_record(count, payload, &status))
        return;
    // A status of 5 answers "ERROR" under ok_or_error but "OK" under always_ok.
    bool refused = status != 0 && g_param_answer.load() == ptz_param_answer::ok_or_error;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, refused ? "ERROR" : "OK");
    cgi_callback_done(1);
}

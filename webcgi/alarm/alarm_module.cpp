// The alarm module serves the recorder's and the cameras' alarm inputs and outputs ("/6020"
// to "/6034", "/6060" to "/6064"): their settings, names and actions, and output states.
// This file is its frame: its web resources, its answer dispatcher and the helpers its
// pages share.

#include "webcgi/alarm/alarm.h"

#include <climits>

#include "webcgi/alarm/alarm_handlers.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/json.h"

namespace {

// Ties each web path to its page handler and each awaited core answer to its decoder, and holds
// the steps the pages have in common. A page first checks its request with the helpers of
// alarm_page, so that a wrong type or range is refused before anything is sent. A camera set then
// ends in finish_camera_set, and a camera query's decoder ends in answer_alarm_list. Every path
// here asks for the same event right.
const WebResEntry kAlarmWebRes[] = {
    {"/6020", on_get_alarm_outputs, web_right::event},
    {"/6021", on_get_alarm_output, web_right::event},
    {"/6022", on_set_alarm_output, web_right::event},
    {"/6060", on_get_alarm_inputs, web_right::event},
    {"/6061", on_get_alarm_input, web_right::event},
    {"/6062", on_set_alarm_input, web_right::event},
    {"/6063", on_set_alarm_input_basic, web_right::event},
    {"/6064", on_set_alarm_input_action, web_right::event},
    {"/6023", on_set_alarm_output_state, web_right::event},
    {"/6032", on_get_all_alarmout_names, web_right::event},
    {"/6024", on_get_camera_alarm_input, web_right::event},
    {"/6025", on_set_camera_alarm_input, web_right::event},
    {"/6026", on_get_nvr_alarm_input, web_right::event},
    {"/6027", on_set_nvr_alarm_input, web_right::event},
    {"/6028", on_get_camera_alarm_output, web_right::event},
    {"/6029", on_set_camera_alarm_output, web_right::event},
    {"/6033", on_set_camera_alarm_output_state, web_right::event},
    {"/6034", on_get_all_alarmin_names, web_right::event},
};

// Only the two camera queries are waited for; the notices and set requests get no answer
// that is decoded.
const cgi_answer kAlarmAnswers[] = {
    {REQ_CAMERA_ALARM_OUT_GET + 5000, sizeof(camera_alarm_out_state), on_get_camera_alarm_output_cb},
    {REQ_CAMERA_ALARM_IN_GET + 5000, sizeof(camera_alarm_in_state), on_get_camera_alarm_input_cb},
};

} // namespace

// Binds both tables to on_alarm_ipc_callback, which the pages also hand to cgi_core_notify. An
// answer's code is its request's code plus 5000, so 3296 is answered by 8296.
CGI_MODULE(alarm, on_alarm_ipc_callback, kAlarmWebRes, kAlarmAnswers)

int check_alarm_input_info(json_object *alarm)
{
    // The editors read these keys without looking again, so a key one of them relies on needs its
    // rule here. "name" has none because it may be left out.
    static const cgi_key_rule kRules[] = {
        {"id", CGI_KEY_INT, 0, QVDB_ALARM_INPUTS - 1}, {"enable", CGI_KEY_INT, 0, 2},
        {"type", CGI_KEY_INT, 0, 1},                   {"triChannels", CGI_KEY_PRESENT, 0, 0},
        {"triAlarms", CGI_KEY_INT, 0, INT_MAX},        {"interval", CGI_KEY_INT, 0, INT_MAX},
    };
    // A missing "alarm" object arrives here as null and is refused like a wrong one.
    if (!alarm || !json_object_is_type(alarm, json_type_object) || cgi_check_keys(alarm, kRules) != 0)
        return -1;
    // The trigger channels are a channel text: anything else would be read as one.
    return qv_json_is_text(qv_json_get(alarm, "triChannels")) ? 0 : -1;
}

namespace alarm_page {

// The three results let a caller choose: testing < 0 lets an absent key keep the default already
// in *out, testing != 0 makes the key required.
int get_int(json_object *obj, const char *key, int64_t min, int64_t max, int32_t *out)
{
    json_object *v = qv_json_get(obj, key);
    if (!v)
        return 1;
    return cgi_json_int_in(v, min, max, out) == 0 ? 0 : -1;
}

void answer_ok() { cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"); }

uint64_t copy_targets(json_object *req, const char *arr_key, const char *count_key, int last, int self)
{
    int32_t count = 0;
    json_object *arr = qv_json_get(req, arr_key);
    // An absent or non-integer count means no copying, not an error.
    if (get_int(req, count_key, INT32_MIN, INT32_MAX, &count) != 0 || count <= 0 || !arr)
        return 0;
    uint64_t mask = 0;
    size_t n = qv_json_array_len(arr);
    for (size_t i = 0; i < n && i < static_cast<size_t>(count); i++) {
        int32_t target;
        // Unusable elements are skipped and duplicates set the same bit. With last 3, self 0,
        // count 3 and [0, 2, 2, 1], only bit 2 is set and the mask is 4.
        if (cgi_json_int_in(qv_json_array_get(arr, i), 0, last, &target) == 0 && target != self)
            mask |= 1ULL << target;
    }
    return mask;
}

bool ints_or_absent(json_object *obj, std::initializer_list<const char *> keys)
{
    int32_t v;
    for (const char *k : keys)
        if (get_int(obj, k, INT32_MIN, INT32_MAX, &v) < 0)
            return false;
    return true;
}

size_t bounded(int32_t count, size_t bound, json_object *arr)
{
    // A negative count must become 0 before the cast, since -1 as size_t would be the largest
    // value.
    size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    if (n > bound)
        n = bound;
    size_t len = qv_json_array_len(arr);
    return n < len ? n : len;
}

bool camera_set_request(json_object *req, camera_set_edit *e)
{
    *e = {req, 0, 0, 0};
    // "chnid" may be absent and stays 0, while "alarmCnt" must be there.
    if (!req || get_int(req, "chnid", 0, QVDB_ALARM_CHANNELS - 1, &e->chnid) < 0 ||
        get_int(req, "alarmCnt", INT32_MIN, INT32_MAX, &e->alarm_cnt) != 0)
        return false;
    // The elements' numbers go to the core service: each must be an integer where present.
    json_object *alarms = qv_json_get(req, "alarm");
    for (size_t i = 0, n = bounded(e->alarm_cnt, QVDB_CHN_ALARM_INPUTS, alarms); i < n; i++)
        if (!ints_or_absent(qv_json_array_get(alarms, i), {"alarmEnable", "alarmType", "delayTime"}))
            return false;
    // The channel's own bit is cleared, so copy_mask names other channels alone.
    e->copy_mask = get_copy_flag_by_json(req, "copyChn", "copyCnt") & ~(1ULL << e->chnid);
    return true;
}

void finish_camera_set(int set_code, const void *rec, int size, int notice_code, uint64_t mask)
{
    cgi_core_notify(on_alarm_ipc_callback, set_code, rec, size);
    cgi_core_notify_chn_mask(on_alarm_ipc_callback, notice_code, mask);
    answer_ok();
}

void answer_alarm_list(json_object *obj, json_object *list)
{
    // Adding hands the list to obj. Without obj nobody owns it, so it is released here.
    if (obj && list)
        json_object_object_add(obj, "alarm", list);
    else
        json_object_put(list);
    cgi_answer_json_done(obj, 1);
}

} // namespace alarm_page

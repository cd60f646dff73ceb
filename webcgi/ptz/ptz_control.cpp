// Driving a camera directly: PTZ actions with the camera's speed, preset calls, zoom, PTZ
// commands, the LED status and the PTZ support query.

#include <climits>
#include <cstdio>
#include <cstring>

#include "webcgi/ptz/ptz.h"
#include "webcgi/ptz/ptz_handlers.h"
#include "webcgi/ptz/ptz_records.h"
#include "webcgi/frontend/handler.h"

namespace {

// The camera's "ptzspeed" parameter from a given speed.
void set_camera_speed(int32_t chn, int32_t speed, ptz_param_answer mode)
{
    // Sixteen bytes hold any 32-bit number as text: the longest, -2147483648, takes 11 characters
    // and the NUL.
    char value[16];
    std::snprintf(value, sizeof value, "%d", ptz_camera_speed(speed));
    ptz_set_camera_param(chn, "ptzspeed", value, mode);
}

// Two numbers (channel first) sent without waiting, then "OK" and a move's log record;
// a channel outside 0..63 is refused with no answer.
void send_channel_pair(char *data, const char *chn_key, const char *value_key, int code)
{
    JsonPtr req = cgi_web_json(data);
    int32_t pair[2];
    const ptz_int_key keys[] = {{chn_key, &pair[0]}, {value_key, &pair[1]}};
    // The order of the tests matters: the null request is ruled out before its keys are read, and
    // pair has no value until ptz_get_ints returns 0, so the channel is tested last.
    if (!req || ptz_get_ints(req.get(), keys) != 0 || !ptz_channel_ok(pair[0]))
        return;
    ptz_notify(code, pair);
    ptz_answer_ok();
    ptz_log(PTZ_LOG_PARAM_MOVE, pair[0]);
}

} // namespace

int check_ptz_cmd_info(json_object *req)
{
    // Built anew on each call, not static, because the upper bound comes from ptz_max_cameras():
    // with 16 cameras, channels 0 to 15 pass.
    const cgi_key_rule rules[] = {
        {"channelId", CGI_KEY_INT, 0, ptz_max_cameras() - 1},
        {"action", CGI_KEY_INT, 0, INT32_MAX},
    };
    return cgi_check_keys(req, rules);
}

// Unlike the other moves, this one does not call ptz_answer_ok itself; the answer is left to the
// speed setting at the end, so that call has to stay on the path.
void on_send_ptz_cmd(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ptz_cmd_info);
    if (!req)
        return;
    ptz_action act;
    // Clearing the whole record keeps stray stack bytes out of what is sent, whatever the key
    // table below does not fill.
    std::memset(&act, 0, sizeof act);
    // Kept outside the record: it only decides whether a second action follows and is not sent
    // itself.
    int32_t auto_focus;
    const ptz_int_key keys[] = {
        {"channelId", &act.channel},     {"action", &act.action},         {"panSpeed", &act.panSpeed},
        {"tiltSpeed", &act.tiltSpeed},   {"zoomSpeed", &act.zoomSpeed},   {"focusSpeed", &act.focusSpeed},
        {"fisheyeType", &act.fisheyeType}, {"streamId", &act.streamId}, {"isAutoFocus", &auto_focus},
    };
    if (ptz_get_ints(req.get(), keys) != 0)
        return;
    ptz_notify(REQ_PTZ_ACTION, act);
    // The second action reuses the record with only its action number changed, so it carries the
    // same channel, speeds and stream as the first and must go out after it.
    if (act.action == PTZ_ACTION_AUTO_FOCUS_FROM && auto_focus == 1) {
        act.action = PTZ_ACTION_AUTO_FOCUS_TO;
        ptz_notify(REQ_PTZ_ACTION, act);
    }
    // The move went out whatever the camera says about its speed.
    set_camera_speed(act.channel, act.panSpeed, ptz_param_answer::always_ok);
    ptz_log(PTZ_LOG_PARAM_MOVE, act.channel);
}

void on_set_ipc_speed(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn, speed;
    const ptz_int_key keys[] = {{"chn", &chn}, {"Speed", &speed}};
    if (!req || ptz_get_ints(req.get(), keys) != 0 || !ptz_channel_ok(chn))
        return;
    // Here the speed is the whole request, so its outcome decides the answer, whereas a move
    // reports OK regardless.
    set_camera_speed(chn, speed, ptz_param_answer::ok_or_error);
    ptz_log(PTZ_LOG_PARAM_SETTING, chn);
}

void on_set_ptz_preset_call(char *data) { send_channel_pair(data, "channelId", "action", REQ_PTZ_PRESET_CALL); }

void on_set_ptz_zomm(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t zoom[3];
    // The array is sent as it stands, so its order is part of the request: channel, zoom, zoom
    // speed.
    const ptz_int_key keys[] = {{"camId", &zoom[0]}, {"Zoom", &zoom[1]}, {"ZoomSpeed", &zoom[2]}};
    if (!req || ptz_get_ints(req.get(), keys) != 0 || !ptz_channel_ok(zoom[0]))
        return;
    ptz_notify(REQ_PTZ_ZOOM, zoom);
    ptz_answer_ok();
    ptz_log(PTZ_LOG_PARAM_MOVE, zoom[0]);
}

void on_cgi_set_ptz_control(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t cmd[2];
    if ((cmd[0] = ptz_web_chnid_or_error(req.get())) < 0)
        return;
    const ptz_int_key keys[] = {{"ptzCmd", &cmd[1]}};
    // Unlike the handlers that return silently on bad keys, this one answers with an error.
    if (ptz_get_ints(req.get(), keys) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The numbers are already copied into cmd, so the parsed request can be freed before the call
    // that waits for the core service.
    req.reset();
    cgi_core_call(on_ptz_ipc_callback, REQ_PTZ_CONTROL_SET, cmd, static_cast<int>(sizeof cmd), CGI_ANSWER_JSON);
    // The command may have reached the camera even when its answer did not come back.
    ptz_log(PTZ_LOG_PARAM_SETTING, cmd[0]);
}

void on_cgi_get_led_status(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn = ptz_web_chnid_or_error(req.get());
    if (chn < 0)
        return;
    req.reset();
    cgi_core_query_channel(on_ptz_ipc_callback, REQ_PTZ_LED_STATUS_GET, chn, CGI_ANSWER_JSON);
}

void on_get_ptzsupport_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn;
    const ptz_int_key keys[] = {{"camId", &chn}};
    if (!req || ptz_get_ints(req.get(), keys) != 0)
        return;
    // The answer kind is text, matching on_ip_ptzsupport_cb, which writes a bare number and no
    // JSON.
    cgi_core_query_channel(on_ptz_ipc_callback, REQ_PTZ_SUPPORT_GET, chn, CGI_ANSWER_TEXT);
}

void on_ip_ptzsupport_cb(int count, const void *payload)
{
    int32_t support;
    if (!cgi_first_record(count, payload, &support))
        return;
    // Only -1 is passed on as it is; any other value, 0 or 3 alike, is written as "0".
    cgi_writeback_webserver(CGI_ANSWER_TEXT, support == -1 ? "-1" : "0");
    cgi_callback_done(1);
}

void on_cgi_set_ptz_control_cb(int count, const void *payload)
{
    int32_t res;
    if (!cgi_first_record(count, payload, &res))
        return;
    JsonPtr obj(json_object_new_object());
    // The result goes to the browser unchanged; a non-zero value still ends the callback with 1.
    cgi_put_int(obj.get(), "res", res);
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

void on_cgi_get_led_status_cb(int count, const void *payload)
{
    // The first number is the channel, the second its LED status.
    int32_t led[2];
    if (!cgi_first_record(count, payload, &led))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "chnid", led[0]);
    cgi_put_int(obj.get(), "status", led[1]);
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

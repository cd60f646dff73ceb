#pragma once
// PTZ module: the handlers and decoders its tables name, and the checks of its requests.

#include <json-c/json.h>

#include <cstdint>

// Direct control.
void on_send_ptz_cmd(char *data);
void on_set_ipc_speed(char *data);
void on_set_ptz_preset_call(char *data);
void on_set_ptz_zomm(char *data);
void on_cgi_set_ptz_control(char *data);
void on_cgi_get_led_status(char *data);
void on_get_ptzsupport_info(char *data);

// Presets, tours and patterns.
void on_preset_op(char *data);
void on_set_ptz_tour_set(char *data);
void on_set_fish_ptz_tour_set(char *data);
void on_set_ptz_tour_clear(char *data);
void on_set_ptz_tour_run(char *data);
void on_set_ptz_tour_stop(char *data);
void on_set_ptz_pattern(char *data);
void on_get_ptz_info(char *data);

// Serial port, speeds and basic settings.
void on_get_ptzport_info(char *data);
void on_set_ptzport_info(char *data);
void on_get_ptz_speed(char *data);
void on_set_ptz_speed(char *data);
void on_cgi_get_ptz_basic(char *data);
void on_cgi_set_ptz_basic(char *data);

// Decoders.
void on_ip_ptzsupport_cb(int count, const void *payload);
void on_ptz_reply_info(int count, const void *payload);
void on_cgi_get_ptz_basic_cb(int count, const void *payload);
void on_cgi_set_ptz_basic_cb(int count, const void *payload);
void on_set_ipc_common_cb(int count, const void *payload);
void on_cgi_set_ptz_control_cb(int count, const void *payload);
void on_cgi_get_led_status_cb(int count, const void *payload);

// Checks: 0 when the request passes, -1 otherwise.
int check_ptz_cmd_info(json_object *req);
int check_preset_op_info(json_object *req);
int check_ptzport_info(json_object *req);
// A fisheye preset name that may go into the camera parameter value: 0, else -1.
int check_fisheye_preset_name(const char *name);

// The "max_cameras" parameter, clamped to 0..64.
int ptz_max_cameras(void);
// The camera speed value of a given speed: speed - 1 above 0, else 1.
int32_t ptz_camera_speed(int32_t speed);
// The ptz_action number of a pattern action 0..4; 0 for any other.
int32_t ptz_pattern_action(int32_t action);

// Shared steps of the module's handlers.
struct ptz_int_key {
    const char *key;
    int32_t *out;
};
// Reads each key of a JSON object into its place: an absent key reads 0; a value that is
// not a 32-bit JSON integer, or a request that is not an object, refuses (-1).
int ptz_get_ints(json_object *req, const ptz_int_key *keys, int n);
template <int N>
inline int ptz_get_ints(json_object *req, const ptz_int_key (&keys)[N])
{
    return ptz_get_ints(req, keys, N);
}
bool ptz_channel_ok(int32_t chn);
// The request's channel under "chnid" (a JSON integer 0..63); otherwise the JSON error
// answer and -1.
int32_t ptz_web_chnid_or_error(json_object *req);
// Sends an operation-log record of sub type 206 for a channel 0..63.
void ptz_log(int param_type, int32_t chn);
// Sends a request without waiting and closes the client.
void ptz_notify(int code, const void *payload, int len);
template <class T>
inline void ptz_notify(int code, const T &payload)
{
    ptz_notify(code, &payload, static_cast<int>(sizeof payload));
}
// Answers "OK" as text.
void ptz_answer_ok(void);

// How the answer to a camera parameter set reads its status.
enum class ptz_param_answer : uint8_t {
    always_ok,   // the change went out with other requests; "OK" whatever the status
    ok_or_error, // the change is all the request does: "ERROR" for a non-zero status
};
// Sets one "vsetting.html" parameter of the channel's camera (request 3226) and waits; the
// decoder answers, or "CGI ERROR" (text) when nothing came.
void ptz_set_camera_param(int32_t chn, const char *key, const char *value, ptz_param_answer mode);

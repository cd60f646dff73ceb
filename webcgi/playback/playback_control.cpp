// Playback controls: play time, stop, pause, step, fast and slow play, speed and jump. The
// controls are sent without waiting and answered "OK" at once; the play time and the jump
// wait for the core service.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "webcgi/frontend/handler.h"
#include "webcgi/playback/playback.h"
#include "webcgi/playback/playback_handlers.h"

namespace {

void send_sid_list(int code, const playback_sid_list &list)
{
    cgi_core_notify(on_stream_callback, code, &list, static_cast<int>(sizeof list));
}

void answer_ok(void)
{
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

// The sessions a list control names under key, its "num" bounding them; the count field
// carries the entries taken. -1 for a value that is not an integer.
int sid_list_from_json(json_object *req, const char *key, playback_sid_list *list)
{
    std::memset(list, 0, sizeof *list);
    int32_t num;
    int taken = 0;
    if (cgi_json_opt_int(req, "num", &num) != 0 || playback_ids_from_json(req, key, num, list->sid, &taken) != 0)
        return -1;
    list->count = taken;
    return 0;
}

// A list control whose one request carries the list.
void run_sid_list_control(char *data, const char *key, int code)
{
    JsonPtr req = cgi_web_object(data);
    playback_sid_list list;
    if (!req || sid_list_from_json(req.get(), key, &list) != 0)
        return;
    send_sid_list(code, list);
    answer_ok();
}

// A time answer as the pages show it, or the JSON error form for a time of 0 or less.
json_object *new_time_answer(const char *key, int32_t t)
{
    char text[PLAYBACK_TIME_TEXT];
    if (t <= 0 || playback_time_text(t, text) != 0)
        return nullptr;
    json_object *obj = json_object_new_object();
    cgi_put_str(obj, "status", "OK");
    cgi_put_str(obj, key, text);
    return obj;
}

// A list answer of session times: {"status": "OK", list_key: [{time_key, "sid"}, ...]}.
void answer_session_times(int count, const void *payload, const char *list_key, const char *time_key)
{
    if (count < 1)
        return;
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    for (int i = 0; obj && list && i < count; i++) {
        playback_session_time rec;
        cgi_record_at(payload, i, &rec);
        char text[PLAYBACK_TIME_TEXT];
        playback_time_text(rec.time, text);
        json_object *o = json_object_new_object();
        cgi_put_str(o, time_key, text);
        cgi_put_int(o, "sid", rec.sid);
        if (o)
            json_object_array_add(list, o);
    }
    if (!obj || !list) {
        json_object_put(list);
        return;
    }
    cgi_put_str(obj.get(), "status", "OK");
    json_object_object_add(obj.get(), list_key, list);
    cgi_answer_json_done(obj.get(), 1);
}

} // namespace

void on_get_play_time(char *data)
{
    // The request text is a bare session number; anything else is refused, never read as 0.
    if (!data || !*data)
        return;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(data, &end, 10);
    if (errno != 0 || end == data || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return;
    int32_t sid = static_cast<int32_t>(v);
    cgi_core_call(on_stream_callback, REQ_PLAYBACK_TIME_GET, &sid, static_cast<int>(sizeof sid), CGI_ANSWER_JSON);
}

void on_get_play_time_cb(int count, const void *payload)
{
    int32_t t;
    if (!cgi_first_record(count, payload, &t))
        return;
    JsonPtr obj(new_time_answer("curPlayTime", t));
    if (obj)
        cgi_answer_json(obj.get());
    else
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

void on_stop_playback(char *data)
{
    JsonPtr req = cgi_web_object(data);
    playback_sid_list list;
    int32_t close = 0;
    if (!req || sid_list_from_json(req.get(), "sid", &list) != 0 || cgi_json_opt_int(req.get(), "close", &close) != 0)
        return;
    for (int i = 0; i < list.count; i++)
        if (list.sid[i] >= 0)
            cgi_core_notify(on_stream_callback, REQ_PLAYBACK_STREAM_STOP, &list.sid[i], static_cast<int>(sizeof(int32_t)));
    send_sid_list(REQ_PLAYBACK_STOP, list);
    if (close == 1)
        send_sid_list(REQ_PLAYBACK_CLOSE, list);
    answer_ok();
}

void on_pause_playback(char *data)
{
    run_sid_list_control(data, "sid", REQ_PLAYBACK_PAUSE);
}

void on_step_foward_playback(char *data)
{
    run_sid_list_control(data, "sid", REQ_PLAYBACK_STEP_FORWARD);
}

int check_playback_chind(json_object *req)
{
    // An array of channels passes as the page sends it to slow play; a number must be an
    // integer of 0 or more.
    json_object *v = qv_json_get(req, "chind");
    if (!v)
        return -1;
    if (json_object_is_type(v, json_type_array))
        return 0;
    return cgi_json_int_in(v, 0, INT32_MAX, nullptr);
}

void on_fastforward_playback(char *data)
{
    JsonPtr req = cgi_web_json(data, check_playback_chind);
    playback_sid_list list;
    if (!req || sid_list_from_json(req.get(), "sessionId", &list) != 0)
        return;
    // One speed per session taken; a missing speed is 0.
    json_object *speeds = qv_json_get(req.get(), "speed");
    for (int i = 0; i < list.count; i++) {
        json_object *s = qv_json_array_get(speeds, static_cast<size_t>(i));
        if (s && cgi_json_int_in(s, INT32_MIN, INT32_MAX, &list.speed[i]) != 0)
            return;
    }
    send_sid_list(REQ_PLAYBACK_FAST_FORWARD, list);
    answer_ok();
}

void on_step_playback_batch(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    playback_sid_list list;
    std::memset(&list, 0, sizeof list);
    int taken = 0;
    // Every session of the array, at most 64; the count stays 0.
    if (playback_ids_from_json(req.get(), "sessionId", PLAYBACK_MAX_SESSIONS, list.sid, &taken) != 0)
        return;
    send_sid_list(REQ_PLAYBACK_STEP_BATCH, list);
    answer_ok();
}

namespace {

// Slow play and speed: one speed for the sessions or channels of ids_key.
int speed_req_from_json(json_object *req, const char *ids_key, playback_speed_req *rec)
{
    std::memset(rec, 0, sizeof *rec);
    int32_t num;
    int taken = 0;
    if (cgi_json_opt_int(req, "num", &num) != 0 || cgi_json_opt_int(req, "speed", &rec->speed) != 0 ||
        playback_ids_from_json(req, ids_key, num, rec->ids, &taken) != 0)
        return -1;
    rec->count = taken;
    return 0;
}

void send_speed_req(int code, const playback_speed_req &rec)
{
    cgi_core_notify(on_stream_callback, code, &rec, static_cast<int>(sizeof rec));
    answer_ok();
}

} // namespace

void on_slowforward_playback(char *data)
{
    JsonPtr req = cgi_web_json(data, check_playback_chind);
    playback_speed_req rec;
    if (!req || speed_req_from_json(req.get(), "chind", &rec) != 0)
        return;
    send_speed_req(REQ_PLAYBACK_SLOW_FORWARD, rec);
}

void on_set_speed_playback(char *data)
{
    JsonPtr req = cgi_web_object(data);
    playback_speed_req rec;
    if (!req || speed_req_from_json(req.get(), "sid", &rec) != 0)
        return;
    // Speed 2 of a single session is flagged.
    rec.flag = rec.speed == 2 && rec.count == 1 ? 1 : 0;
    send_speed_req(REQ_PLAYBACK_SPEED_SET, rec);
}

int check_jump_playback(json_object *req)
{
    static const cgi_key_rule rules[] = {
        {"jumpTime", CGI_KEY_PRESENT, 0, 0},
        {"sid", CGI_KEY_PRESENT, 0, 0},
        {"chnid", CGI_KEY_PRESENT, 0, 0},
        {"num", CGI_KEY_INT, INT_MIN, INT_MAX},
    };
    return cgi_check_keys(req, rules);
}

void on_jump_playback(char *data)
{
    JsonPtr req = cgi_web_json(data, check_jump_playback);
    if (!req)
        return;
    playback_jump_req rec;
    std::memset(&rec, 0, sizeof rec);
    int32_t num = qv_json_get_int(req.get(), "num");
    int sids = 0, chns = 0;
    if (playback_ids_from_json(req.get(), "sid", num, rec.sid, &sids) != 0 ||
        playback_ids_from_json(req.get(), "chnid", num, rec.chn, &chns) != 0)
        return;
    // An entry needs both its session and its channel.
    rec.count = sids < chns ? sids : chns;
    for (int i = rec.count; i < PLAYBACK_MAX_SESSIONS; i++)
        rec.sid[i] = rec.chn[i] = 0;
    cgi_web_get_text(req.get(), "jumpTime", rec.jump);
    if (rec.count < 1) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    if (cgi_core_call(on_stream_callback, REQ_PLAYBACK_JUMP, &rec, static_cast<int>(sizeof rec), CGI_ANSWER_NONE) != 1)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
}

namespace {

// {"status": "OK"} when ok, else {"status": "ERROR"}.
void answer_status(bool ok)
{
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "status", ok ? "OK" : "ERROR");
    cgi_answer_json_done(obj.get(), 1);
}

} // namespace

void on_jump_playback_cb(int count, const void *payload)
{
    int32_t result;
    if (cgi_first_record(count, payload, &result))
        answer_status(result == 0);
}

void on_playback_status_cb(int count, const void *payload)
{
    int32_t status;
    if (cgi_first_record(count, payload, &status))
        answer_status(status != -1);
}

void on_jump_time_cb(int count, const void *payload)
{
    int32_t t;
    if (!cgi_first_record(count, payload, &t))
        return;
    char text[PLAYBACK_TIME_TEXT];
    playback_time_text(t, text);
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "status", "OK");
    cgi_put_str(obj.get(), "realJumpTime", text);
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

void on_jump_time_list_cb(int count, const void *payload)
{
    answer_session_times(count, payload, "JumpTime", "realJumpTime");
}

void on_get_play_time_list_cb(int count, const void *payload)
{
    answer_session_times(count, payload, "curPlayTime", "PlayTime");
}

// Playback sessions: playback of one channel in a session the browser names, of the
// channels of eight masks from one moment, the stream information both answer with, and the
// transcoding of a playback stream.

#include <climits>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/playback/playback.h"
#include "webcgi/playback/playback_handlers.h"

namespace {

// The start has been accepted: asks for the stream of g_playback_session, whose decoder
// answers, then records the playback in the operation log (also when no answer came).
void answer_stream_info(int log_chn)
{
    int32_t sid = g_playback_session;
    cgi_core_call(on_stream_callback, REQ_PLAYBACK_STREAM_INFO_GET, &sid, static_cast<int>(sizeof sid),
                  CGI_ANSWER_JSON);
    cgi_send_op_log(on_stream_callback, OP_LOG_SUB_PLAYBACK, OP_LOG_PARAM_PLAYBACK, log_chn);
}

} // namespace

int check_start_playback(json_object *req)
{
    static const cgi_key_rule rules[] = {
        {"channelId", CGI_KEY_INT, 0, 63},
        {"playTime", CGI_KEY_PRESENT, 0, 0},
        {"startTime", CGI_KEY_PRESENT, 0, 0},
        {"endTime", CGI_KEY_PRESENT, 0, 0},
        {"sid", CGI_KEY_INT, INT_MIN, INT_MAX},
    };
    return cgi_check_keys(req, rules);
}

void on_start_playback(char *data)
{
    JsonPtr req = cgi_web_json(data, check_start_playback);
    // A channel the user may not play back is refused as one out of range.
    if (!req || !cgi_user_may_channel(cgi_channel_use::playback, qv_json_get_int(req.get(), "channelId")))
        return;
    playback_start_req rec;
    std::memset(&rec, 0, sizeof rec);
    rec.chn = qv_json_get_int(req.get(), "channelId");
    rec.sid = qv_json_get_int(req.get(), "sid");
    cgi_web_get_text(req.get(), "startTime", rec.start);
    cgi_web_get_text(req.get(), "endTime", rec.end);
    cgi_web_get_text(req.get(), "playTime", rec.play);

    // A refused start (flag 2) or none answered ends here: no stream, no log record.
    if (cgi_core_call(on_stream_callback, REQ_PLAYBACK_START, &rec, static_cast<int>(sizeof rec),
                      CGI_ANSWER_NONE) != 1) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    g_playback_session = rec.sid;
    qv_copy_text(g_real_play_time, rec.play);
    int chn = rec.chn;
    req.reset();
    answer_stream_info(chn);
}

namespace {

// The eight masks ("mask0" to "mask7", integers of any 32-bit value) and the play time, a
// local time text that gives a time of 0 or more, into a cleared record: 0, else -1.
int mask_start_from_json(json_object *req, playback_mask_start_req *rec)
{
    std::memset(rec, 0, sizeof *rec);
    for (int i = 0; i < PLAYBACK_MASK_WORDS; i++) {
        char key[8];
        std::snprintf(key, sizeof key, "mask%d", i);
        if (cgi_json_int_in(qv_json_get(req, key), INT32_MIN, INT32_MAX, &rec->mask[i]) != 0)
            return -1;
    }
    const char *play = qv_json_get_string(req, "playTime");
    if (!qv_json_get(req, "playTime") || playback_time_from_text(play, &rec->play_time) != 0)
        return -1;
    qv_copy_text(rec->play, play);
    return 0;
}

} // namespace

int check_start_playback_mask(json_object *req)
{
    playback_mask_start_req rec;
    return mask_start_from_json(req, &rec);
}

void on_start_playback_mask(char *data)
{
    JsonPtr req = cgi_web_json(data);
    playback_mask_start_req rec;
    if (!req || mask_start_from_json(req.get(), &rec) != 0)
        return;
    // The decoder of answer 8103 leaves the session and the real play time.
    if (cgi_core_call(on_stream_callback, REQ_PLAYBACK_MASK_START, &rec, static_cast<int>(sizeof rec),
                      CGI_ANSWER_NONE) != 1) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    req.reset();
    answer_stream_info(-1);
}

void on_start_playback_result_cb(int count, const void *payload)
{
    int32_t result;
    if (!cgi_first_record(count, payload, &result))
        return;
    cgi_callback_done(result < 0 ? 2 : 1);
}

void on_start_playback_mask_cb(int count, const void *payload)
{
    playback_mask_start_result rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    if (rec.result != 0) {
        cgi_callback_done(2);
        return;
    }
    g_playback_session = rec.sid;
    char text[sizeof rec.real_play + 1];
    std::memcpy(text, rec.real_play, sizeof rec.real_play);
    text[sizeof rec.real_play] = '\0';
    qv_copy_text(g_real_play_time, text);
    cgi_callback_done(1);
}

void on_get_playback_stream_info_cb(int count, const void *payload)
{
    playback_stream_info rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "sessionId", rec.sid);
    cgi_put_text(obj.get(), "sourcePath", rec.source);
    cgi_put_int(obj.get(), "port", rec.port);
    cgi_put_str(obj.get(), "status", "OK");
    cgi_put_text(obj.get(), "realPlayTime", g_real_play_time);
    cgi_put_int(obj.get(), "external_port", rec.external_port);
    cgi_put_int(obj.get(), "external_http_port", rec.external_http_port);
    cgi_put_int(obj.get(), "ddns_port", rec.ddns_port);
    cgi_put_int(obj.get(), "ddns_http_port", rec.ddns_http_port);
    cgi_answer_json_done(obj.get(), 1);
}

namespace {

void answer_transcoding_state(int count, const void *payload, bool with_status)
{
    playback_transcoding_state rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_fields_to_json(kPlaybackTranscodingStateFields, &rec, obj.get());
    if (with_status)
        cgi_put_str(obj.get(), "status", "OK");
    cgi_answer_json_done(obj.get(), 1);
}

} // namespace

void on_set_playback_transcoding_cb(int count, const void *payload)
{
    answer_transcoding_state(count, payload, true);
}

void on_get_playback_transcoding_cb(int count, const void *payload)
{
    answer_transcoding_state(count, payload, false);
}

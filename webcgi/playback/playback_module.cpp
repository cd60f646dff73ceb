// The playback module serves recorded and live video ("/4000" to "/4027", "/3000" to
// "/3004"): record search, playback control, live view, recording downloads, image
// parameters and the channel checks of the viewer. This file is its frame: its table of
// web resources, its answer table and the values its decoders leave for the handlers.

#include "webcgi/playback/playback.h"

#include <climits>

#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/relay.h"
#include "webcgi/playback/playback_handlers.h"
#include "webcgi/playback/playback_live.h"
#include "webcgi/playback/playback_records.h"

int32_t g_playback_session;
char g_real_play_time[32];
int64_t g_day_map_base;

namespace {

constexpr int64_t kI32Min = INT32_MIN;
constexpr int64_t kI32Max = INT32_MAX;

constexpr cgi_field kTranscodingList[] = {
    CGI_FIELD(playback_transcoding_req, ch, "ch", 0, kI32Min, kI32Max),
    CGI_FIELD(playback_transcoding_req, sid, "sid", 0, kI32Min, kI32Max),
    CGI_FIELD(playback_transcoding_req, mode, "trancodingmode", 0, kI32Min, kI32Max),
    CGI_FIELD(playback_transcoding_req, framesize, "framesize", 0, kI32Min, kI32Max),
    CGI_FIELD(playback_transcoding_req, bitrate, "bitrate", 0, kI32Min, kI32Max),
    CGI_FIELD(playback_transcoding_req, framerate, "framerate", 0, kI32Min, kI32Max),
};
constexpr cgi_field kTranscodingQueryList[] = {
    CGI_FIELD(playback_transcoding_query, ch, "ch", 0, kI32Min, kI32Max),
    CGI_FIELD(playback_transcoding_query, sid, "sid", 0, kI32Min, kI32Max),
};
constexpr cgi_field kTranscodingStateList[] = {
    CGI_FIELD(playback_transcoding_state, ch, "ch", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(playback_transcoding_state, sid, "sid", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(playback_transcoding_state, state, "state", CGI_FIELD_OUT, 0, 0),
};
constexpr cgi_field kResumeList[] = {
    CGI_FIELD(playback_resume_req, sid, "sid", 0, kI32Min, kI32Max),
    CGI_FIELD(playback_resume_req, direction, "direction", 0, kI32Min, kI32Max),
};

} // namespace

const cgi_field_map kPlaybackTranscodingFields = cgi_fields(kTranscodingList, sizeof(playback_transcoding_req));
const cgi_field_map kPlaybackTranscodingQueryFields =
    cgi_fields(kTranscodingQueryList, sizeof(playback_transcoding_query));
const cgi_field_map kPlaybackTranscodingStateFields =
    cgi_fields(kTranscodingStateList, sizeof(playback_transcoding_state));
const cgi_field_map kPlaybackResumeFields = cgi_fields(kResumeList, sizeof(playback_resume_req));

namespace {

// A transcoding request: a body that is missing, does not parse or carries a non-integer
// gets the JSON error, as does silence.
#define PLAYBACK_TRANSCODING(PATH, CODE, FIELDS)                                                                    \
    CGI_RELAY(PATH, web_right::playback, on_stream_callback, .code = CODE, .input = relay_input::record,            \
              .fields = &FIELDS, .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON,                            \
              .unparsed = CGI_ANSWER_JSON)

// In the order of the module's full table.
// Search and recording download need the retrieve right, live view its own, the rest
// playback.
const WebResEntry kPlaybackWebRes[] = {
    {"/4000", on_search_record, web_right::retrieve},
    {"/4001", on_start_playback, web_right::playback},
    {"/4002", on_get_play_time, web_right::playback},
    {"/4003", on_stop_playback, web_right::playback},
    {"/4004", on_pause_playback, web_right::playback},
    CGI_RELAY("/4005", web_right::playback, on_stream_callback, .code = REQ_PLAYBACK_RESUME,
              .input = relay_input::record, .wait = relay_wait::nowait, .fields = &kPlaybackResumeFields,
              .sent = "OK"),
    {"/4006", on_step_foward_playback, web_right::playback},
    {"/4007", on_fastforward_playback, web_right::playback},
    {"/4008", on_slowforward_playback, web_right::playback},
    {"/4009", on_jump_playback, web_right::playback},
    {"/4010", on_start_live, web_right::live_view},
    {"/4011", on_stop_live, web_right::live_view},
    {"/3000", on_get_image_param, web_right::live_view},
    {"/3001", on_set_image_param, web_right::live_view},
    {"/3002", on_reset_image_param, web_right::live_view},
    {"/4012", on_stop_all_live, web_right::live_view},
    {"/4013", on_download_record, web_right::retrieve},
    {"/4014", on_log_channel_operation, web_right::live_view},
    {"/4015", on_check_channel_id, web_right::live_view},
    {"/4016", on_check_channel_id2, web_right::live_view},
    {"/4017", on_log_user_channel_operation, web_right::live_view},
    {"/4018", on_get_rtsp_addr, web_right::live_view},
    {"/4019", on_get_download_state, web_right::retrieve},
    {"/4020", on_start_playback_mask, web_right::playback},
    {"/3003", on_step_playback_batch, web_right::playback},
    {"/4022", on_set_speed_playback, web_right::playback},
    {"/4023", on_search_record_page, web_right::retrieve},
    {"/4021", on_get_extern_port, web_right::live_view},
    {"/4024", on_log_live_view, web_right::live_view},
    {"/4027", on_stop_download_record, web_right::retrieve},
    PLAYBACK_TRANSCODING("/4025", REQ_PLAYBACK_TRANSCODING_SET, kPlaybackTranscodingFields),
    PLAYBACK_TRANSCODING("/4026", REQ_PLAYBACK_TRANSCODING_GET, kPlaybackTranscodingQueryFields),
    CGI_RELAY("/3004", web_right::playback, on_stream_callback, .code = REQ_BUSY_STATE_GET,
              .input = relay_input::none, .silence = CGI_ANSWER_JSON),
};

// Every answer the module decodes, including those no request of the program asks for.
// 3109 is answered under 8103 (its row names it); an answer under 8109 has no row and is
// dropped. Answers to the requests sent without waiting have no row either.
const cgi_answer kPlaybackAnswers[] = {
    {6148, sizeof(int32_t), on_playback_status_cb},
    {6153, sizeof(int32_t), on_get_play_time_cb, 3000},
    {6159, sizeof(record_search_item), on_search_record_cb},
    {6161, sizeof(record_search_item), on_search_record_cb},
    {6162, sizeof(int32_t), on_start_playback_result_cb},
    {6171, sizeof(int32_t), on_jump_playback_cb, 3000},
    {ANS_RECORD_DOWNLOAD, DOWNLOAD_CHUNK_SIZE, on_get_download_playtime_cb},
    {6176, sizeof(playback_transcoding_state), on_set_playback_transcoding_cb},
    {6177, sizeof(playback_transcoding_state), on_get_playback_transcoding_cb},
    {ANS_IMAGE_PARAM, sizeof(image_param_info), on_get_image_param_cb},
    {8101, 2888, on_search_day_record_cb},
    {8102, sizeof(int32_t), on_get_play_time_cb},
    {ANS_PLAYBACK_MASK_START, sizeof(playback_mask_start_result), on_start_playback_mask_cb, 0, REQ_PLAYBACK_MASK_START},
    {8104, sizeof(int32_t), on_jump_time_cb},
    {8115, sizeof(playback_session_time), on_jump_time_list_cb},
    {8116, sizeof(playback_session_time), on_get_play_time_list_cb},
    {ANS_LIVE_START, sizeof(live_stream_info), on_start_live_cb},
    {8501, 1448, on_search_day_record_cb},
    {8502, sizeof(playback_stream_info), on_get_playback_stream_info_cb},
    {ANS_RTSP_ADDR, sizeof(rtsp_addr_info), on_get_rtsp_addr_cb},
    {ANS_EXTERN_PORT, sizeof(extern_port_info), on_get_extern_port_cb},
    {9011, sizeof(int32_t), on_get_busy_state_cb},
};
static_assert(cgi_count_of(kPlaybackAnswers) == 22, "playback answer codes");

} // namespace

CGI_MODULE(playback, on_stream_callback, kPlaybackWebRes, kPlaybackAnswers)

void on_get_busy_state_cb(int count, const void *payload)
{
    int32_t busy;
    if (!cgi_first_record(count, payload, &busy))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "status", busy == 0 ? "OK" : "BUSY");
    cgi_answer_json_done(obj.get(), 1);
}

// Camera alarm I/O and audio volume detection: the camera keeps the detection settings, the
// recorder keeps the actions (trigger channels and an action word).

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/event/OnVideo.h"
#include "webcgi/event/OnVideoHandlers.h"
#include "webcgi/event/OnVideoRecords.h"
#include "webcgi/frontend/handler.h"

namespace {

// The recorder-side row both pages store; triChannels keeps at most 64 characters.
void fill_action_row(json_object *o, cameraio_info *row)
{
    std::memset(row, 0, sizeof *row);
    row->camId = qv_json_get_int(o, "camId");
    row->enable = qv_json_get_int(o, "enable");
    row->triActions = qv_json_get_int(o, "triActions");
    qv_copy_text(row->triChannels, 65, qv_json_get_string(o, "triChannels"));
    row->tri_mask = video_mask_from_text(row->triChannels, sizeof row->triChannels);
}

// Query of a camera's settings by channel number; the decoder answers.
void query_camera(char *data, int code)
{
    int32_t chn;
    if (cgi_request_channel(data, &chn) != 0)
        return;
    cgi_request(on_video_ipc_callback, code, &chn, static_cast<int>(sizeof chn), CGI_ANSWER_JSON);
}

} // namespace

int check_cameraio_info(json_object *obj)
{
    static const video_key_rule rules[] = {
        {"camId", VIDEO_KEY_INT, 0, 63},
        {"enable", VIDEO_KEY_INT, 0, 1},
        {"type", VIDEO_KEY_INT, 0, INT32_MAX},
        {"triActions", VIDEO_KEY_PRESENT, 0, 0},
        {"triChannels", VIDEO_KEY_PRESENT, 0, 0},
    };
    return video_check_keys(obj, rules);
}

int check_volumedetect_info(json_object *obj)
{
    static const video_key_rule rules[] = {
        {"camId", VIDEO_KEY_INT, 0, 63},
        {"enable", VIDEO_KEY_INT, 0, 1},
        {"type", VIDEO_KEY_INT, 0, INT32_MAX},
        {"volume", VIDEO_KEY_INT, 0, INT32_MAX},
        {"duration", VIDEO_KEY_INT, 0, INT32_MAX},
        {"onEvent", VIDEO_KEY_INT, 0, INT32_MAX},
        {"offEvent", VIDEO_KEY_INT, 0, INT32_MAX},
        {"ongoingEvent", VIDEO_KEY_INT, 0, INT32_MAX},
        {"triActions", VIDEO_KEY_PRESENT, 0, 0},
        {"triChannels", VIDEO_KEY_PRESENT, 0, 0},
    };
    return video_check_keys(obj, rules);
}

void on_get_cameraio_info(char *data) { query_camera(data, REQ_CAMERA_IO_GET); }

void on_get_volumedetect_info(char *data) { query_camera(data, REQ_CAMERA_VOLUME_DETECT_GET); }

void on_get_cameraio_info_cb(int count, const void *payload)
{
    if (count < 1)
        return;
    ipc_cameraio_info rec;
    std::memcpy(&rec, payload, sizeof rec);
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    json_object *o = obj.get();
    video_json_int(o, "camId", rec.camId);
    video_json_int(o, "enable", rec.enable);
    video_json_int(o, "type", rec.type);
    video_json_int(o, "triActions", rec.triActions);
    video_json_text(o, "triChannels", rec.triChannels);
    cgi_answer_json(o);
    cgi_callback_done(1);
}

void on_get_volumedetect_info_cb(int count, const void *payload)
{
    if (count < 1)
        return;
    ipc_volumedetect_info rec;
    std::memcpy(&rec, payload, sizeof rec);
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    json_object *o = obj.get();
    video_json_int(o, "camId", rec.camId);
    video_json_int(o, "enable", rec.enable);
    video_json_int(o, "type", rec.type);
    video_json_int(o, "volume", rec.volume);
    video_json_int(o, "duration", rec.duration);
    video_json_int(o, "onEvent", rec.onEvent);
    video_json_int(o, "offEvent", rec.offEvent);
    video_json_int(o, "ongoingEvent", rec.ongoingEvent);
    video_json_int(o, "triActions", rec.triActions);
    video_json_text(o, "triChannels", rec.triChannels);
    cgi_answer_json(o);
    cgi_callback_done(1);
}

void on_set_cameraio_info(char *data)
{
    JsonPtr req = cgi_request_json(data);
    if (!req || check_cameraio_info(req.get()) != 0)
        return;
    json_object *o = req.get();

    cameraio_info row;
    fill_action_row(o, &row);
    if (write_cameraio(qvpath::kDatabase, &row) != 0) {
        video_answer_stored(-1);
        return;
    }
    // The detection type lives in the camera only.
    ipc_cameraio_set cam = {row.camId, row.enable, qv_json_get_int(o, "type")};
    cgi_notify(on_video_ipc_callback, REQ_CAMERA_IO_SET, &cam, static_cast<int>(sizeof cam));
    cgi_send_op_log(on_video_ipc_callback, OP_LOG_SUB_SETTINGS, OP_LOG_PARAM_CAMERA_IO, row.camId);
    video_answer_stored(0);
}

void on_set_volumedetect_info(char *data)
{
    JsonPtr req = cgi_request_json(data);
    if (!req || check_volumedetect_info(req.get()) != 0)
        return;
    json_object *o = req.get();

    volumedetect_info row;
    fill_action_row(o, &row);
    if (write_volumedetect(qvpath::kDatabase, &row) != 0) {
        video_answer_stored(-1);
        return;
    }
    // Detection values live in the camera only.
    ipc_volumedetect_set cam = {
        row.camId,
        row.enable,
        qv_json_get_int(o, "type"),
        qv_json_get_int(o, "volume"),
        qv_json_get_int(o, "duration"),
        qv_json_get_int(o, "onEvent"),
        qv_json_get_int(o, "offEvent"),
        qv_json_get_int(o, "ongoingEvent"),
    };
    cgi_notify(on_video_ipc_callback, REQ_CAMERA_VOLUME_DETECT_SET, &cam, static_cast<int>(sizeof cam));
    cgi_send_op_log(on_video_ipc_callback, OP_LOG_SUB_SETTINGS, OP_LOG_PARAM_VOLUME_DETECT, row.camId);
    video_answer_stored(0);
}

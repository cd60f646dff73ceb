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

// Both setting pages: stores the recorder's row, hands the camera its part, logs the change
// and answers. A failed write answers the error and goes no further.
template <class Cam>
void store_camera_event(json_object *o, int (*write)(const char *, const cameraio_info *), int code,
                        const Cam &cam, int param_type)
{
    cameraio_info row;
    fill_action_row(o, &row);
    if (write(qvpath::kDatabase, &row) != 0) {
        cgi_answer_stored(-1);
        return;
    }
    cgi_core_notify(on_video_ipc_callback, code, &cam, static_cast<int>(sizeof cam));
    cgi_send_op_log(on_video_ipc_callback, OP_LOG_SUB_SETTINGS, param_type, row.camId);
    cgi_answer_stored(0);
}

// Query of a camera's settings by channel number; the decoder answers.
void query_camera(char *data, int code)
{
    int32_t chn;
    if (cgi_web_channel_text(data, &chn) != 0)
        return;
    cgi_core_query_channel(on_video_ipc_callback, code, chn, CGI_ANSWER_JSON);
}

// The answer of both camera queries: the members their records share around the detection
// values only the second has.
template <class Rec>
void answer_camera_event(int count, const void *payload, void (*values)(json_object *, const Rec &))
{
    Rec rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    json_object *o = obj.get();
    cgi_put_int(o, "camId", rec.camId);
    cgi_put_int(o, "enable", rec.enable);
    cgi_put_int(o, "type", rec.type);
    if (values && o)
        values(o, rec);
    cgi_put_int(o, "triActions", rec.triActions);
    cgi_put_text(o, "triChannels", rec.triChannels);
    cgi_answer_json_done(o, 1);
}

} // namespace

int check_cameraio_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"camId", CGI_KEY_INT, 0, 63},
        {"enable", CGI_KEY_INT, 0, 1},
        {"type", CGI_KEY_INT, 0, INT32_MAX},
        {"triActions", CGI_KEY_PRESENT, 0, 0},
        {"triChannels", CGI_KEY_PRESENT, 0, 0},
    };
    return cgi_check_keys(obj, rules);
}

int check_volumedetect_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"camId", CGI_KEY_INT, 0, 63},
        {"enable", CGI_KEY_INT, 0, 1},
        {"type", CGI_KEY_INT, 0, INT32_MAX},
        {"volume", CGI_KEY_INT, 0, INT32_MAX},
        {"duration", CGI_KEY_INT, 0, INT32_MAX},
        {"onEvent", CGI_KEY_INT, 0, INT32_MAX},
        {"offEvent", CGI_KEY_INT, 0, INT32_MAX},
        {"ongoingEvent", CGI_KEY_INT, 0, INT32_MAX},
        {"triActions", CGI_KEY_PRESENT, 0, 0},
        {"triChannels", CGI_KEY_PRESENT, 0, 0},
    };
    return cgi_check_keys(obj, rules);
}

void on_get_cameraio_info(char *data) { query_camera(data, REQ_CAMERA_IO_GET); }

void on_get_volumedetect_info(char *data) { query_camera(data, REQ_CAMERA_VOLUME_DETECT_GET); }

void on_get_cameraio_info_cb(int count, const void *payload)
{
    answer_camera_event<ipc_cameraio_info>(count, payload, nullptr);
}

void on_get_volumedetect_info_cb(int count, const void *payload)
{
    using rec_t = ipc_volumedetect_info;
    answer_camera_event<rec_t>(count, payload, [](json_object *o, const rec_t &rec) {
        cgi_put_int(o, "volume", rec.volume);
        cgi_put_int(o, "duration", rec.duration);
        cgi_put_int(o, "onEvent", rec.onEvent);
        cgi_put_int(o, "offEvent", rec.offEvent);
        cgi_put_int(o, "ongoingEvent", rec.ongoingEvent);
    });
}

void on_set_cameraio_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_cameraio_info);
    if (!req)
        return;
    json_object *o = req.get();
    // The detection type lives in the camera only.
    ipc_cameraio_set cam = {
        qv_json_get_int(o, "camId"),
        qv_json_get_int(o, "enable"),
        qv_json_get_int(o, "type"),
    };
    store_camera_event(o, write_cameraio, REQ_CAMERA_IO_SET, cam, OP_LOG_PARAM_CAMERA_IO);
}

void on_set_volumedetect_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_volumedetect_info);
    if (!req)
        return;
    json_object *o = req.get();
    // Detection values live in the camera only.
    ipc_volumedetect_set cam = {
        qv_json_get_int(o, "camId"),
        qv_json_get_int(o, "enable"),
        qv_json_get_int(o, "type"),
        qv_json_get_int(o, "volume"),
        qv_json_get_int(o, "duration"),
        qv_json_get_int(o, "onEvent"),
        qv_json_get_int(o, "offEvent"),
        qv_json_get_int(o, "ongoingEvent"),
    };
    store_camera_event(o, write_volumedetect, REQ_CAMERA_VOLUME_DETECT_SET, cam, OP_LOG_PARAM_VOLUME_DETECT);
}

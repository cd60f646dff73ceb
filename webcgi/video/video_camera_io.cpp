// Camera alarm I/O and audio volume detection: the camera keeps the detection settings, the
// recorder keeps the actions (trigger channels and an action word).

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_handlers.h"
#include "webcgi/video/video_records.h"
#include "webcgi/frontend/handler.h"

namespace {

// Both setting pages: checks the request against the page's map (a refused request gets
// nothing), stores the recorder's row (triChannels keeps at most 64 characters), hands the
// camera its part, logs the change and answers. A failed write answers the error and goes
// no further.
template <class Rec, class Cam>
void store_camera_event(char *data, const cgi_field_map &fields, int (*write)(const char *, const cameraio_info *),
                        int code, Cam (*camera_part)(const Rec &), int param_type)
{
    JsonPtr req = cgi_web_json(data);
    Rec rec;
    std::memset(&rec, 0, sizeof rec);
    if (cgi_fields_from_json(fields, req.get(), &rec) != 0)
        return;
    cameraio_info row;
    std::memset(&row, 0, sizeof row);
    row.camId = rec.camId;
    row.enable = rec.enable;
    row.triActions = rec.triActions;
    qv_copy_text(row.triChannels, 65, rec.triChannels);
    row.tri_mask = video_mask_from_text(row.triChannels, sizeof row.triChannels);
    if (write(qvpath::kDatabase, &row) != 0) {
        cgi_answer_stored(-1);
        return;
    }
    Cam cam = camera_part(rec);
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

// The detection type lives in the camera only.
ipc_cameraio_set cameraio_part(const ipc_cameraio_info &r) { return {r.camId, r.enable, r.type}; }

// Detection values live in the camera only.
ipc_volumedetect_set volumedetect_part(const ipc_volumedetect_info &r)
{
    return {r.camId, r.enable, r.type, r.volume, r.duration, r.onEvent, r.offEvent, r.ongoingEvent};
}

} // namespace

int check_cameraio_info(json_object *obj) { return cgi_fields_check(kCameraIoFields, obj); }

int check_volumedetect_info(json_object *obj) { return cgi_fields_check(kVolumeDetectFields, obj); }

void on_get_cameraio_info(char *data) { query_camera(data, REQ_CAMERA_IO_GET); }

void on_get_volumedetect_info(char *data) { query_camera(data, REQ_CAMERA_VOLUME_DETECT_GET); }

void on_get_cameraio_info_cb(int count, const void *payload)
{
    cgi_answer_first_record<ipc_cameraio_info>(count, payload, kCameraIoFields);
}

void on_get_volumedetect_info_cb(int count, const void *payload)
{
    cgi_answer_first_record<ipc_volumedetect_info>(count, payload, kVolumeDetectFields);
}

void on_set_cameraio_info(char *data)
{
    store_camera_event(data, kCameraIoFields, write_cameraio, REQ_CAMERA_IO_SET, cameraio_part,
                       OP_LOG_PARAM_CAMERA_IO);
}

void on_set_volumedetect_info(char *data)
{
    store_camera_event(data, kVolumeDetectFields, write_volumedetect, REQ_CAMERA_VOLUME_DETECT_SET,
                       volumedetect_part, OP_LOG_PARAM_VOLUME_DETECT);
}

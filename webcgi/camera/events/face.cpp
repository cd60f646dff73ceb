// Face detection: a channel's settings, relayed to its camera through the core service,
// and the face event's actions.

#include <cstring>

#include "platform/qvdb/qvdb_camevents.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/camera/events/camera_events.h"
#include "webcgi/event_actions/action_model.h"

namespace {

#define R face_config
// The member name doubles as the JSON key through #m, so renaming a member of face_config also
// changes the key the pages must send.
#define FACE_INT(m) CGI_FIELD(R, m, #m, 0, INT32_MIN, INT32_MAX)
// chnId is left out because the handler sets it from the checked channel. The arrays
// captureQuality, snapshot and shield are left out too; fill_face_config reads them element by
// element.
const cgi_field kFaceFields[] = {
    FACE_INT(enable),
    FACE_INT(width),
    FACE_INT(height),
    FACE_INT(minPixel),
    FACE_INT(captureMode),
    FACE_INT(snapshotType),
    FACE_INT(snapshotInterval),
    FACE_INT(snapshotBackground),
    FACE_INT(poseYaw),
    FACE_INT(poseRoll),
    FACE_INT(posePitch),
    FACE_INT(blurLimit),
    CGI_TEXT(R, detection_polygonX, "detection_polygonX", 0),
    CGI_TEXT(R, detection_polygonY, "detection_polygonY", 0),
    FACE_INT(uploadEnable),
    FACE_INT(uploadFileType),
    FACE_INT(nasEnable),
    FACE_INT(nasFileType),
    FACE_INT(emailEnable),
    FACE_INT(emailFileType),
    FACE_INT(httpEnable),
    FACE_INT(httpNotifyInterval),
    CGI_TEXT(R, httpUrl, "httpUrl", 0),
    CGI_TEXT(R, httpUser, "httpUser", 0),
    CGI_TEXT(R, httpPassword, "httpPassword", 0),
    FACE_INT(recordSeconds),
    FACE_INT(prerecordSeconds),
    FACE_INT(postEnable),
    FACE_INT(postType),
    FACE_INT(attributeEnable),
    FACE_INT(attributeType),
    FACE_INT(mosaicEnable),
    FACE_INT(mosaicModeStatus),
    FACE_INT(mutuallyExclusive),
};
#undef FACE_INT
#undef R
const cgi_field_map kFaceMap = cgi_fields(kFaceFields, sizeof(face_config));

#define R face_shield_area
// Offsets count from the start of one face_shield_area, so this map is applied to &cfg->shield[i],
// not to the whole record.
const cgi_field kShieldFields[] = {
    CGI_FIELD(R, enable, "enable", 0, INT32_MIN, INT32_MAX),
    CGI_TEXT(R, polygonX, "polygonX", 0),
    CGI_TEXT(R, polygonY, "polygonY", 0),
};
#undef R
const cgi_field_map kShieldMap = cgi_fields(kShieldFields, sizeof(face_shield_area));

// One capture mode: its quality and snapshot, which the record keeps in two triples.
struct capture_mode {
    int32_t captureQuality;
    int32_t snapshot;
};
#define R capture_mode
const cgi_field kCaptureFields[] = {
    CGI_FIELD(R, captureQuality, "captureQuality", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, snapshot, "snapshot", 0, INT32_MIN, INT32_MAX),
};
#undef R
const cgi_field_map kCaptureMap = cgi_fields(kCaptureFields, sizeof(capture_mode));

// Element i of the array under key when it is an object, or null: a missing or non-array
// array is empty, and a missing element gives zeros and empty texts.
json_object *element(json_object *req, const char *key, size_t i)
{
    // The index is compared with the array's length before the element is fetched. The object
    // returned still belongs to req, so callers must not release it and may use it only while req
    // lives.
    json_object *arr = qv_json_get(req, key);
    json_object *el = arr && json_object_is_type(arr, json_type_array) && i < json_object_array_length(arr)
                          ? json_object_array_get_idx(arr, i)
                          : nullptr;
    return el && json_object_is_type(el, json_type_object) ? el : nullptr;
}

// The settings of the request into the cleared record; -1 when a value has the wrong type.
int fill_face_config(json_object *req, face_config *cfg)
{
    if (cgi_fields_from_json(kFaceMap, req, cfg) != 0)
        return -1;
    for (size_t i = 0; i < 4; i++) {
        // A missing area is skipped and keeps the zeros it had, which is why the caller must clear
        // the record first. Elements beyond the fourth are not read.
        json_object *el = element(req, "shield", i);
        if (el && cgi_fields_from_json(kShieldMap, el, &cfg->shield[i]) != 0)
            return -1;
    }
    for (size_t i = 0; i < 3; i++) {
        // Made anew on each pass, so a missing element stores 0 in both triples rather than
        // repeating the mode before it.
        capture_mode m{0, 0};
        json_object *el = element(req, "captureModeArray", i);
        if (el && cgi_fields_from_json(kCaptureMap, el, &m) != 0)
            return -1;
        // Splits one element over two arrays: captureModeArray[1] with captureQuality 3 and
        // snapshot 1 sets captureQuality[1] to 3 and snapshot[1] to 1.
        cfg->captureQuality[i] = m.captureQuality;
        cfg->snapshot[i] = m.snapshot;
    }
    return 0;
}

} // namespace

void on_cgi_set_face_config(char *data)
{
    JsonPtr req = cgi_web_json(data);
    // No request gives -1 as well, so the single test below covers both cases, and its short
    // circuit keeps fill_face_config from running without a request.
    int32_t chn = req ? cgi_web_channel(req.get(), "chnId") : -1;
    face_config cfg;
    // The whole record is sent as bytes, so the reserved parts, which nothing here fills, go out
    // as zeros.
    std::memset(&cfg, 0, sizeof cfg);
    if (chn < 0 || fill_face_config(req.get(), &cfg) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cfg.chnId = chn;
    json_object *action = qv_json_get(req.get(), "action");
    // The action is optional: without an object here nothing is stored and the settings are still
    // sent. All settings were decoded before this point, so a value of the wrong type there leaves
    // the stored action as it was.
    if (action && json_object_is_type(action, json_type_object)) {
        // A failed save ends the request before either message to the core, so the camera's
        // settings are not changed alone.
        if (camevent_save_action(kFaceActions, action, chn, read_face_event, write_face_event) != 0) {
            cgi_error_to_webserver(CGI_ANSWER_JSON);
            return;
        }
        // Sent only after the row is stored, so the notice cannot arrive ahead of the data it
        // announces. The answer to the page is left to the call below.
        cgi_core_notify(on_camera_ipc_callback, REQ_FACE_EVENT_CHANGED, &chn, static_cast<int>(sizeof chn));
    }
    cgi_core_call(on_camera_ipc_callback, REQ_FACE_CONFIG_SET, &cfg, static_cast<int>(sizeof cfg), CGI_ANSWER_JSON);
}

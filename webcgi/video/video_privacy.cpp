// Privacy masks (the recorder's rows and the cameras' own masks), the camera model type and
// the fisheye mode query.

#include <cstring>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_handlers.h"
#include "webcgi/video/video_records.h"
#include "webcgi/frontend/handler.h"

namespace {

// The members a recorder area and a camera area answer alike; width and height are the
// frame the coordinates refer to.
template <class Area>
json_object *new_area_object(const Area &a, int32_t width, int32_t height)
{
    json_object *o = json_object_new_object();
    if (!o)
        return nullptr;
    cgi_put_int(o, "area_id", a.area_id);
    cgi_put_int(o, "enable", a.enable);
    cgi_put_int(o, "start_x", a.start_x);
    cgi_put_int(o, "start_y", a.start_y);
    cgi_put_int(o, "area_width", a.area_width);
    cgi_put_int(o, "area_height", a.area_height);
    cgi_put_int(o, "width", width);
    cgi_put_int(o, "height", height);
    cgi_put_int(o, "fill_color", a.fill_color);
    return o;
}

// A channel's answer object and its area list, both or neither (-1: out of memory).
int new_mask_object(json_object **obj, json_object **areas)
{
    *obj = json_object_new_object();
    *areas = json_object_new_array();
    if (*obj && *areas)
        return 0;
    json_object_put(*obj);
    json_object_put(*areas);
    return -1;
}

void add_ipc_mask_area(json_object *arr, const ipc_mask_area &a)
{
    json_object *o = new_area_object(a, WEB_FRAME_WIDTH, WEB_FRAME_HEIGHT);
    if (!o)
        return;
    cgi_put_int(o, "left", a.start_x);
    cgi_put_int(o, "top", a.start_y);
    cgi_put_int(o, "right", a.area_width);
    cgi_put_int(o, "bottom", a.area_height);
    cgi_put_int(o, "ratio", a.ratio);
    cgi_put_text(o, "name", a.name);
    json_object_array_add(arr, o);
}

} // namespace

void on_get_privacy_masks(char *)
{
    std::vector<privacy_mask> rows(QV_MAX_CHANNELS);
    int count = 0;
    if (read_privacy_masks(qvpath::kDatabase, rows.data(), &count, QV_MAX_CHANNELS) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    if (count > QV_MAX_CHANNELS)
        count = QV_MAX_CHANNELS;

    JsonPtr arr(json_object_new_array());
    if (!arr)
        return;
    for (int r = 0; r < count; r++) {
        const privacy_mask &row = rows[r];
        json_object *obj;
        json_object *areas;
        if (new_mask_object(&obj, &areas) != 0)
            return;
        cgi_put_int(obj, "id", row.id);
        for (const privacy_area &a : row.area) {
            if (json_object *ao = new_area_object(a, a.width, a.height))
                json_object_array_add(areas, ao);
        }
        json_object_object_add(obj, "area", areas);
        json_object_array_add(arr.get(), obj);
    }
    cgi_answer_json(arr.get());
}

int check_privacy_mask_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"cnt", CGI_KEY_PRESENT, 0, 0},
        {"area", CGI_KEY_PRESENT, 0, 0},
        {"chnid", CGI_KEY_PRESENT, 0, 0},
    };
    return cgi_check_keys(obj, rules);
}

void on_set_privacy_mask(char *data)
{
    JsonPtr req = cgi_web_json(data, check_privacy_mask_info);
    if (!req)
        return;
    json_object *o = req.get();

    // Every number must be a JSON integer: a request with another value sends nothing.
    ipc_privacy_mask_set rec;
    std::memset(&rec, 0, sizeof rec);
    ipc_privacy_mask_info &m = rec.info;
    if (cgi_fields_from_json(kPrivacyMaskSetFields, o, &m) != 0)
        return;
    if (json_object *del = qv_json_get(o, "delMask")) {
        int32_t bits;
        if (cgi_json_int_in(del, INT32_MIN, INT32_MAX, &bits) != 0)
            return;
        // A 32-bit word from the page; -1 clears every mask.
        m.del_mask = static_cast<uint64_t>(static_cast<int64_t>(bits));
    }
    int32_t cnt;
    if (cgi_json_int_in(qv_json_get(o, "cnt"), INT32_MIN, INT32_MAX, &cnt) != 0)
        return;

    // Masks and mosaics share the camera's slots.
    int64_t n = static_cast<int64_t>(m.num) + m.mosaicNum;
    if (n > IPC_MASK_AREA_COUNT)
        n = IPC_MASK_AREA_COUNT;
    json_object *areas = qv_json_get(o, "area");
    for (int64_t i = 0; i < n; i++) {
        json_object *a = qv_json_array_get(areas, static_cast<size_t>(i));
        if (a && cgi_fields_from_json(kMaskAreaFields, a, &m.area[i]) != 0)
            return;
    }

    std::memset(rec.chn, '0', QV_MAX_CHANNELS);
    json_object *chns = qv_json_get(o, "chnid");
    size_t len = qv_json_array_len(chns);
    for (size_t i = 0; cnt > 0 && i < static_cast<size_t>(cnt) && i < len; i++) {
        // Only a JSON integer names a channel; anything else is passed over like one out of range.
        int32_t chn;
        if (cgi_json_int_in(qv_json_array_get(chns, i), 0, QV_MAX_CHANNELS - 1, &chn) == 0)
            rec.chn[chn] = '1';
    }

    cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_PRIVACY_MASK_SET, &rec, static_cast<int>(sizeof rec));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_ipc_privacy_mask_cb(int count, const void *payload)
{
    if (count < 1)
        return;
    JsonPtr arr(json_object_new_array());
    if (!arr)
        return;
    for (int r = 0; r < count; r++) {
        ipc_privacy_mask_info rec;
        cgi_record_at(payload, r, &rec);
        json_object *o;
        json_object *areas;
        if (new_mask_object(&o, &areas) != 0)
            return;
        cgi_put_int(o, "id", rec.id);
        cgi_put_int(o, "num", rec.num);
        cgi_put_int(o, "maxPtzZoomRatio", rec.maxPtzZoomRatio);
        cgi_put_int(o, "areaEnable", rec.areaEnable);
        cgi_put_int(o, "enable", rec.enable);
        cgi_put_text(o, "sdkversion", rec.sdkversion);
        cgi_put_int(o, "cgiSdkFlag", rec.cgiSdkFlag);
        cgi_put_text(o, "colorList", rec.colorList);
        cgi_put_int(o, "mosaicSupport", rec.mosaicSupport);
        cgi_put_int(o, "mosaicNum", rec.mosaicNum);
        cgi_put_int(o, "colorSupport", rec.colorSupport);
        cgi_put_int(o, "maxMaskSum", rec.maxMaskSum);
        // The record holds no more than its slots, whatever the camera claims.
        int shown = rec.maxMaskSum < IPC_MASK_AREA_COUNT ? rec.maxMaskSum : IPC_MASK_AREA_COUNT;
        for (int i = 0; i < shown; i++)
            add_ipc_mask_area(areas, rec.area[i]);
        json_object_object_add(o, "area", areas);
        json_object_array_add(arr.get(), o);
    }
    cgi_answer_json_done(arr.get(), 1);
}

void on_get_ipc_model_type_cb(int count, const void *payload)
{
    int32_t type;
    if (!cgi_first_record(count, payload, &type))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "result", type);
    cgi_answer_json_done(obj.get(), 1);
}

void on_delete_privacy_mask(char *data)
{
    // Both keys are required JSON integers: a request that names no area must not fall on
    // channel 0, area 0. Area ids run to 24: one beyond the recorder's own 24 areas.
    JsonPtr req = cgi_web_json(data);
    privacy_mask_del del;
    if (cgi_json_int_in(qv_json_get(req.get(), "chan_id"), 0, QV_MAX_CHANNELS - 1, &del.chn) != 0 ||
        cgi_json_int_in(qv_json_get(req.get(), "area_id"), 0, 24, &del.area_id) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_PRIVACY_MASK_DEL, &del, static_cast<int>(sizeof del));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_cgi_get_fisheye_mode_cb(int count, const void *payload)
{
    fisheye_mode rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "chnid", rec.chnid);
    cgi_put_int(obj.get(), "result", rec.result);
    cgi_put_int(obj.get(), "fishmount", rec.fishmount);
    cgi_put_int(obj.get(), "fishdisplay", rec.fishdisplay);
    cgi_put_int(obj.get(), "fishcorrect", rec.fishcorrect);
    cgi_answer_json_done(obj.get(), 1);
}

// Adding, changing and deleting a camera channel.

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_video.h"
#include "platform/qvfs/qvfs.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"

namespace {

enum class camera_form : uint8_t { add, edit };

// The request keys add and edit take into the stored row. Keys the request leaves out keep
// the values of the stored row.
void fill_camera_row(json_object *req, camera_param *cam, camera_form form)
{
    if (form == camera_form::add) {
        // A new camera starts without the last one's credentials.
        std::memset(cam->userName, 0, sizeof cam->userName);
        std::memset(cam->password, 0, sizeof cam->password);
    }
    cgi_fields_from_json(kCameraRequestFields, req, cam);
    if (form == camera_form::add || qv_json_get_int(req, "type") == 0)
        cgi_fields_from_json(kCameraLoginFields, req, cam);
    // The stream sources are the camera's own unless it is a plain RTSP source.
    if (cam->protocol == 1)
        cgi_fields_from_json(kCameraRtspFields, req, cam);
    if (form == camera_form::add) {
        cgi_fields_from_json(kCameraPoeFields, req, cam);
        if (std::strcmp(cam->mac_addr, "(null)") == 0)
            qv_copy_text(cam->mac_addr, "");
    }
}

void send_camera_op_log(const camera_param *row, int sub_type, int param_type)
{
    op_log_info rec;
    if (cgi_op_log_prepare(&rec, sub_type, param_type, row->id) != 0)
        return;
    camera_op_detail detail;
    camera_fill_op_detail(&detail, row, param_type);
    qvfs_log_pack_detail(&rec, CAMERA_LOG_DETAIL_TYPE, &detail, static_cast<int>(sizeof detail));
    cgi_op_log_send(on_camera_ipc_callback, &rec);
}

void notify_channel(int code, int32_t chn)
{
    cgi_core_notify(on_camera_ipc_callback, code, &chn, static_cast<int>(sizeof chn));
}

void notify_poe(int32_t chn, int32_t other_poe)
{
    camera_poe_notice n{chn, other_poe};
    cgi_core_notify(on_camera_ipc_callback, REQ_CAMERA_POE_CHANGED, &n, static_cast<int>(sizeof n));
}

// The rows one change of a channel writes, stored in one transaction.
struct camera_change {
    int chn;
    camera_param *cam;
    osd_info osd;
    bool clear_areas;
};

int write_camera_change(void *ctx)
{
    auto *c = static_cast<camera_change *>(ctx);
    if (c->clear_areas && clear_privacy_mask_areas(qvpath::kDatabase, c->chn) != 0)
        return -1;
    if (write_osd(qvpath::kDatabase, &c->osd) != 0)
        return -1;
    return write_camera(qvpath::kDatabase, c->cam);
}

int store_camera_change(camera_change *c) { return qvdb_transaction(qvpath::kDatabase, write_camera_change, c); }

// Common road of "/2004" and "/2003": stores the channel name and the camera row together.
// Returns the parsed request and fills *cam, or null when the request is refused (nothing
// written, nothing answered) or a read or write failed (error answered, no row changed).
JsonPtr store_camera(char *data, camera_form form, camera_param *cam)
{
    JsonPtr req = cgi_web_json(data, check_digital_channel);
    if (!req)
        return nullptr;
    camera_change change{};
    change.chn = qv_json_get_int(req.get(), "id");
    change.cam = cam;
    std::memset(cam, 0, sizeof *cam);
    // Unread rows would be stored back as zeros with only the request's fields.
    if (read_camera(qvpath::kDatabase, cam, change.chn) != 0 ||
        read_osd(qvpath::kDatabase, &change.osd, change.chn) != 0) {
        cgi_answer_stored(-1);
        return nullptr;
    }
    change.osd.id = change.chn;
    cgi_web_get_text(req.get(), "name", change.osd.name);
    fill_camera_row(req.get(), cam, form);
    cam->id = change.chn;
    if (store_camera_change(&change) != 0) {
        cgi_answer_stored(-1);
        return nullptr;
    }
    return req;
}

} // namespace

int check_digital_channel(json_object *req)
{
    static const cgi_key_rule rules[] = {
        {"id", CGI_KEY_INT, 0, QV_CAMERA_CHANNELS - 1},
        {"name", CGI_KEY_PRESENT, 0, 0},
        {"enable", CGI_KEY_INT, 0, 1},
        {"camProtocol", CGI_KEY_INT, 0, 7},
        {"transmitProtocol", CGI_KEY_INT, 0, 3},
    };
    // Protocol 7 reaches its camera without an address.
    static const cgi_key_rule address[] = {
        {"ipAddr", CGI_KEY_TEXT, 0, 0},
        {"managePort", CGI_KEY_INT, 0, INT32_MAX},
    };
    if (cgi_check_keys(req, rules) != 0)
        return -1;
    if (qv_json_get_int(req, "camProtocol") != 7 && cgi_check_keys(req, address) != 0)
        return -1;
    // Every key that must hold a number holds one, whichever part of the row takes it, so a
    // refused request writes nothing.
    json_object *type = qv_json_get(req, "type");
    if (type && !json_object_is_type(type, json_type_null) && cgi_json_int_in(type, INT32_MIN, INT32_MAX, nullptr) != 0)
        return -1;
    int32_t other_poe;
    if (cgi_json_opt_int(req, "otherPoe", &other_poe) != 0)
        return -1;
    for (const cgi_field_map *m : {&kCameraRequestFields, &kCameraLoginFields, &kCameraRtspFields, &kCameraPoeFields})
        if (cgi_fields_check(*m, req) != 0)
            return -1;
    return 0;
}

void camera_fill_op_detail(camera_op_detail *d, const camera_param *row, int param_type)
{
    std::memset(d, 0, sizeof *d);
    d->op = param_type;
    qv_copy_text(d->ip, row->ipAddr);
    d->port = row->managePort;
    d->channel = row->id + 1;
    qv_copy_text(d->protocol, row->protocol == 0 ? "ONVIF" : row->protocol == 1 ? "RTSP" : "QVSF");
    qv_copy_text(d->transport, row->transmitProtocol == 0   ? "UDP"
                               : row->transmitProtocol == 3 ? "RTSP Over HTTPS"
                                                            : "TCP");
    d->sync = static_cast<uint8_t>(row->syncTime & 0xff);
}

void camera_changed_tail(const camera_param *row)
{
    notify_channel(REQ_CAMERA_CHANGED, row->id);
    send_camera_op_log(row, CAMERA_LOG_SUB_CHANGE, CAMERA_LOG_PARAM_CHANGE);
}

// "/2004"
void on_add_ipc(char *data)
{
    camera_param cam;
    JsonPtr req = store_camera(data, camera_form::add, &cam);
    if (!req)
        return;
    notify_channel(REQ_CAMERA_ADD, cam.id);
    notify_poe(cam.id, qv_json_get_int(req.get(), "otherPoe") == 1 ? 1 : 0);
    send_camera_op_log(&cam, CAMERA_LOG_SUB_ADD, CAMERA_LOG_PARAM_ADD);
    cgi_answer_stored(0);
}

// "/2003"
void on_edit_ipc(char *data)
{
    camera_param cam;
    JsonPtr req = store_camera(data, camera_form::edit, &cam);
    if (!req)
        return;
    camera_changed_tail(&cam);
    cgi_answer_stored(0);
}

// "/2005": empties a channel in one transaction (its privacy areas, its name, its camera
// row); only its record stream type survives. A failed read or write changes no row.
void on_delete_ipc(char *data)
{
    int chn = cgi_web_channel(cgi_web_json(data).get(), "chnid");
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    camera_param cam;
    camera_change change{};
    change.chn = chn;
    change.cam = &cam;
    change.clear_areas = true;
    std::memset(&cam, 0, sizeof cam);
    if (read_camera(qvpath::kDatabase, &cam, chn) != 0 || read_osd(qvpath::kDatabase, &change.osd, chn) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    int32_t record_stream = cam.record_stream;
    std::memset(&cam, 0, sizeof cam);
    cam.id = chn;
    cam.delete_mark = 1;
    cam.enable = 0;
    cam.record_stream = record_stream;
    change.osd.id = chn;
    char name[16];
    qv_format(name, sizeof name, "CAM%d", chn + 1);
    qv_copy_text(change.osd.name, name);
    if (store_camera_change(&change) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }

    notify_channel(REQ_CAMERA_DEL, chn);
    notify_poe(chn, 0);
    cgi_send_op_log(on_camera_ipc_callback, CAMERA_LOG_SUB_DELETE, CAMERA_LOG_PARAM_DELETE, chn);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

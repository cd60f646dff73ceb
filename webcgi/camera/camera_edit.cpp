// Adding, changing and deleting a camera channel.

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_video.h"
#include "platform/qvfs/qvfs.h"
#include "webcgi/camera/camera.h"

namespace {

enum camera_form { FORM_ADD, FORM_EDIT };

// The request keys add and edit share. Fields the request does not name keep the values
// of the stored row.
void fill_camera_row(json_object *req, camera_param *cam, camera_form form)
{
    cam->minorid = qv_json_get_int(req, "minorid");
    cam->enable = qv_json_get_int(req, "enable");
    cgi_web_get_text(req, "ipAddr", cam->ipAddr);
    cam->managePort = qv_json_get_int(req, "managePort");
    cam->protocol = qv_json_get_int(req, "camProtocol");
    if (form == FORM_ADD) {
        cgi_web_get_text(req, "userName", cam->userName);
        cgi_web_get_text(req, "password", cam->password);
    } else if (qv_json_get_int(req, "type") == 0) {
        cgi_web_get_text(req, "userName", cam->userName);
        // The pages never see the stored password, so an absent or empty one means "keep".
        const char *pw = qv_json_get_string(req, "password");
        if (pw[0] != '\0')
            qv_copy_text(cam->password, pw);
    }
    cam->transmitProtocol = qv_json_get_int(req, "transmitProtocol");
    cam->subRtspEnable = qv_json_get_int(req, "enableSubStream");
    cam->syncTime = qv_json_get_int(req, "syncTime");

    // The stream sources are the camera's own unless it is a plain RTSP source.
    if (cam->protocol == 1) {
        cam->mainRtspPort = qv_json_get_int(req, "mainRtspPort");
        cgi_web_get_text(req, "mainSourcePath", cam->mainSourcePath);
        cam->subRtspPort = qv_json_get_int(req, "subRtspPort");
        cgi_web_get_text(req, "subSourcePath", cam->subSourcePath);
        cgi_web_get_text(req, "mainrtspurl", cam->mainRtspUrl);
        cgi_web_get_text(req, "subrtspurl", cam->subRtspUrl);
    }

    if (form == FORM_ADD) {
        const char *mac = qv_json_get_string(req, "mac_addr");
        qv_copy_text(cam->mac_addr, std::strcmp(mac, "(null)") == 0 ? "" : mac);
        cam->poechannel = qv_json_get_int(req, "poechannel");
        cam->physicalport = qv_json_get_int(req, "physicalport");
    }
    cgi_web_get_text(req, "ddns", cam->ddns);
    cam->httpsPort = qv_json_get_int(req, "httpsPort");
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

// Common road of "/2004" and "/2003": stores the channel name and the camera row. Returns
// the parsed request and fills *cam, or null when the request is refused (nothing written,
// nothing answered) or a read or write failed (error answered).
JsonPtr store_camera(char *data, camera_form form, camera_param *cam)
{
    JsonPtr req = cgi_web_json(data, check_digital_channel);
    if (!req)
        return nullptr;
    int chn = qv_json_get_int(req.get(), "id");

    osd_info osd;
    std::memset(cam, 0, sizeof *cam);
    std::memset(&osd, 0, sizeof osd);
    // Unread rows would be stored back as zeros with only the request's fields.
    if (read_camera(qvpath::kDatabase, cam, chn) != 0 || read_osd(qvpath::kDatabase, &osd, chn) != 0) {
        cgi_answer_stored(-1);
        return nullptr;
    }
    osd.id = chn;
    cgi_web_get_text(req.get(), "name", osd.name);
    if (write_osd(qvpath::kDatabase, &osd) != 0) {
        cgi_answer_stored(-1);
        return nullptr;
    }

    fill_camera_row(req.get(), cam, form);
    cam->id = chn;
    if (write_camera(qvpath::kDatabase, cam) != 0) {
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
    JsonPtr req = store_camera(data, FORM_ADD, &cam);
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
    JsonPtr req = store_camera(data, FORM_EDIT, &cam);
    if (!req)
        return;
    camera_changed_tail(&cam);
    cgi_answer_stored(0);
}

// "/2005": empties a channel; only its record stream type survives.
void on_delete_ipc(char *data)
{
    int chn = cgi_web_channel(cgi_web_json(data).get(), "chnid");
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    clear_privacy_mask_areas(qvpath::kDatabase, chn);

    camera_param cam;
    std::memset(&cam, 0, sizeof cam);
    read_camera(qvpath::kDatabase, &cam, chn);
    int32_t record_stream = cam.record_stream;
    std::memset(&cam, 0, sizeof cam);
    cam.id = chn;
    cam.delete_mark = 1;
    cam.enable = 0;
    cam.record_stream = record_stream;

    osd_info osd;
    std::memset(&osd, 0, sizeof osd);
    read_osd(qvpath::kDatabase, &osd, chn);
    osd.id = chn;
    qv_format(osd.name, sizeof osd.name, "CAM%d", chn + 1);
    if (write_camera(qvpath::kDatabase, &cam) != 0 || write_osd(qvpath::kDatabase, &osd) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }

    notify_channel(REQ_CAMERA_DEL, chn);
    notify_poe(chn, 0);
    cgi_send_op_log(on_camera_ipc_callback, CAMERA_LOG_SUB_DELETE, CAMERA_LOG_PARAM_DELETE, chn);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

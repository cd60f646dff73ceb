// The camera row of a channel and the channel lists.

#include <cstring>

#include "common/paths.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_json.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_video.h"

namespace {

// "max_cameras" where it bounds a loop over the 64 channels.
int max_cameras_clamped(void)
{
    int n = get_param_int(qvpath::kDatabase, "max_cameras", 32);
    return n < 0 ? 0 : n > QV_CAMERA_CHANNELS ? QV_CAMERA_CHANNELS : n;
}

} // namespace

// "/2000": one channel's stored settings. The camera password is never answered.
void on_get_ipc_info(char *data)
{
    int chn = -1;
    if (cam_json_channel(data, "chnid", &chn) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    osd_info osd;
    camera_param cam;
    ipc_model_info model;
    std::memset(&osd, 0, sizeof osd);
    std::memset(&cam, 0, sizeof cam);
    std::memset(&model, 0, sizeof model);
    read_osd(qvpath::kDatabase, &osd, chn);
    read_camera(qvpath::kDatabase, &cam, chn);
    if (read_ipc_model(qvpath::kDatabase, &model, cam.protocol) != 0)
        std::memset(&model, 0, sizeof model);

    JsonPtr obj(json_object_new_object());
    json_object *o = obj.get();
    cam_json_int(o, "id", cam.id);
    cam_json_text(o, "name", osd.name);
    cam_json_text(o, "ipAddr", cam.ipAddr);
    cam_json_int(o, "managePort", cam.managePort);
    cam_json_int(o, "protocol", model.protocol);
    cam_json_int(o, "model", cam.protocol);
    cam_json_text(o, "userName", cam.userName);
    cam_json_str(o, "password", "");
    cam_json_int(o, "transmitProtocol", cam.transmitProtocol);
    cam_json_int(o, "mainRtspPort", cam.mainRtspPort);
    cam_json_text(o, "mainSourcePath", cam.mainSourcePath);
    cam_json_int(o, "subRtspEnable", cam.subRtspEnable);
    cam_json_int(o, "subRtspPort", cam.subRtspPort);
    cam_json_text(o, "subSourcePath", cam.subSourcePath);
    cam_json_int(o, "syncTime", cam.syncTime);
    cam_json_text(o, "mainRtspUrl", cam.mainRtspUrl);
    cam_json_text(o, "subRtspUrl", cam.subRtspUrl);
    cam_json_int(o, "physicalport", cam.physicalport);
    cam_json_int(o, "poechannel", cam.poechannel);
    cam_json_text(o, "mac_addr", cam.mac_addr);
    cam_json_int(o, "minorid", cam.minorid);
    cam_json_text(o, "ddns", cam.ddns);
    cam_json_int(o, "httpsPort", cam.httpsPort);
    cam_answer_json(o);
}

// "/2001": the channel list with the live state the core service reports.
void on_get_ipc_list(char *)
{
    cgi_request(on_camera_ipc_callback, REQ_CAMERA_LIST_GET, nullptr, 0, CGI_ANSWER_JSON);
}

// "/2007": a second name of "/2001".
void on_get_ipc_list2(char *data) { on_get_ipc_list(data); }

void on_get_ipc_list_cb(int count, const void *records)
{
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    const char *bytes = static_cast<const char *>(records);
    for (int i = 0; i < count; i++) {
        ipc_status s;
        std::memcpy(&s, bytes + static_cast<size_t>(i) * sizeof s, sizeof s);
        char name[128];
        std::memset(name, 0, sizeof name);
        if (s.id >= 0 && s.id < QV_CAMERA_CHANNELS)
            read_osd_name(qvpath::kDatabase, name, static_cast<int>(sizeof name), s.id);
        name[sizeof name - 1] = '\0';

        json_object *o = json_object_new_object();
        cam_json_int(o, "id", s.id);
        cam_json_int(o, "enable", 1);
        cam_json_str(o, "name", name);
        cam_json_text(o, "ipAddr", s.ipAddr);
        cam_json_int(o, "managePort", s.managePort);
        cam_json_int(o, "camProtocol", s.camProtocol);
        cam_json_text(o, "vendor", s.vendor);
        cam_json_text(o, "sn", s.sn);
        cam_json_text(o, "snReal", s.snReal);
        cam_json_text(o, "mac", s.mac);
        cam_json_text(o, "model", s.model);
        cam_json_text(o, "fwVersion", s.fwVersion);
        cam_json_int(o, "state", s.state);
        cam_json_int(o, "mainRtspPort", s.mainRtspPort);
        cam_json_int(o, "physicalport", s.physicalport);
        cam_json_int(o, "poechannel", s.poechannel);
        cam_json_int(o, "alarmin", s.alarmin);
        cam_json_int(o, "alarmout", s.alarmout);
        cam_json_int(o, "whiteLed", s.whiteLed);
        cam_json_int(o, "ledAlarm", s.ledAlarm);
        cam_json_int(o, "ledManual", s.ledManual);
        cam_json_int(o, "minorid", s.minorid);
        cam_json_int(o, "subState", s.subState);
        cam_json_int(o, "connectState", s.connectState);
        cam_json_text(o, "ddns", s.ddns);
        cam_json_text(o, "chipinfo", s.chipinfo);
        json_object_array_add(list, o);
    }
    json_object_object_add(obj.get(), "IPC", list);
    cam_json_int(obj.get(), "maxIPCNums", get_param_int(qvpath::kDatabase, "max_cameras", 32));
    cam_answer_json(obj.get());
    obj.reset();
    cgi_callback_done(1);
}

// "/2012": the names of the channels the recorder offers.
void on_get_ipc_names(char *)
{
    int n = max_cameras_clamped();
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    osd_info osd;
    std::memset(&osd, 0, sizeof osd);
    for (int i = 0; i < n; i++) {
        read_osd(qvpath::kDatabase, &osd, i);
        json_object *o = json_object_new_object();
        cam_json_int(o, "id", i);
        cam_json_text(o, "name", osd.name);
        json_object_array_add(list, o);
    }
    json_object_object_add(obj.get(), "IPC", list);
    cam_answer_json(obj.get());
}

// "/2029": model and firmware of every channel's camera.
void on_web_get_channels_model(char *)
{
    cgi_request(on_camera_ipc_callback, REQ_CAMERA_MODELS_GET, nullptr, 0, CGI_ANSWER_JSON);
}

// One whole answer holds 64 records; a shorter one is left to the handler's error answer.
void on_web_get_channels_model_cb(int count, const void *records)
{
    if (count < 1)
        return;
    const char *bytes = static_cast<const char *>(records);
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    for (int i = 0; i < QV_CAMERA_CHANNELS; i++) {
        ipc_channel_model m;
        std::memcpy(&m, bytes + static_cast<size_t>(i) * sizeof m, sizeof m);
        json_object *o = json_object_new_object();
        cam_json_int(o, "chnid", m.chnid);
        cam_json_text(o, "ipaddr", m.ipaddr);
        cam_json_text(o, "model", m.model);
        cam_json_text(o, "fwversion", m.fwversion);
        json_object_array_add(list, o);
    }
    json_object_object_add(obj.get(), "IPC", list);
    cam_answer_json(obj.get());
    obj.reset();
    cgi_callback_done(1);
}

// The camera row of a channel and the channel lists.

#include <cstring>

#include "common/paths.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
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
    int chn = cgi_web_channel(cgi_web_json(data).get(), "chnid");
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    osd_info osd;
    camera_param cam;
    ipc_model_info model;
    std::memset(&osd, 0, sizeof osd);
    std::memset(&cam, 0, sizeof cam);
    std::memset(&model, 0, sizeof model);
    // An unread row is not the channel's settings; the model row may well be absent.
    if (read_osd(qvpath::kDatabase, &osd, chn) != 0 || read_camera(qvpath::kDatabase, &cam, chn) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    if (read_ipc_model(qvpath::kDatabase, &model, cam.protocol) != 0)
        std::memset(&model, 0, sizeof model);

    JsonPtr obj(json_object_new_object());
    json_object *o = obj.get();
    cgi_put_int(o, "id", cam.id);
    cgi_put_text(o, "name", osd.name);
    cgi_put_text(o, "ipAddr", cam.ipAddr);
    cgi_put_int(o, "managePort", cam.managePort);
    cgi_put_int(o, "protocol", model.protocol);
    cgi_put_int(o, "model", cam.protocol);
    cgi_fields_to_json(kCameraRowFields, &cam, o);
    cgi_answer_json(o);
}

// "/2001": the channel list with the live state the core service reports.
void on_get_ipc_list(char *)
{
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_LIST_GET, nullptr, 0, CGI_ANSWER_JSON);
}

// "/2007": a second name of "/2001".
void on_get_ipc_list2(char *data) { on_get_ipc_list(data); }

void on_get_ipc_list_cb(int count, const void *records)
{
    JsonPtr obj(json_object_new_object());
    auto add = [](json_object *o, const ipc_status &s) {
        char name[128];
        std::memset(name, 0, sizeof name);
        if (s.id >= 0 && s.id < QV_CAMERA_CHANNELS)
            read_osd_name(qvpath::kDatabase, name, static_cast<int>(sizeof name), s.id);
        name[sizeof name - 1] = '\0';

        cgi_put_int(o, "id", s.id);
        cgi_put_int(o, "enable", 1);
        cgi_put_str(o, "name", name);
        cgi_fields_to_json(kIpcStatusFields, &s, o);
    };
    json_object *list = cgi_json_record_list<ipc_status>(records, count, add);
    json_object_object_add(obj.get(), "IPC", list);
    cgi_put_int(obj.get(), "maxIPCNums", get_param_int(qvpath::kDatabase, "max_cameras", 32));
    cgi_answer_json_done(obj.get(), 1);
}

// "/2012": the names of the channels the recorder offers.
void on_get_ipc_names(char *)
{
    int n = max_cameras_clamped();
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    for (int i = 0; i < n; i++) {
        // Cleared for each channel: a row that cannot be read shows no name, not the last one.
        osd_info osd;
        std::memset(&osd, 0, sizeof osd);
        read_osd(qvpath::kDatabase, &osd, i);
        json_object *o = json_object_new_object();
        cgi_put_int(o, "id", i);
        cgi_put_text(o, "name", osd.name);
        json_object_array_add(list, o);
    }
    json_object_object_add(obj.get(), "IPC", list);
    cgi_answer_json(obj.get());
}

// "/2029": model and firmware of every channel's camera.
void on_web_get_channels_model(char *)
{
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_MODELS_GET, nullptr, 0, CGI_ANSWER_JSON);
}

// One whole answer holds 64 records; a shorter one is left to the handler's error answer.
void on_web_get_channels_model_cb(int count, const void *records)
{
    if (count < 1)
        return;
    JsonPtr obj(json_object_new_object());
    auto add = [](json_object *o, const ipc_channel_model &m) {
        cgi_put_int(o, "chnid", m.chnid);
        cgi_put_text(o, "ipaddr", m.ipaddr);
        cgi_put_text(o, "model", m.model);
        cgi_put_text(o, "fwversion", m.fwversion);
    };
    json_object *list = cgi_json_record_list<ipc_channel_model>(records, QV_CAMERA_CHANNELS, add);
    json_object_object_add(obj.get(), "IPC", list);
    cgi_answer_json_done(obj.get(), 1);
}

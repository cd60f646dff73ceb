// Camera login and transport changes, and the PoE queries.

#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"

namespace {

// Reads the channel's row, lets change set its fields, stores it under the channel and ends
// like an edit. A failed read or write answers the text error instead of "OK"; after a
// failed read nothing is stored (it would wipe the fields the change does not set).
template <class Change>
void change_camera_row(int chn, Change change)
{
    camera_param cam;
    std::memset(&cam, 0, sizeof cam);
    if (read_camera(qvpath::kDatabase, &cam, chn) != 0) {
        cgi_answer_stored(-1);
        return;
    }
    change(&cam);
    cam.id = chn;
    if (write_camera(qvpath::kDatabase, &cam) != 0) {
        cgi_answer_stored(-1);
        return;
    }
    camera_changed_tail(&cam);
    cgi_answer_stored(0);
}

} // namespace

// "/2016": the PoE camera password; while none is set, the shipped default.
void on_get_poe_password(char *)
{
    char fallback[64];
    char password[64];
    std::memset(fallback, 0, sizeof fallback);
    std::memset(password, 0, sizeof password);
    get_param_value(qvpath::kDatabase, QV_PARAM_POE_PASSWORD_DEFAULT, fallback, sizeof fallback, "");
    get_param_value(qvpath::kDatabase, QV_PARAM_POE_PASSWORD, password, sizeof password, fallback);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, password);
}

// "/2018"
void on_get_max_poe_num(char *)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", get_param_int(qvpath::kDatabase, "max_poe_num", 0));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
}

int check_ipc_login_info(json_object *req)
{
    static const cgi_key_rule rules[] = {
        {"id", CGI_KEY_INT, 0, QV_CAMERA_CHANNELS - 1},
        {"userName", CGI_KEY_TEXT, 0, 0},
        {"password", CGI_KEY_TEXT, 0, 0},
    };
    return cgi_check_keys(req, rules);
}

// "/2017"
void on_set_ipc_login(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ipc_login_info);
    if (!req)
        return;
    json_object *r = req.get();
    change_camera_row(qv_json_get_int(r, "id"), [r](camera_param *cam) {
        cgi_web_get_text(r, "userName", cam->userName);
        cgi_web_get_text(r, "password", cam->password);
    });
}

// "/2031"
void on_set_ipc_transport(char *data)
{
    JsonPtr req = cgi_web_json(data);
    json_object *r = req.get();
    int chn = cgi_web_channel(r, "id");
    if (chn < 0 || cgi_fields_check(kCameraTransportFields, r) != 0)
        return;
    // A key the request leaves out is set to 0.
    change_camera_row(chn, [r](camera_param *cam) {
        cam->transmitProtocol = cam->syncTime = cam->httpsPort = 0;
        cgi_fields_from_json(kCameraTransportFields, r, cam);
    });
}

// The aging module serves the factory shortcuts of the production line ("/3300" to
// "/3304"): SSH switch, automatic local login, record mode of every channel, start-up
// wizard and one camera row. Each answers "OK" once stored; input that does not parse gets
// no answer, a failed write the text error and no notice.

#include "webcgi/aging/aging.h"

#include <cstdint>
#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_network.h"
#include "platform/qvdb/qvdb_record.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system_maint.h"
#include "webcgi/network/config_change.h"

#define REQ_CAMERA_ADD 1201
#define REQ_CAMERA_DEL 1202
#define REQ_RECORD_MODE_CHANGED 1407

namespace {

// The body's one integer (absent reads as 0), or -1 (nothing answered) for no body, no parse or a bad value.
int aging_body_int(char *data, const char *key, int32_t *out)
{
    JsonPtr req = cgi_web_object(data);
    return req ? cgi_json_opt_int(req.get(), key, out) : -1;
}

void aging_set_param(char *data, const char *key, const char *param)
{
    int32_t v;
    if (aging_body_int(data, key, &v) != 0)
        return;
    if (set_param_int(qvpath::kDatabase, param, v) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

} // namespace

void on_set_aging_ssh_enable(char *data)
{
    int32_t v;
    if (aging_body_int(data, "sshEnable", &v) != 0)
        return;
    port_info port{};
    read_port(qvpath::kDatabase, &port);
    port.enableSsh = v;
    if (write_port(qvpath::kDatabase, &port) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    cgi_core_notify_config_change(on_aging_callback, kConfigMore);
}

void on_set_aging_auto_login(char *data) { aging_set_param(data, "autoLoginEnable", "local_auth_enable"); }

void on_set_aging_wizard(char *data) { aging_set_param(data, "wizardEnable", "wizard_enable"); }

void on_set_aging_record_mode(char *data)
{
    int32_t v;
    if (aging_body_int(data, "recordMode", &v) != 0)
        return;
    static record_param rows[QV_CAMERA_CHANNELS];
    int count = 0;
    std::memset(rows, 0, sizeof rows);
    read_records(qvpath::kDatabase, rows, &count);
    for (int i = 0; i < QV_CAMERA_CHANNELS; i++) {
        rows[i].id = i;
        rows[i].mode = v;
    }
    if (write_records(qvpath::kDatabase, rows, ~0ULL) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    for (int32_t chn = 0; chn < QV_CAMERA_CHANNELS; chn++)
        cgi_core_notify(on_aging_callback, REQ_RECORD_MODE_CHANGED, &chn, static_cast<int>(sizeof chn));
}

int check_ipc_parms(json_object *req)
{
    static const cgi_key_rule rules[] = {
        {"id", CGI_KEY_INT, 0, QV_CAMERA_CHANNELS - 1},
        {"enable", CGI_KEY_INT, 0, 1},
        {"ipAddr", CGI_KEY_TEXT, 0, 0},
        {"managePort", CGI_KEY_INT, 0, INT32_MAX},
    };
    return cgi_check_keys(req, rules);
}

void on_set_aging_camera(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ipc_parms);
    if (!req)
        return;
    json_object *o = req.get();
    int32_t chn = qv_json_get_int(o, "id");
    camera_param cam{};
    cam.id = chn;
    read_camera(qvpath::kDatabase, &cam, chn);
    cam.id = chn;
    cam.enable = qv_json_get_int(o, "enable");
    cgi_web_get_text(o, "ipAddr", cam.ipAddr);
    cam.managePort = qv_json_get_int(o, "managePort");
    cam.protocol = 0;
    cgi_web_get_text(o, "userName", cam.userName);
    // The stored camera password is a secret: an absent or empty one keeps it.
    const char *pwd = qv_json_get_string(o, "password");
    if (pwd[0])
        qv_copy_text(cam.password, pwd);
    if (write_camera(qvpath::kDatabase, &cam) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_notify(on_aging_callback, cam.enable == 1 ? REQ_CAMERA_ADD : REQ_CAMERA_DEL, &chn,
                    static_cast<int>(sizeof chn));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

namespace {

const WebResEntry kAgingWebRes[] = {
    {"/3300", on_set_aging_ssh_enable, web_right::administrator},
    {"/3301", on_set_aging_auto_login, web_right::administrator},
    {"/3302", on_set_aging_record_mode, web_right::administrator},
    {"/3303", on_set_aging_wizard, web_right::administrator},
    {"/3304", on_set_aging_camera, web_right::administrator},
};

// Every request of the module goes without waiting: no answer is ever decoded.
const cgi_answer kAgingAnswers[] = {
    {0, 0, nullptr, 0},
};

} // namespace

CGI_MODULE(aging, on_aging_callback, kAgingWebRes, kAgingAnswers)

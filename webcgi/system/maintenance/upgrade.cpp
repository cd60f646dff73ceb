// Firmware upgrade requests: the recorder's image (stored upload or online download), the
// cameras' images and the online checks. Every step is the core service's.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/clock.h"
#include "common/paths.h"
#include "common/text.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/system_records.h"
#include "webcgi/system/maintenance/maint_handlers.h"

namespace {

bool image_exists(const char *device_path)
{
    struct stat st;
    // lstat counts any entry under that name as present, including a link whose target is gone.
    return ::lstat(qv_path(device_path).c_str(), &st) == 0;
}

// For answers given directly by a handler. Callbacks use answer_res_record, which also sets the
// done flag.
void answer_res(int32_t res)
{
    JsonPtr o(json_object_new_object());
    cgi_put_int(o.get(), "res", res);
    cgi_answer_json(o.get());
}

// The recorder's upgrade step (request 1713, waited): the flag, 1 for success.
int start_recorder_upgrade(int32_t reset)
{
    // Logged before the step runs, so an attempt that fails is recorded too.
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_UPGRADE, OP_LOG_PARAM_SYSTEM, -1);
    return cgi_core_call(on_system_ipc_callback, REQ_RECORDER_UPGRADE, &reset, sizeof reset, CGI_ANSWER_NONE);
}

void restart_after_upgrade(void)
{
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_RESTART, OP_LOG_PARAM_SYSTEM, -1);
    cgi_core_notify(on_system_ipc_callback, REQ_SYSTEM_REBOOT, nullptr, 0);
}

void put_online_info(json_object *o, const online_upgrade_info &r)
{
    cgi_put_int(o, "state", r.state);
    cgi_put_int(o, "fileSize", r.file_size);
    cgi_put_text(o, "softversion", r.softversion);
    cgi_put_text(o, "url", r.url);
    cgi_put_text(o, "description", r.description);
}

// A short answer: the JSON error, and the flag set so that the waiting handler does not
// add its own.
void short_answer(void)
{
    cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

// The "type" of a download request: 0 or 1, else -1.
int image_type(json_object *obj)
{
    // A missing key, a string such as "0" or a boolean gives -1, because only a JSON integer
    // passes the type test.
    json_object *t = qv_json_get(obj, "type");
    if (!json_object_is_type(t, json_type_int))
        return -1;
    int64_t v = json_object_get_int64(t);
    return v == 0 || v == 1 ? static_cast<int>(v) : -1;
}

} // namespace

int upgrade_url_valid(const char *url)
{
    if (!url)
        return -1;
    // 127 characters and the terminator fill the 128-byte url of online_download_req, so an
    // accepted address is never cut short by the copy.
    size_t n = std::strlen(url);
    if (n > 127 || !(std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0))
        return -1;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // Refuses spaces, control characters and everything outside printable ASCII.
        if (c <= 0x20 || c >= 0x7f)
            return -1;
    }
    return 0;
}

void on_upgrade_system(char *data)
{
    if (!data) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // Both arrays start empty, so second is a valid string even when sscanf finds no " & ". The
    // width of 255 leaves room for the terminator.
    char first[256] = {};
    char second[256] = {};
    std::sscanf(data, "%255s & %255s", first, second);
    // The word may stand anywhere in the query part: "/tmp/a.bin & reset=1" gives second =
    // "reset=1" and reset = 1.
    int32_t reset = std::strstr(second, "reset") ? 1 : 0;
    int flag = start_recorder_upgrade(reset);
    // Only 1 leads to a restart, and the answer is sent ahead of the reboot request. Any other
    // flag goes to the page as a decimal number, 0 included.
    if (flag == 1) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
        restart_after_upgrade();
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", flag);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
}

void on_clean_upgrade_files(char *)
{
    cgi_writeback_webserver(CGI_ANSWER_TEXT, image_exists(qvpath::kFirmwareImage) ? "Error" : "OK");
}

void on_upgrade_camera(char *)
{
    // Here a present image is the good case, the reverse of on_clean_upgrade_files.
    cgi_writeback_webserver(CGI_ANSWER_TEXT, image_exists(qvpath::kCameraFirmwareImage) ? "OK" : "Error");
}

void on_start_upgrade_camera(char *data)
{
    JsonPtr obj = cgi_web_json(data);
    camera_upgrade_req req{};
    // The channel is read inside the condition: a negative result means no usable "chnid" and ends
    // the request before the core is called.
    if (!obj || cgi_json_opt_int(obj.get(), "reset", &req.reset) != 0 ||
        (req.chn = cgi_web_channel(obj.get(), "chnid")) < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    qv_copy_text(req.path, qvpath::kCameraFirmwareImage);
    cgi_core_call(on_system_ipc_callback, REQ_CAMERA_UPGRADE, &req, sizeof req, CGI_ANSWER_TEXT);
}

void on_start_upgrade_camera_cb(int count, const void *payload)
{
    upgrade_status_item it;
    // An empty reply still has to be answered and marked done, which short_answer does.
    if (!cgi_first_record(count, payload, &it)) {
        short_answer();
        return;
    }
    JsonPtr o(json_object_new_object());
    cgi_put_int(o.get(), "chnid", it.chnid);
    cgi_put_int(o.get(), "status", it.status);
    cgi_answer_json_done(o.get(), 1);
}

void on_stop_upgrade_camera(char *)
{
    ::unlink(qv_path(qvpath::kCameraFirmwareImage).c_str());
    // The unlink result is not looked at, so stopping with no image stored also ends in "OK".
    cgi_core_notify(on_system_ipc_callback, REQ_CAMERA_UPGRADE_STOP, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_online_upgrade(char *data)
{
    JsonPtr obj = cgi_web_json(data);
    int type = obj ? image_type(obj.get()) : -1;
    const char *url = obj ? qv_json_get_string(obj.get(), "url") : "";
    // Type is tested first, and both checks come before the prepare notification, so a bad request
    // changes nothing in the core.
    if (type < 0 || upgrade_url_valid(url) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    online_download_req req{};
    qv_copy_text(req.url, url);
    // Type 0 is the recorder's image and 1 the cameras'. The destinations are the same paths
    // image_exists is asked about.
    qv_copy_text(req.dest, type == 0 ? qvpath::kFirmwareImage : qvpath::kCameraFirmwareImage);
    cgi_core_notify(on_system_ipc_callback, REQ_UPGRADE_PREPARE, nullptr, 0);
    cgi_core_call(on_system_ipc_callback, REQ_ONLINE_DOWNLOAD, &req, sizeof req, CGI_ANSWER_TEXT);
}

namespace {

// Shared by the download and delete callbacks, whose replies are both a single 32-bit result.
void answer_res_record(int count, const void *payload)
{
    int32_t res;
    if (!cgi_first_record(count, payload, &res)) {
        short_answer();
        return;
    }
    JsonPtr o(json_object_new_object());
    cgi_put_int(o.get(), "res", res);
    cgi_answer_json_done(o.get(), 1);
}

} // namespace

void on_get_online_upgrade_cb(int count, const void *payload) { answer_res_record(count, payload); }
void on_del_online_upgrade_cb(int count, const void *payload) { answer_res_record(count, payload); }

void on_del_online_upgrade(char *data)
{
    JsonPtr obj = cgi_web_json(data);
    int type = obj ? image_type(obj.get()) : -1;
    // The recorder's image is removed right here and answered at once. The cameras' image is left
    // to the core, and the answer is then built from its reply record.
    if (type == 0) {
        ::unlink(qv_path(qvpath::kFirmwareImage).c_str());
        answer_res(0);
    } else if (type == 1) {
        cgi_core_call(on_system_ipc_callback, REQ_ONLINE_DELETE, nullptr, 0, CGI_ANSWER_TEXT);
    } else {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    }
}

void on_check_nvr_online_upgrade(char *)
{
    cgi_core_call(on_system_ipc_callback, REQ_NVR_ONLINE_CHECK, nullptr, 0, CGI_ANSWER_TEXT);
}

void on_check_nvr_online_upgrade_cb(int count, const void *payload)
{
    online_upgrade_info r;
    if (!cgi_first_record(count, payload, &r)) {
        short_answer();
        return;
    }
    JsonPtr o(json_object_new_object());
    put_online_info(o.get(), r);
    cgi_answer_json_done(o.get(), 1);
}

void on_nvr_online_upgrade(char *)
{
    cgi_core_notify(on_system_ipc_callback, REQ_UPGRADE_PREPARE, nullptr, 0);
    int flag = start_recorder_upgrade(0);
    // The page's convention differs from the flag's: flag 1 becomes res 0, flag 0 becomes the JSON
    // error, and another flag, such as -3, is passed on as res -3.
    if (flag == 1) {
        answer_res(0);
        restart_after_upgrade();
    } else if (flag == 0) {
        // Silence is not success: the page must not wait for a restart that never comes.
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    } else {
        answer_res(flag);
    }
}

void on_check_ipc_online_upgrade(char *data)
{
    JsonPtr obj = cgi_web_json(data);
    if (!obj) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    uint64_t mask = maint_mask_from_bits(qv_json_get_string(obj.get(), "ch"));
    cgi_core_call(on_system_ipc_callback, REQ_IPC_ONLINE_CHECK, &mask, sizeof mask, CGI_ANSWER_TEXT);
}

void on_check_ipc_online_upgrade_cb(int count, const void *payload)
{
    if (count < 1 || !payload) {
        short_answer();
        return;
    }
    JsonPtr o(json_object_new_object());
    json_object *list = cgi_json_record_list<online_upgrade_info>(payload, 64, put_online_info);
    // The list belongs to o once added; otherwise it is released here, and a null list is
    // harmless.
    if (o && list)
        json_object_object_add(o.get(), "check", list);
    else
        json_object_put(list);
    cgi_answer_json_done(o.get(), 1);
}

void on_cgi_upgrade_system_init(char *)
{
    cgi_core_notify(on_system_ipc_callback, REQ_UPGRADE_PREPARE, nullptr, 0);
    // The answer is held back for half a second after the notification, so the page cannot follow
    // up immediately.
    qv_sleep_ms(500);
    answer_res(0);
}

// UPnP port mapping, the two one-shot flags and the weekly automatic reboot.

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_network.h"
#include "platform/qvdb/qvdb_system.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/maintenance/maint_handlers.h"

namespace {
const char *const kDb = qvpath::kDatabase;
}

void on_get_upnp_port_info(char *)
{
    // Both structs start zeroed because the results of the two reads are not checked.
    upnp_info u{};
    port_info p{};
    read_upnp(kDb, &u);
    read_port(kDb, &p);
    JsonPtr o(json_object_new_object());
    json_object *j = o.get();
    cgi_put_int(j, "enable", u.enable);
    cgi_put_int(j, "type", u.type);
    cgi_put_int(j, "external_http_port", u.external_http_port);
    cgi_put_int(j, "http_status", u.http_status);
    cgi_put_int(j, "external_rtsp_port", u.external_rtsp_port);
    cgi_put_int(j, "rtsp_status", u.rtsp_status);
    cgi_put_int(j, "http_port", p.httpPort);
    cgi_put_int(j, "rtsp_port", p.rtspPort);
    cgi_answer_json(j);
}

void on_set_upnp_port_info(char *data)
{
    JsonPtr obj = cgi_web_object(data);
    if (!obj)
        return;
    // Starts from the stored row, so a key the page leaves out keeps its present value. The two
    // status fields are not taken from the page and go back as they were read.
    upnp_info u{};
    read_upnp(kDb, &u);
    json_object *j = obj.get();
    // The chain stops at the first bad value. Only the local copy has been touched by then, so
    // nothing is half applied.
    if (cgi_json_opt_int(j, "enable", &u.enable) || cgi_json_opt_int(j, "type", &u.type) ||
        cgi_json_opt_int(j, "external_http_port", &u.external_http_port) ||
        cgi_json_opt_int(j, "external_rtsp_port", &u.external_rtsp_port))
        return;
    // The core service applies the mapping and stores the row.
    cgi_core_notify(on_system_ipc_callback, REQ_UPNP_SET, &u, sizeof u);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

namespace {

// Writes 0 without looking at the old value, so clearing a flag twice gives the same result.
void clear_flag(const char *param)
{
    if (set_param_int(kDb, param, 0) != 0)
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
    else
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

} // namespace

void on_clear_fs_dbup_flag(char *) { clear_flag("qvfs_dbup"); }

void on_clear_permission_update_flag(char *) { clear_flag("permission_update"); }

void on_get_auto_reboot(char *)
{
    // Zeroed first, since the read result is not checked and the fields are sent regardless.
    autoreboot_info r{};
    read_autoreboot_conf(kDb, &r);
    JsonPtr o(json_object_new_object());
    json_object *j = o.get();
    cgi_put_int(j, "enable", r.enable);
    cgi_put_int(j, "wday", r.wday);
    cgi_put_int(j, "hour", r.hour);
    cgi_put_int(j, "minutes", r.minutes);
    cgi_put_int(j, "seconds", r.seconds);
    cgi_answer_json(j);
}

void on_set_auto_reboot(char *data)
{
    JsonPtr obj = cgi_web_object(data);
    if (!obj)
        return;
    // Read, then overlaid with the page's keys, as in on_set_upnp_port_info; a bad value returns
    // before the write.
    autoreboot_info r{};
    read_autoreboot_conf(kDb, &r);
    json_object *j = obj.get();
    if (cgi_json_opt_int(j, "enable", &r.enable) || cgi_json_opt_int(j, "wday", &r.wday) ||
        cgi_json_opt_int(j, "hour", &r.hour) || cgi_json_opt_int(j, "minutes", &r.minutes) ||
        cgi_json_opt_int(j, "seconds", &r.seconds))
        return;
    // Unlike the UPnP row, this one is stored by the handler itself. The notification carries no
    // data, so it must come after a successful write, when the new row is there to be read.
    if (write_autoreboot_conf(kDb, &r) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_notify(on_system_ipc_callback, REQ_AUTOREBOOT_CHANGED, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

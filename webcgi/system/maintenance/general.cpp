// General settings (displays, audio, identity, local interface flags) and retention.

#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_network.h"
#include "platform/qvdb/qvdb_system.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/maintenance/maint_handlers.h"
#include "webcgi/network/config_change.h"

namespace {

// Answers the requests that read and save the general and retention settings, and tells the core
// service what a save changed. A save passes its key check first, then store_general writes the
// display row, the parameters and the host name inside one database transaction. The
// general_change record carries the request into that transaction and brings back the display row
// before and after. The handler compares the two to decide which notifications go out, so they are
// sent only after the store succeeded. Retention follows the same check, write, notify path with a
// single record and no transaction.
const char *const kDb = qvpath::kDatabase;

// The default is text because it goes through the same atoi as a stored value. Text that does not
// start with a number reads as 0, not as the default.
int param_text_number(const char *key, const char *def)
{
    char buf[8];
    get_param_value(kDb, key, buf, sizeof buf, def);
    return std::atoi(buf);
}

// Shared between on_set_general_info and store_general. The handler fills req, sub_enable and
// homologous before the transaction; the callback fills row, kept and rearranged. req is borrowed
// from the handler's JsonPtr, which outlives the transaction.
struct general_change {
    json_object *req;
    display_output_info row;
    display_output_info kept;
    int32_t sub_enable;
    int32_t homologous;
    bool rearranged;
};

// Transaction callback: 0 for success, -1 at the first failing read or write. It takes the keys as
// they come, so check_general_info must have passed before.
int store_general(void *p)
{
    auto *c = static_cast<general_change *>(p);
    json_object *r = c->req;
    display_output_info &d = c->row;
    if (read_display(kDb, &d) != 0)
        return -1;
    // The old row is kept before any field changes; the handler needs it to see whether a
    // resolution changed.
    c->kept = d;
    // Only the fields named here are replaced. The others, cur_control among them, go back as they
    // were read.
    d.main_resolution = qv_json_get_int(r, "mainResolution");
    d.audio_output = qv_json_get_int(r, "audioOutputOn");
    d.volume = qv_json_get_int(r, "audioVolume");
    d.stereo = qv_json_get_int(r, "audioStereo");
    d.hdmi_audio = qv_json_get_int(r, "hdmiAudioOn");
    d.sub_resolution = qv_json_get_int(r, "subResolution");
    c->rearranged = qv_json_get_int(r, "isHomologousChanged") != 0;
    // sub_enable is touched only in this branch. Otherwise the row keeps its stored value, which
    // the handler later compares with the requested one.
    if (c->rearranged) {
        if (set_param_int(kDb, "homologous", c->homologous) != 0)
            return -1;
        // The two settings are opposites: homologous 0 gives sub_enable 1 and quick_screen "1",
        // any other value gives 0 and "0".
        d.sub_enable = c->homologous == 0 ? 1 : 0;
        if (set_param_value(kDb, "quick_screen", d.sub_enable ? "1" : "0") != 0)
            return -1;
    }
    if (write_display(kDb, &d) != 0)
        return -1;
    // Read, change one field, write back: the rest of the network record must survive a change of
    // host name.
    network_info n{};
    if (read_network(kDb, &n) != 0)
        return -1;
    qv_copy_text(n.hostName, sizeof n.hostName, qv_json_get_string(r, "hostname"));
    if (write_network(kDb, &n) != 0)
        return -1;
    // Pairs each stored parameter name with its request key. hdmihotplug and streamInfo are
    // optional in the request, so leaving them out stores 0.
    const struct {
        const char *param;
        const char *key;
    } ints[] = {{"deviceid", "deviceId"},       {"wizard_enable", "wizardEnable"}, {"display_mode", "displayMode"},
                {"hdmihotplug", "hdmihotplug"}, {"stream_information", "streamInfo"}};
    for (const auto &i : ints)
        if (set_param_int(kDb, i.param, qv_json_get_int(r, i.key)) != 0)
            return -1;
    return 0;
}

// Accepts -1, 0, 1 and the even numbers 2 to 12: 4 passes, 3 and 14 do not.
bool retention_ok(json_object *v)
{
    // The type test comes first because json_object_get_int64 would also convert a text such as
    // "4". It refuses a null value too.
    if (!json_object_is_type(v, json_type_int))
        return false;
    int64_t n = json_object_get_int64(v);
    return n == -1 || n == 0 || n == 1 || (n >= 2 && n <= 12 && n % 2 == 0);
}

} // namespace

void on_get_general_info(char *)
{
    // Both records start zeroed, so fields that a read does not fill are answered as 0 or as an
    // empty name.
    display_output_info d{};
    network_info n{};
    read_display(kDb, &d);
    read_network(kDb, &n);
    JsonPtr o(json_object_new_object());
    json_object *j = o.get();
    // The text defaults stand in for parameters that are not stored, for example 255 for deviceid
    // and 1 for hdmihotplug.
    cgi_put_int(j, "displayMode", param_text_number("display_mode", "0"));
    cgi_put_int(j, "hdmihotplug", param_text_number("hdmihotplug", "1"));
    cgi_put_int(j, "mainResolution", d.main_resolution);
    cgi_put_int(j, "hdmiAudioOn", d.hdmi_audio);
    cgi_put_int(j, "homologous", get_param_int(kDb, "homologous", 1));
    cgi_put_int(j, "curControl", d.cur_control);
    cgi_put_int(j, "subEnable", d.sub_enable);
    cgi_put_int(j, "subResolution", d.sub_resolution);
    cgi_put_int(j, "audioOutputOn", d.audio_output);
    cgi_put_int(j, "audioVolume", d.volume);
    cgi_put_int(j, "deviceId", param_text_number("deviceid", "255"));
    cgi_put_text(j, "hostname", n.hostName);
    cgi_put_int(j, "wizardEnable", param_text_number("wizard_enable", "0"));
    cgi_put_int(j, "hideTaskBar", param_text_number("hide_taskbar", "0"));
    cgi_put_int(j, "hideToolBar", param_text_number("hide_toolbar", "0"));
    cgi_answer_json(j);
}

// Returns 0 when the request may be stored, -1 otherwise. It changes nothing, so a refused request
// leaves the settings as they were.
int check_general_info(json_object *obj)
{
    // The two resolutions are limited only to what an int32_t holds. For hostname the table asks
    // just for presence; its type, characters and length are tested below.
    static const cgi_key_rule rules[] = {
        {"mainResolution", CGI_KEY_INT, INT32_MIN, INT32_MAX},
        {"audioOutputOn", CGI_KEY_INT, 0, 1},
        {"audioVolume", CGI_KEY_INT, 0, 100},
        {"hdmiAudioOn", CGI_KEY_INT, 0, 1},
        {"subResolution", CGI_KEY_INT, INT32_MIN, INT32_MAX},
        {"wizardEnable", CGI_KEY_INT, 0, 1},
        {"hostname", CGI_KEY_PRESENT, 0, 0},
        {"deviceId", CGI_KEY_INT, 0, 256},
        {"displayMode", CGI_KEY_INT, 0, 1},
        {"subEnable", CGI_KEY_INT, 0, 1},
    };
    // The volume moves in steps of ten, which a range cannot express: 70 passes, 75 is refused.
    if (cgi_check_keys(obj, rules) != 0 || qv_json_get_int(obj, "audioVolume") % 10 != 0)
        return -1;
    // The name must fit its field: a cut one would be another name.
    json_object *host = qv_json_get(obj, "hostname");
    // The text test must come before the string is read. The length test uses >= because the field
    // also needs room for the closing NUL.
    if (!qv_json_is_text(host) || !maint_host_name_ok(json_object_get_string(host)) ||
        json_object_get_string_len(host) >= static_cast<int>(sizeof network_info::hostName))
        return -1;
    // Optional keys: absent reads as 0, present must be an integer.
    int32_t v;
    // Only the result counts here; v is overwritten for each key and the values are read again
    // when storing.
    for (const char *k : {"audioStereo", "homologous", "isHomologousChanged", "hdmihotplug", "streamInfo"})
        if (cgi_json_opt_int(obj, k, &v) != 0)
            return -1;
    return 0;
}

void on_set_general_info(char *data)
{
    JsonPtr obj = cgi_web_json(data, check_general_info);
    if (!obj)
        return;
    general_change c{};
    c.req = obj.get();
    // sub_enable is kept apart from the row because it is only sent to the core service below; the
    // transaction does not store it.
    c.sub_enable = qv_json_get_int(c.req, "subEnable");
    c.homologous = qv_json_get_int(c.req, "homologous");
    if (qvdb_transaction(kDb, store_general, &c) != 0) {
        CGI_LOG("general settings not stored: %s", qvdb_last_error());
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    const display_output_info &d = c.row;
    // Without a rearrangement d.sub_enable is still the stored value, so a difference means the
    // request wants a switch. It is not sent when cur_control is nonzero, nor when the
    // rearrangement ends in a reboot anyway.
    if (d.sub_enable != c.sub_enable && c.kept.cur_control == 0 && !c.rearranged)
        cgi_core_notify(on_system_ipc_callback, REQ_SUB_OUTPUT_ENABLE, &c.sub_enable, sizeof c.sub_enable);
    int32_t id = qv_json_get_int(c.req, "deviceId");
    cgi_core_notify(on_system_ipc_callback, REQ_DEVICE_ID_SET, &id, sizeof id);
    cgi_core_notify_config_change(on_system_ipc_callback, kConfigHostname);
    // A change of either resolution sends both, 0 marking the main output and 1 the sub output.
    // The apply request comes last, after both values have been handed over.
    if (d.main_resolution != c.kept.main_resolution || d.sub_resolution != c.kept.sub_resolution) {
        display_resolution_req m{0, d.main_resolution};
        display_resolution_req s{1, d.sub_resolution};
        cgi_core_notify(on_system_ipc_callback, REQ_DISPLAY_RESOLUTION, &m, sizeof m);
        cgi_core_notify(on_system_ipc_callback, REQ_DISPLAY_RESOLUTION, &s, sizeof s);
        cgi_core_notify(on_system_ipc_callback, REQ_DISPLAY_APPLY, nullptr, 0);
    }
    // Sent on each successful save, changed or not. The initializers follow the field order: HDMI
    // audio, audio output, volume.
    display_audio_req a{d.hdmi_audio, d.audio_output, d.volume};
    cgi_core_notify(on_system_ipc_callback, REQ_DISPLAY_AUDIO, &a, sizeof a);
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_SETTINGS, OP_LOG_PARAM_GENERAL, -1);
    // The answer depends on the old row's cur_control: "SUB" when nonzero, "OK" when 0. It is
    // written before the reboot request so that the client gets it first.
    cgi_writeback_webserver(CGI_ANSWER_TEXT, c.kept.cur_control != 0 ? "SUB" : "OK");
    if (c.rearranged)
        cgi_core_notify(on_system_ipc_callback, REQ_SYSTEM_REBOOT, nullptr, 0);
}

void on_get_auto_maintenance(char *)
{
    // Zeroed first, so a retention that the read does not fill is answered as 0.
    disk_maintain_info r{};
    read_disk_maintain_info(kDb, &r);
    JsonPtr o(json_object_new_object());
    cgi_put_int(o.get(), "logRetention", r.log_retention);
    cgi_put_int(o.get(), "photoRetention", r.photo_retention);
    cgi_answer_json(o.get());
}

int check_auto_maintenance(json_object *obj)
{
    // Turns the two yes/no results into the 0 or -1 a key check returns. Both keys must be
    // present, as a missing one has no integer type.
    return retention_ok(qv_json_get(obj, "logRetention")) && retention_ok(qv_json_get(obj, "photoRetention")) ? 0 : -1;
}

void on_set_auto_maintenance(char *data)
{
    JsonPtr obj = cgi_web_json(data, check_auto_maintenance);
    if (!obj)
        return;
    // The initializer order matters: log retention first, photo retention second.
    disk_maintain_info r{qv_json_get_int(obj.get(), "logRetention"), qv_json_get_int(obj.get(), "photoRetention")};
    if (write_disk_maintain_info(kDb, &r) != 0) {
        CGI_LOG("retention not stored: %s", qvdb_last_error());
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // Sent only after the write succeeded, so the core service is not told of values that were
    // never stored.
    cgi_core_notify(on_system_ipc_callback, REQ_RETENTION_CHANGED, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

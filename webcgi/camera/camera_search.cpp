// Searching the network for cameras, the known protocols and models, and connection tests.

#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"

// Returns 1 as soon as one of the first length bytes has its high bit set, such as the UTF-8 lead
// byte 0xC3. It does not stop at a NUL, so the caller must pass a length that stays inside the
// text. The cast is needed: where char is signed, 0xC3 is a negative number and would never
// compare as 0x80 or above.
int has_non_ascii_char(const char *text, int length)
{
    if (!text)
        return 0;
    for (int i = 0; i < length; i++)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return 1;
    return 0;
}

// "/2006"
void on_search_ipc(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    // No protocol named searches protocol 0; one that is not an integer 0..7 is refused.
    int32_t protocol = 0;
    json_object *named = qv_json_get(req.get(), "protocol");
    // A missing key leaves protocol at 0 and the search goes on. A value such as 9 ends the
    // handler here, before the core is called.
    if (named && cgi_json_int_in(named, 0, 7, &protocol) != 0)
        return;
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_SEARCH, &protocol, static_cast<int>(sizeof protocol),
                CGI_ANSWER_JSON);
}

// Turns the records found into one JSON object each and lists them under "IPC". The list is added
// even when nothing was found, so the page reads "resultString" to tell the two cases apart.
void on_search_ipc_cb(int count, const void *records)
{
    JsonPtr obj(json_object_new_object());
    auto add = [](json_object *o, const ipc_search_result &r) {
        cgi_put_text(o, "ipAddr", r.ipAddr);
        cgi_put_int(o, "managePort", r.managePort);
        cgi_put_int(o, "protocol", r.protocol);
        cgi_put_text(o, "macAddr", r.macAddr);
        cgi_put_text(o, "vendor", r.vendor);
        cgi_put_text(o, "sn", r.sn);
        cgi_put_text(o, "fwVersion", r.fwVersion);
        cgi_put_text(o, "model", r.model);
        cgi_put_int(o, "modelId", r.modelId);
        cgi_put_text(o, "netmask", r.netmask);
        cgi_put_text(o, "dns", r.dns);
        cgi_put_text(o, "gateway", r.gateway);
        cgi_put_text(o, "netif", r.netif);
        cgi_put_int(o, "active_status", r.active_status);
        // has_non_ascii_char runs over exactly the length it is given, so the length is worked out
        // first, with the size of the array as its limit.
        int name_len = static_cast<int>(qv_field_len(r.name, sizeof r.name));
        // One byte of 0x80 or above blanks the whole name, not just that character: "Cam1" goes
        // out as it is, while "Caméra" becomes "". The key itself is sent either way.
        if (has_non_ascii_char(r.name, name_len))
            cgi_put_str(o, "name", "");
        else
            cgi_put_text(o, "name", r.name);
        cgi_put_text(o, "snReal", r.snReal);
    };
    json_object *list = cgi_json_record_list<ipc_search_result>(records, count, add);
    cgi_put_str(obj.get(), "resultString", count > 0 ? "OK" : "NO");
    // Adding the list hands its ownership to obj, so it is not released separately.
    json_object_object_add(obj.get(), "IPC", list);
    cgi_answer_json_done(obj.get(), 1);
}

// "/2008": the camera protocols with their models.
void on_get_ipc_protocols(char *)
{
    // The pointer and the count start out empty because the loop below depends on these two alone,
    // not on the reader's return value.
    ipc_protocol_info *protocols = nullptr;
    int count = 0;
    read_ipc_protocols(qvpath::kDatabase, &protocols, &count);
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    for (int i = 0; protocols && i < count; i++) {
        ipc_protocol_info *p = &protocols[i];
        // Protocol 2 is never offered with a model choice.
        if (p->id == 2 && p->display_model == 1) {
            // The flag is cleared before the row is turned into JSON, so this very answer already
            // shows 0. Writing the row back means that, once stored, the condition no longer holds
            // on later calls. A request that only reads can therefore write to the database once.
            p->display_model = 0;
            write_ipc_protocol(qvpath::kDatabase, p);
        }
        json_object *o = json_object_new_object();
        cgi_put_int(o, "id", p->id);
        cgi_put_text(o, "name", p->name);
        cgi_put_int(o, "protocolFunction", p->protocolFunction);
        cgi_put_int(o, "enable", p->enable);
        cgi_put_int(o, "display_model", p->display_model);
        json_object *models = json_object_new_array();
        // Declared inside the loop so that each protocol starts with no rows and cannot show the
        // models of the one before it.
        ipc_model_info *rows = nullptr;
        int n = 0;
        read_ipc_models_by_protocol(qvpath::kDatabase, &rows, p->id, &n);
        for (int j = 0; rows && j < n; j++) {
            json_object *m = json_object_new_object();
            cgi_put_int(m, "id", rows[j].id);
            cgi_put_text(m, "name", rows[j].name);
            cgi_put_int(m, "alarm_type", rows[j].alarm_type);
            cgi_put_int(m, "default_model", rows[j].default_model);
            json_object_array_add(models, m);
        }
        // The rows belong to this protocol alone and are released on each pass. The protocols
        // array has to live until the loop ends, because p points into it.
        if (rows)
            ipc_destroy(rows);
        json_object_object_add(o, "models", models);
        json_object_array_add(list, o);
    }
    release_ipc_protocol(&protocols);
    json_object_object_add(obj.get(), "protocols", list);
    cgi_answer_json(obj.get());
}

int check_ipc_test_info(json_object *req)
{
    // The user name and password have no rule here, so this check does not refuse a request for
    // lacking them. Port 0 passes: on_test_ipc sends it on unchanged, while on_test_ipc_http
    // raises it to 80.
    static const cgi_key_rule rules[] = {
        {"ipAddr", CGI_KEY_TEXT, 0, 0},
        {"managePort", CGI_KEY_INT, 0, INT32_MAX},
        {"camProtocol", CGI_KEY_INT, 0, 7},
    };
    return cgi_check_keys(req, rules);
}

namespace {

// The keys both connection tests send; their records differ only around them.
template <class Test>
void fill_test_info(json_object *req, Test *info)
{
    // The record goes to the core as raw bytes of its full size, so members not set below, text
    // tails and padding must be zero rather than leftover stack contents.
    std::memset(info, 0, sizeof *info);
    cgi_web_get_text(req, "ipAddr", info->ipAddr);
    info->port = qv_json_get_int(req, "managePort");
    cgi_web_get_text(req, "userName", info->userName);
    cgi_web_get_text(req, "password", info->password);
    info->camProtocol = qv_json_get_int(req, "camProtocol");
}

} // namespace

// "/2014"
void on_test_ipc(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ipc_test_info);
    if (!req)
        return;
    ipc_test_info info;
    fill_test_info(req.get(), &info);
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_TEST, &info, static_cast<int>(sizeof info),
                CGI_ANSWER_TEXT);
}

// "/2015": the same test over the camera's web port, never below 80.
void on_test_ipc_http(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ipc_test_info);
    if (!req)
        return;
    ipc_http_test_info info;
    fill_test_info(req.get(), &info);
    // Ports 0 and 79 both become 80, while 8080 stays as it is. This has to come after
    // fill_test_info, which overwrites the port.
    if (info.port < 80)
        info.port = 80;
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_HTTP_TEST, &info, static_cast<int>(sizeof info),
                CGI_ANSWER_TEXT);
}

// Answers 8202 and 8227. A successful test sets the flag to 2.
void on_test_ipc_cb(int count, const void *payload)
{
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    const char *text;
    int done = 1;
    switch (status) {
    case 0:
    // Status 4 counts as a success exactly like 0, giving the same text and the same flag.
    case 4:
        text = "OK";
        done = 2;
        break;
    case 1: text = "NETWORKERROR"; break;
    case 2: text = "USERERROR"; break;
    case 5: text = "BANDWIDTHERROR"; break;
    // Status 3 has no case of its own and ends up here, together with negative values and those
    // above 5.
    default: text = "UNKOWNERROR"; break;
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
    cgi_callback_done(done);
}

// "/2034"
void on_get_ipv6_support(char *)
{
    // Room for seven characters and the NUL; snprintf cuts a longer number short instead of
    // writing past the array.
    char text[8];
    std::snprintf(text, sizeof text, "%d", net_is_haveipv6());
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
}

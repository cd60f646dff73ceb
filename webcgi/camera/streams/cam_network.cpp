// Camera readdressing: one camera at a time ("/2011") or a batch handed over without wait
// ("/2032") whose results are fetched later ("/2033").

#include <cstring>
#include <string>

#include "webcgi/camera/params/cam_param_handlers.h"
#include "webcgi/camera/streams/stream_handlers.h"

namespace {

// Ten keys must be there, and port and protocol must also lie in their ranges. The keys netif,
// channelId and modifynum are read by the field map but not asked for here.
constexpr cgi_key_rule kNetworkRules[] = {
    {"macAddr", CGI_KEY_PRESENT, 0, 0},
    {"oldIpcAddr", CGI_KEY_PRESENT, 0, 0},
    {"newIpcAddr", CGI_KEY_PRESENT, 0, 0},
    {"netmask", CGI_KEY_PRESENT, 0, 0},
    {"gateway", CGI_KEY_PRESENT, 0, 0},
    {"primaryDNS", CGI_KEY_PRESENT, 0, 0},
    {"port", CGI_KEY_INT, 0, 65535},
    {"username", CGI_KEY_PRESENT, 0, 0},
    {"password", CGI_KEY_PRESENT, 0, 0},
    {"protocol", CGI_KEY_INT, 0, 7},
};

// The ints take the full 32-bit range in this map; the narrower limits for port and protocol come
// from kNetworkRules.
constexpr cgi_field kNetworkList[] = {
    CGI_TEXT(ipc_network_change, macAddr, "macAddr", 0),
    CGI_TEXT(ipc_network_change, oldIpcAddr, "oldIpcAddr", 0),
    CGI_TEXT(ipc_network_change, newIpcAddr, "newIpcAddr", 0),
    CGI_TEXT(ipc_network_change, netmask, "netmask", 0),
    CGI_TEXT(ipc_network_change, gateway, "gateway", 0),
    CGI_TEXT(ipc_network_change, primaryDNS, "primaryDNS", 0),
    CAM_INT(ipc_network_change, port, "port", 0),
    CGI_TEXT(ipc_network_change, username, "username", 0),
    CGI_TEXT(ipc_network_change, password, "password", 0),
    CAM_INT(ipc_network_change, protocol, "protocol", 0),
    CGI_TEXT(ipc_network_change, netif, "netif", 0),
    CAM_INT(ipc_network_change, channelId, "channelId", 0),
    CAM_INT(ipc_network_change, modifynum, "modifynum", 0),
};
const cgi_field_map kNetworkFields = cgi_fields(kNetworkList, sizeof(ipc_network_change));

// Indexed by the status the camera side returns, so the order is part of the protocol: 0 is "OK"
// and 4 is "PROTO_NOT_SUPPORT".
constexpr const char *kNetworkResults[] = {"OK", "NETWORK_ERR", "INVALID_USER", "UNKNOWN_ERR",
                                           "PROTO_NOT_SUPPORT"};

} // namespace

int check_ipc_network_info(json_object *req)
{
    return cgi_check_keys(req, kNetworkRules);
}

// Clears the record first, so keys left out are sent as zeros or empty texts and not as old stack
// bytes. A null req would succeed with an all-zero record, so callers must test for it.
int cam_build_network_change(json_object *req, ipc_network_change *rec)
{
    std::memset(rec, 0, sizeof *rec);
    return cam_json_record(kNetworkFields, req, rec) == 0 ? 0 : -1;
}

void on_set_ipc_network(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ipc_network_info);
    ipc_network_change rec;
    if (!req || cam_build_network_change(req.get(), &rec) != 0)
        return;
    // The single change carries neither channel nor count: they are cut off, not sent as 0.
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_NETWORK_SET, &rec, IPC_NETWORK_CHANGE_SINGLE, CGI_ANSWER_JSON);
}

void on_set_ipc_network_batch(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    // Without a "cnt" this stays 0 and no camera is changed. With cnt 2 and three elements the
    // first two are taken; the signed comparison makes a negative cnt select none.
    int32_t cnt = 0;
    if (cam_json_int(qv_json_get(req.get(), "cnt"), &cnt) != 0)
        return;
    json_object *arr = qv_json_get(req.get(), "oIPCAddr");
    size_t len = qv_json_array_len(arr);
    for (size_t i = 0; i < len && static_cast<int64_t>(i) < cnt; i++) {
        // A fresh record for each camera. It is sent in full, with channel and count, unlike the
        // single change.
        ipc_network_change rec;
        json_object *e = qv_json_array_get(arr, i);
        // An element that is no object or holds a wrong value is skipped, not sent half read.
        if (!e || !json_object_is_type(e, json_type_object) || cam_build_network_change(e, &rec) != 0)
            continue;
        cgi_core_notify(on_camera_ipc_callback, REQ_CAMERA_NETWORK_BATCH_SET, &rec, sizeof rec);
    }
    // Means that the batch was handed over. Whether each camera took its new address is learned
    // from the later result request.
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_ipc_network_batch_result(char *)
{
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_NETWORK_BATCH_RESULT_GET, nullptr, 0, CGI_ANSWER_JSON);
}

void on_set_ipc_network_cb(int count, const void *payload)
{
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    // The range test must match the length of kNetworkResults. Status 1 gives "NETWORK_ERR", while
    // -1 or 5 gives "ERROR".
    const char *text = status >= 0 && status < 5 ? kNetworkResults[status] : "ERROR";
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "resultString", text);
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_ipc_network_batch_result_cb(int count, const void *payload)
{
    ipc_network_batch_result a;
    if (!cgi_first_record(count, payload, &a))
        return;
    // The count comes from the answer and is held to 0..CAM_BATCH_RESULTS, the number of entries
    // read at most; -3 becomes 0 and gives an empty list.
    int n = a.count < 0 ? 0 : a.count > CAM_BATCH_RESULTS ? CAM_BATCH_RESULTS : a.count;
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    // If an object can't be allocated, the loop stops and the entries gathered so far are still
    // answered.
    for (int i = 0; list && i < n; i++) {
        json_object *e = json_object_new_object();
        if (!e)
            break;
        cgi_put_text(e, "mac", a.entry[i].mac);
        cgi_put_int(e, "result", a.entry[i].result);
        json_object_array_add(list, e);
    }
    // Adding gives the list to obj. If there is no obj to take it, the list is freed by hand;
    // json_object_put accepts null, so a failed list needs no case of its own.
    if (obj && list)
        json_object_object_add(obj.get(), "IPC", list);
    else
        json_object_put(list);
    // Here list is tested for null and not read, which is fine even after it was freed above. In
    // that case obj is null too, so null is passed on.
    cgi_answer_json_done(list ? obj.get() : nullptr, 1);
}

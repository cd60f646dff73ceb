// Ports and push messages.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_network.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/network/network_records.h"
#include "webcgi/network/config_change.h"
#include "webcgi/network/net_change.h"
#include "webcgi/network/net_input.h"
#include "webcgi/network/net_platform.h"
#include "webcgi/network/network.h"

namespace {

// Reads and stores the port page, which also carries the push message settings. A change is first
// collected from the request into one port_change, then its ports are checked, and only then does
// store_port_change write everything in one transaction. The core service is notified after the
// store has succeeded, and a requested reboot comes last, behind the answer.
constexpr int kOpChange = 204;
constexpr int kParamPorts = 918;
constexpr int kOpReboot = 200;
constexpr int kParamSystem = 900;
constexpr int kPushAlarmInDefault = 65535;

// "max_cameras" bounds a loop over the push rows.
int max_cameras(void)
{
    // The result is kept between 0 and QVDB_PUSH_ROWS, the size of the arrays it indexes: a stored
    // -3 gives 0, and a number above the limit gives the limit.
    int n = get_param_int(qvpath::kDatabase, "max_cameras", 0);
    return n < 0 ? 0 : n > QVDB_PUSH_ROWS ? QVDB_PUSH_ROWS : n;
}

// The same ten bytes are stored as text and sent whole to the core service; they hold "0" or "1".
struct push_switch {
    char text[10];
};

} // namespace

// An unchanged port is accepted without a test, because a port that is already being served would
// otherwise count as in use and block each save of the page. With 80 stored, 80 passes at once
// while 8080 goes through both tests.
int net_port_refused(int new_port, int stored_port)
{
    return new_port != stored_port && (is_poe_port_range(new_port) || is_port_use(new_port));
}

// A coarse first pass over the request. An sshPort of 70000 gets through here and meets the limit
// of 65535 only in on_set_port_info. The https port and the push types are not in this table.
int check_port_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"enableSsh", CGI_KEY_INT, 0, 1},          {"sshPort", CGI_KEY_INT, 0, INT32_MAX},
        {"httpPort", CGI_KEY_INT, 0, INT32_MAX},   {"rtspPort", CGI_KEY_INT, 0, INT32_MAX},
        {"servicePort", CGI_KEY_INT, 0, INT32_MAX}, {"enableMsg", CGI_KEY_INT, 0, INT32_MAX},
    };
    return cgi_check_keys(obj, rules);
}

void on_get_port_info(char *)
{
    const char *db = qvpath::kDatabase;
    port_info row;
    std::memset(&row, 0, sizeof row);
    read_port(db, &row);
    int access = get_param_int(db, "ch_access", 0);
    int n = max_cameras();
    JsonPtr obj(json_object_new_object());
    json_object *arr = json_object_new_array();
    if (!obj || !arr) {
        // Reached when either allocation failed. JsonPtr frees the object, but the array has no
        // owner yet and must be released by hand; json_object_put accepts null.
        json_object_put(arr);
        return;
    }
    json_object *o = obj.get();
    cgi_put_int(o, "enableSsh", row.enableSsh);
    cgi_put_int(o, "sshPort", row.sshPort);
    cgi_put_int(o, "httpPort", row.httpPort);
    cgi_put_int(o, "httpsPort", row.httpsPort);
    cgi_put_int(o, "rtspPort", row.rtspPort);
    cgi_put_int(o, "servicePort", row.servicePort);
    cgi_put_int(o, "enable_access", access);

    push_msg_event rows[QVDB_PUSH_ROWS];
    std::memset(rows, 0, sizeof rows);
    // Goes in as the number of rows wanted and is used afterwards as the number read. A failed
    // read makes it 0, so the page gets an empty array.
    int count = n;
    if (read_push_msg_events(db, rows, &count) != 0)
        count = 0;
    for (int i = 0; i < count && i < n; i++)
        json_object_array_add(arr, json_object_new_int(rows[i].pushType));
    // The object takes over the array here, so it must not be released separately afterwards.
    json_object_object_add(o, "PushTypeArr", arr);

    cgi_put_int(o, "PushNvrAlarmInType", get_param_int(db, "pushmsg_alarmin_type", kPushAlarmInDefault));
    int msg = get_param_int(db, "enable_push_msg", 0);
    // A stored value other than 0 or 1 is shown as 0, the same rule that on_set_port_info applies
    // before storing.
    cgi_put_int(o, "enableMsg", msg == 0 || msg == 1 ? msg : 0);
    cgi_put_int(o, "push_stream", get_param_int(db, "video_push_stream", 0));
    push_msg_nvr_event pos;
    std::memset(&pos, 0, sizeof pos);
    read_push_msg_nvr_event(db, &pos);
    cgi_put_text(o, "pushNvrPos", pos.pos);
    cgi_answer_json(o);
}

namespace {

// Everything the port page stores, written as one transaction.
struct port_change {
    port_info row;
    int32_t push_type;
    int32_t alarm_in_type;
    int32_t video_stream;
    // The number of entries of push in use, from 0 to QVDB_PUSH_ROWS.
    int n;
    push_msg_event push[QVDB_PUSH_ROWS];
    push_switch sw;
    push_msg_nvr_event pos;
};

// Runs as the callback of qvdb_transaction with the port_change as its context. It stops at the
// first step that fails and returns a value other than 0, which is how the failure reaches the
// transaction.
int store_port_change(void *ctx)
{
    const auto *c = static_cast<const port_change *>(ctx);
    const char *db = qvpath::kDatabase;
    if (set_param_int(db, "push_type", c->push_type) != 0 ||
        set_param_int(db, "pushmsg_alarmin_type", c->alarm_in_type) != 0)
        return -1;
    for (int i = 0; i < c->n; i++)
        if (write_push_msg_event(db, &c->push[i]) != 0)
            return -1;
    // The port row is read again inside the transaction: the host-name fields belong to
    // other pages and may have changed since the request was read.
    port_info now;
    std::memset(&now, 0, sizeof now);
    if (read_port(db, &now) != 0)
        return -1;
    // Only these five fields come from the request. The rest of the row, servicePort included,
    // keeps what was just read.
    now.enableSsh = c->row.enableSsh;
    now.sshPort = c->row.sshPort;
    now.httpPort = c->row.httpPort;
    now.rtspPort = c->row.rtspPort;
    now.httpsPort = c->row.httpsPort;
    if (write_port(db, &now) != 0)
        return -1;
    // The switch is read back as an integer elsewhere; it is stored as its text.
    int rc = check_param_key(db, "enable_push_msg") == 0 ? set_param_value(db, "enable_push_msg", c->sw.text)
                                                          : add_param_value(db, "enable_push_msg", c->sw.text);
    if (rc != 0 || write_push_msg_nvr_event(db, &c->pos) != 0)
        return -1;
    return set_param_int(db, "video_push_stream", c->video_stream);
}

} // namespace

void on_set_port_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_port_info);
    if (!req)
        return;
    port_change c;
    std::memset(&c, 0, sizeof c);
    if (!net_read_for_change(read_port, &c.row))
        return;
    port_info &row = c.row;
    // A copy taken before the request is read, since row refers to c.row and is overwritten below.
    // The port check needs the old values.
    const port_info stored = row;

    net_request in(req.get());
    row.enableSsh = in.int_or("enableSsh", 0);
    row.sshPort = in.int_or("sshPort", 0, 1, 65535);
    row.httpPort = in.int_or("httpPort", 0, 1, 65535);
    row.rtspPort = in.int_or("rtspPort", 0, 1, 65535);
    // Cleared first, so a request without "httpsPort" stores 0 rather than the earlier port.
    row.httpsPort = 0;
    in.int_opt("httpsPort", &row.httpsPort, 1, 65535);
    int32_t access = in.int_or("enableAccess", 0);
    int32_t reboot = in.int_or("needReboot", 0);
    int32_t channels = in.int_or("channel_num", 0);
    c.push_type = in.int_or("pushType", 0);
    c.alarm_in_type = in.int_or("PushTypeNvrAlarmIn", 0);
    int32_t enable_msg = in.int_or("enableMsg", 0);
    c.video_stream = in.int_or("pushVideoStream", 0);
    in.text("pushNvrPos", c.pos.pos);
    json_object *types = qv_json_get(req.get(), "pushTypeArr");
    // channel_num comes from the request and bounds the writes into c.push, so it is cut to the
    // array's size: -1 gives 0 rows.
    c.n = channels < 0 ? 0 : channels > QVDB_PUSH_ROWS ? QVDB_PUSH_ROWS : channels;
    for (int i = 0; i < c.n; i++) {
        c.push[i].channel = i;
        json_object *el = qv_json_array_get(types, static_cast<size_t>(i));
        // A channel for which no element is found keeps type 0 from the memset, while an element
        // that is not a fitting integer refuses the whole request.
        if (el && cgi_json_int_in(el, INT32_MIN, INT32_MAX, &c.push[i].pushType) != 0)
            in.refuse();
    }
    if (in.bad())
        return;
    // A refused port changes nothing, the push settings included.
    if (net_port_refused(row.sshPort, stored.sshPort) || net_port_refused(row.httpPort, stored.httpPort) ||
        net_port_refused(row.httpsPort, stored.httpsPort)) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "POE_Port_Error");
        return;
    }
    qv_format(c.sw.text, sizeof c.sw.text, "%d", enable_msg == 0 || enable_msg == 1 ? enable_msg : 0);
    // The channel access value is not written by the transaction. It goes to the core service
    // below, and only when it differs from the stored one.
    bool access_changed = get_param_int(qvpath::kDatabase, "ch_access", 0) != access;
    if (qvdb_transaction(qvpath::kDatabase, store_port_change, &c) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }

    if (access_changed)
        cgi_core_notify(on_network_ipc_callback, REQ_CHANNEL_ACCESS_SET, &access, static_cast<int>(sizeof access));
    cgi_core_notify(on_network_ipc_callback, REQ_PUSH_MSG_ENABLE_SET, &c.sw, static_cast<int>(sizeof c.sw));
    cgi_send_op_log(on_network_ipc_callback, kOpChange, kParamPorts, -1);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    cgi_core_notify_config_change(on_network_ipc_callback, kConfigMore);
    // The reboot is asked for after the answer and the other notices, so that the page has its OK
    // before the system goes down.
    if (reboot != 0) {
        cgi_send_op_log(on_network_ipc_callback, kOpReboot, kParamSystem, -1);
        // Gives the call a valid pointer to go with its length of 0.
        static const char kNone[1] = {0};
        cgi_core_notify(on_network_ipc_callback, REQ_SYSTEM_REBOOT, kNone, 0);
    }
}

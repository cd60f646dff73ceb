// PPPoE, dynamic DNS and e-mail. Stored passwords and the DDNS hash are never answered and
// stay stored when a request leaves them out or empty.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_network.h"
#include "webcgi/frontend/common_services.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/network/network_records.h"
#include "webcgi/network/config_change.h"
#include "webcgi/network/net_change.h"
#include "webcgi/network/net_input.h"
#include "webcgi/network/net_platform.h"
#include "webcgi/network/network.h"

namespace {

constexpr int kOpChange = 204;
constexpr int kParamPppoe = 915;
constexpr int kParamDdns = 916;
constexpr int kParamMail = 917;

// The common end of a stored change: notice, operation-log record, "OK".
void announce_change(const char *group, int param_type)
{
    // Runs only after the row is stored, so neither the notice nor the log record can tell of a
    // change that failed.
    cgi_core_notify_config_change(on_network_ipc_callback, group);
    cgi_send_op_log(on_network_ipc_callback, kOpChange, param_type, -1);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

// The mail row and the host name in the port row change together.
struct mail_change {
    // Both pointers are borrowed from the handler's locals, which outlive the transaction.
    const email_info *mail;
    const port_info *port;
};

// Runs inside qvdb_transaction. A failed read or write gives -1, which the handler takes as
// failure of the whole change.
int store_mail_change(void *ctx)
{
    const auto *c = static_cast<const mail_change *>(ctx);
    // Only the host-name fields of the port row are this page's.
    port_info now;
    // The port row is read again here, within the transaction, so that ports and other fields
    // belonging to other pages are written back with their current values.
    std::memset(&now, 0, sizeof now);
    if (read_port(qvpath::kDatabase, &now) != 0)
        return -1;
    now.enableHostName = c->port->enableHostName;
    std::memcpy(now.hostName, c->port->hostName, sizeof now.hostName);
    // The port row is not written once the mail row has failed.
    return write_email(qvpath::kDatabase, c->mail) == 0 && write_port(qvpath::kDatabase, &now) == 0 ? 0 : -1;
}

} // namespace

int check_pppoe_info(json_object *obj)
{
    // Passed to cgi_web_json as the check of the body, so the handler goes on only with a request
    // that passed these rules.
    static const cgi_key_rule rules[] = {{"enable", CGI_KEY_INT, 0, 1}};
    return cgi_check_keys(obj, rules);
}

int check_ddns_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {{"enable", CGI_KEY_INT, 0, 1}, {"updateFreq", CGI_KEY_INT, 0, INT32_MAX}};
    return cgi_check_keys(obj, rules);
}

int check_email_info(json_object *obj)
{
    // enableTls has three settings, 0 to 2, unlike the plain switches.
    static const cgi_key_rule rules[] = {
        {"smtpPort", CGI_KEY_INT, 0, INT32_MAX},
        {"enableTls", CGI_KEY_INT, 0, 2},
        {"enableAttach", CGI_KEY_INT, 0, 1},
        {"captureInterval", CGI_KEY_INT, 0, INT32_MAX},
    };
    return cgi_check_keys(obj, rules);
}

void on_get_pppoe_info(char *)
{
    pppoe_info row;
    std::memset(&row, 0, sizeof row);
    read_pppoe(qvpath::kDatabase, &row);
    char addr[32] = "0.0.0.0";
    net_get_ifaddr("ppp0", addr, sizeof addr);
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    json_object *o = obj.get();
    cgi_put_int(o, "enable", row.enable);
    cgi_put_int(o, "autoConnect", row.autoConnect);
    cgi_put_text(o, "userName", row.userName);
    // The key is answered with an empty text. A page that sends it back unchanged does no harm,
    // because the setting side keeps the stored password for an empty one.
    cgi_put_str(o, "password", "");
    cgi_put_str(o, "pppoeipaddr", addr);
    cgi_answer_json(o);
}

void on_set_pppoe_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_pppoe_info);
    if (!req)
        return;
    pppoe_info old;
    // Without the old row the password could not be carried over, so a failed read ends the
    // request before anything is written.
    if (!net_read_for_change(read_pppoe, &old))
        return;
    pppoe_info row;
    std::memset(&row, 0, sizeof row);
    // The stored password must be in place before in.secret runs, since secret only leaves the
    // field as it finds it. Every other field starts at zero, so a key the request lacks resets
    // its setting.
    std::memcpy(row.password, old.password, sizeof row.password);
    net_request in(req.get());
    row.enable = in.int_or("enable", 0);
    row.autoConnect = in.int_or("autoConnect", 0);
    in.text("userName", row.userName);
    in.secret("password", row.password);
    // One test after all the reads is enough, because a refusal stays marked in the request. The
    // store is not reached when any value was bad.
    if (in.bad() || !net_store(write_pppoe, &row))
        return;
    announce_change(kConfigPppoe, kParamPppoe);
}

void on_get_ddns_info(char *)
{
    ddns_info row;
    std::memset(&row, 0, sizeof row);
    read_ddns(qvpath::kDatabase, &row);
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    char mac0[18], mac1[18];
    // Fills both texts, though only the first is answered.
    get_mac_addr(mac0, mac1);
    json_object *o = obj.get();
    cgi_put_int(o, "enable", row.enable);
    cgi_put_text(o, "domain", row.domain);
    cgi_put_text(o, "userName", row.userName);
    cgi_put_str(o, "password", "");
    cgi_put_text(o, "hostName", row.hostName);
    cgi_put_text(o, "ddnsurl", row.ddnsurl);
    cgi_put_str(o, "freeDNSHash", "");
    cgi_put_int(o, "updateFreq", row.updateFreq);
    cgi_put_int(o, "http_port", row.httpPort);
    cgi_put_int(o, "rtsp_port", row.rtspPort);
    cgi_put_str(o, "mac", mac0);
    cgi_answer_json(o);
}

void on_set_ddns_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ddns_info);
    if (!req)
        return;
    ddns_info old;
    if (!net_read_for_change(read_ddns, &old))
        return;
    ddns_info row;
    std::memset(&row, 0, sizeof row);
    // Two secrets are carried over here, the password and the hash. Each is replaced on its own,
    // so a new password does not disturb the hash.
    std::memcpy(row.password, old.password, sizeof row.password);
    std::memcpy(row.freeDNSHash, old.freeDNSHash, sizeof row.freeDNSHash);
    net_request in(req.get());
    row.enable = in.int_or("enable", 0);
    in.text("domain", row.domain, net_text::host);
    in.text("userName", row.userName);
    in.secret("password", row.password);
    in.text("hostName", row.hostName, net_text::host);
    in.text("ddnsurl", row.ddnsurl);
    in.secret("freeDNSHash", row.freeDNSHash);
    // The setting keys of the ports differ from the names the reading answers.
    row.httpPort = in.int_or("http", 0);
    row.rtspPort = in.int_or("rtsp", 0);
    row.updateFreq = in.int_or("updateFreq", 0);
    if (in.bad() || !net_store(write_ddns, &row))
        return;
    announce_change(kConfigDdns, kParamDdns);
}

void on_get_ddns_status(char *)
{
    static const char kNone[1] = {0};
    // The request has no payload: the size is 0 and kNone merely supplies a valid pointer. No
    // answer is written here.
    cgi_core_call(on_network_ipc_callback, REQ_DDNS_STATUS_GET, kNone, 0, CGI_ANSWER_JSON);
}

void on_get_ddns_status_cb(int count, const void *payload)
{
    int32_t status;
    // status is set only when a first record could be taken, so nothing may use it before this
    // test.
    if (!cgi_first_record(count, payload, &status))
        return;
    // This call also sets the callback flag, so no cgi_callback_done follows.
    net_answer_key_done("status", status);
}

void on_get_email_info(char *)
{
    email_info row;
    std::memset(&row, 0, sizeof row);
    read_email(qvpath::kDatabase, &row);
    port_info port;
    std::memset(&port, 0, sizeof port);
    read_port(qvpath::kDatabase, &port);
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    if (!obj || !list) {
        // The array is not yet part of the object and must be released by hand; json-c accepts
        // null here. JsonPtr releases the object.
        json_object_put(list);
        return;
    }
    json_object *o = obj.get();
    cgi_put_int(o, "enable", row.enable);
    cgi_put_text(o, "userName", row.userName);
    cgi_put_str(o, "password", "");
    cgi_put_text(o, "smtpServer", row.smtpServer);
    cgi_put_int(o, "smtpPort", row.smtpPort);
    cgi_put_text(o, "senderAddr", row.senderAddr);
    cgi_put_text(o, "senderName", row.senderName);
    cgi_put_int(o, "enableTls", row.enableTls);
    cgi_put_int(o, "enableAttach", row.enableAttach);
    cgi_put_int(o, "captureInterval", row.captureInterval);
    // These two keys come from the port row, not the mail row; the setting handler writes them
    // back there.
    cgi_put_int(o, "enableHostName", port.enableHostName);
    cgi_put_text(o, "hostName", port.hostName);
    // Every slot gets an entry, empty ones too, so positions in the array match the slots when the
    // page sends it back.
    for (const email_receiver &r : row.receivers) {
        json_object *e = json_object_new_object();
        cgi_put_text(e, "receiverAddr", r.addr);
        cgi_put_text(e, "receiverName", r.name);
        if (e)
            json_object_array_add(list, e);
    }
    // The object owns the array from here on, so it must not be released separately.
    json_object_object_add(o, "receivers", list);
    cgi_answer_json(o);
}

void on_set_email_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_email_info);
    if (!req)
        return;
    email_info row;
    port_info port;
    // The new values are read over the stored row, unlike the other two pages, so the password and
    // any field not named below stay. Text and number keys the request lacks are still reset.
    if (!net_read_for_change(read_email, &row))
        return;
    // This row only carries the two host-name fields to store_mail_change; its zeros are never
    // stored.
    std::memset(&port, 0, sizeof port);
    net_request in(req.get());
    row.enable = in.int_or("enable", 0);
    in.text("userName", row.userName);
    in.secret("password", row.password);
    in.text("smtpServer", row.smtpServer, net_text::server);
    row.smtpPort = in.int_or("smtpPort", 0);
    row.enableTls = in.int_or("enableTls", 0);
    row.enableAttach = in.int_or("enableAttach", 0);
    row.captureInterval = in.int_or("captureInterval", 0);
    in.text("senderName", row.senderName);
    in.text("senderAddr", row.senderAddr, net_text::mail);
    json_object *list = qv_json_get(req.get(), "receivers");
    // Entry i fills slot i. With one entry sent, slot 0 takes it and the later slots are emptied;
    // entries beyond QVDB_MAIL_RECEIVERS are ignored.
    for (size_t i = 0; i < QVDB_MAIL_RECEIVERS; i++) {
        // A receiver the array lacks is cleared.
        net_request r(qv_json_array_get(list, i));
        email_receiver &dst = row.receivers[i];
        r.text("receiverName", dst.name);
        r.text("receiverAddr", dst.addr, net_text::mail);
        // Each receiver has its own net_request, so its refusal has to be handed to the outer one.
        // Otherwise a bad address would go unnoticed by the test before the store.
        if (r.bad())
            in.refuse();
    }
    port.enableHostName = in.int_or("enableHostName", 0);
    in.text("hostName", port.hostName, net_text::host);
    // Both rows have only been changed in memory so far, so leaving here keeps the database as it
    // was.
    if (in.bad())
        return;
    mail_change c{&row, &port};
    // The mail and port rows go through one transaction, and the change is announced only when it
    // returns 0.
    if (qvdb_transaction(qvpath::kDatabase, store_mail_change, &c) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    announce_change(kConfigMail, kParamMail);
}

void on_test_email(char *)
{
    mail_test_payload pay;
    // The whole structure is sent, so it is cleared first to keep leftover stack bytes out of the
    // message. Nothing from the page's request goes into it.
    std::memset(&pay, 0, sizeof pay);
    qv_copy_text(pay.text, "testmail");
    cgi_core_call(on_network_ipc_callback, REQ_MAIL_TEST, &pay, static_cast<int>(sizeof pay), CGI_ANSWER_TEXT);
}

void on_test_email_cb(int count, const void *payload)
{
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    // Only status 0 counts as success; every other value is answered as "ERROR".
    cgi_writeback_webserver(CGI_ANSWER_TEXT, status == 0 ? "OK" : "ERROR");
    // The answer was written directly, so the callback flag has to be set here as well.
    cgi_callback_done(1);
}

// Address-conflict tests, multicast, default route, SNMP, PoE maximum and access flag.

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

// {key: value} as the whole JSON answer; nothing when no object can be made.
void answer_one_int(const char *key, int32_t value)
{
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    cgi_put_int(obj.get(), key, value);
    cgi_answer_json(obj.get());
}

// The integer fields of the SNMP row and their keys.
struct snmp_int {
    // Pairs a JSON key with a pointer to the int32_t member it fills, so a loop can set the member
    // as row.*f.field.
    const char *key;
    int32_t snmp_info::*field;
};
// Used only for setting: on_get_snmp_info writes the same nine keys by hand, so a field added here
// has to be added there too. The port is left out because it has its own range and is compared
// with the stored one.
const snmp_int kSnmpInts[] = {
    {"v1_enable", &snmp_info::v1_enable},
    {"v2c_enable", &snmp_info::v2c_enable},
    {"v3_enable", &snmp_info::v3_enable},
    {"read_level_security", &snmp_info::read_level_security},
    {"read_auth_algorithm", &snmp_info::read_auth_algorithm},
    {"read_pri_algorithm", &snmp_info::read_pri_algorithm},
    {"write_level_security", &snmp_info::write_level_security},
    {"write_auth_algorithm", &snmp_info::write_auth_algorithm},
    {"write_pri_algorithm", &snmp_info::write_pri_algorithm},
};

} // namespace

// Last step of the multicast and default route callbacks, which pass the core service's result
// word on unchanged. The callback flag is raised after the answer on both paths, so an error
// answer ends the request as well.
void net_answer_key_done(const char *key, int32_t value)
{
    JsonPtr obj(json_object_new_object());
    if (!obj) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    } else {
        cgi_put_int(obj.get(), key, value);
        cgi_answer_json(obj.get());
    }
    cgi_callback_done(1);
}

void on_ip_conflict(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    ip_conflict_payload pay;
    // All 20 bytes are sent, not just the text, so whatever the address does not fill must be zero
    // rather than stack content.
    std::memset(&pay, 0, sizeof pay);
    net_request in(req.get());
    in.text("ip", pay.ip, net_text::address);
    // Problems found while reading fields collect in the request object; they are asked for once,
    // before anything is sent.
    if (in.bad()) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_call(on_network_ipc_callback, REQ_IP_CONFLICT_CHECK, &pay, static_cast<int>(sizeof pay),
                  CGI_ANSWER_TEXT);
}

void on_ip_conflict_by_dev(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    ip_conflict_dev_payload pay;
    std::memset(&pay, 0, sizeof pay);
    net_request in(req.get());
    in.text("dev", pay.dev, net_text::dev);
    in.text("ip", pay.ip, net_text::address);
    if (in.bad()) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_call(on_network_ipc_callback, REQ_IP_CONFLICT_CHECK_BY_DEV, &pay, static_cast<int>(sizeof pay),
                  CGI_ANSWER_TEXT);
}

void on_ip_conflict_cb(int count, const void *payload)
{
    int32_t taken;
    // taken has no value until this succeeds. Without a record nothing is answered and the
    // callback flag stays unset.
    if (!cgi_first_record(count, payload, &taken))
        return;
    // The record is a yes/no word, not the text to send: 0 becomes "0", and any other value, such
    // as 1, becomes "-1".
    cgi_writeback_webserver(CGI_ANSWER_TEXT, taken != 0 ? "-1" : "0");
    cgi_callback_done(1);
}

void on_cgi_get_multicast(char *)
{
    JsonPtr obj(json_object_new_object());
    if (!obj) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    multicast_info row;
    // The result of the read is not looked at, so zeroing gives the answer defined values for
    // whatever the read leaves unfilled.
    std::memset(&row, 0, sizeof row);
    read_multicast(qvpath::kDatabase, &row);
    cgi_put_int(obj.get(), "enable", row.enable);
    cgi_put_text(obj.get(), "ip", row.ip);
    cgi_answer_json(obj.get());
}

void on_cgi_set_multicast(char *data)
{
    JsonPtr req = cgi_web_object(data);
    multicast_info row;
    std::memset(&row, 0, sizeof row);
    // The database is read only when the request parsed. The stored row is the base of the change:
    // what the two field reads below leave alone is written back as it was.
    if (!req || read_multicast(qvpath::kDatabase, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    net_request in(req.get());
    in.int_opt("enable", &row.enable);
    in.text_opt("ip", row.ip, net_text::address);
    // A bad field stops the write through the short circuit, and the core service is called only
    // once the database holds the new row.
    if (in.bad() || write_multicast(qvpath::kDatabase, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_call(on_network_ipc_callback, REQ_MULTICAST_SET, &row, static_cast<int>(sizeof row), CGI_ANSWER_JSON);
}

void on_cgi_set_multicast_cb(int count, const void *payload)
{
    int32_t res;
    if (cgi_first_record(count, payload, &res))
        net_answer_key_done("res", res);
}

void on_cgi_set_default_route(char *data)
{
    JsonPtr req = cgi_web_object(data);
    // write_network stores a whole row, so the stored one is loaded first and only defaultRoute is
    // replaced.
    network_info row;
    std::memset(&row, 0, sizeof row);
    if (!req || read_network(qvpath::kDatabase, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    net_request in(req.get());
    // The fallback is 0, not the stored route.
    row.defaultRoute = in.int_or("defaultRoute", 0);
    if (in.bad() || write_network(qvpath::kDatabase, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The request carries just this 4-byte value, unlike the multicast request, which sends its
    // whole row.
    int32_t route = row.defaultRoute;
    cgi_core_call(on_network_ipc_callback, REQ_DEFAULT_ROUTE_SET, &route, static_cast<int>(sizeof route),
                  CGI_ANSWER_JSON);
}

void on_cgi_set_default_route_cb(int count, const void *payload)
{
    int32_t res;
    if (cgi_first_record(count, payload, &res))
        net_answer_key_done("res", res);
}

void on_get_snmp_info(char *)
{
    snmp_info row;
    std::memset(&row, 0, sizeof row);
    read_snmp(qvpath::kDatabase, &row);
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    json_object *o = obj.get();
    // The communities and the SNMPv3 passwords are credentials: never answered.
    cgi_put_int(o, "v1_enable", row.v1_enable);
    cgi_put_int(o, "v2c_enable", row.v2c_enable);
    cgi_put_str(o, "write_community", "");
    cgi_put_str(o, "read_community", "");
    cgi_put_int(o, "v3_enable", row.v3_enable);
    cgi_put_text(o, "read_security_name", row.read_security_name);
    cgi_put_int(o, "read_level_security", row.read_level_security);
    cgi_put_int(o, "read_auth_algorithm", row.read_auth_algorithm);
    cgi_put_str(o, "read_auth_password", "");
    cgi_put_int(o, "read_pri_algorithm", row.read_pri_algorithm);
    cgi_put_str(o, "read_pri_password", "");
    cgi_put_text(o, "write_security_name", row.write_security_name);
    cgi_put_int(o, "write_level_security", row.write_level_security);
    cgi_put_int(o, "write_auth_algorithm", row.write_auth_algorithm);
    cgi_put_str(o, "write_auth_password", "");
    cgi_put_int(o, "write_pri_algorithm", row.write_pri_algorithm);
    cgi_put_str(o, "write_pri_password", "");
    cgi_put_int(o, "port", row.port);
    // These four ports come from the port row, not the SNMP row. They are for display only:
    // on_set_snmp_info does not read them back.
    port_info port;
    std::memset(&port, 0, sizeof port);
    read_port(qvpath::kDatabase, &port);
    cgi_put_int(o, "sshPort", port.sshPort);
    cgi_put_int(o, "httpPort", port.httpPort);
    cgi_put_int(o, "rtspPort", port.rtspPort);
    cgi_put_int(o, "httpsPort", port.httpsPort);
    cgi_answer_json(o);
}

void on_set_snmp_info(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    snmp_info row;
    if (!net_read_for_change(read_snmp, &row))
        return;
    // Has to be copied before the next reads overwrite row.port, since net_port_refused needs both
    // the new and the old port.
    const int32_t stored_port = row.port;
    net_request in(req.get());
    row.port = in.int_or("port", 0, 1, 65535);
    // The fallback is 0 for each of these fields, so their stored values do not serve as defaults.
    for (const snmp_int &f : kSnmpInts)
        row.*f.field = in.int_or(f.key, 0);
    in.text("read_security_name", row.read_security_name);
    in.text("write_security_name", row.write_security_name);
    // The six secrets are read into the row loaded from the database. on_get_snmp_info never shows
    // their stored text, so the page cannot send it back.
    in.secret("read_auth_password", row.read_auth_password);
    in.secret("read_pri_password", row.read_pri_password);
    in.secret("write_auth_password", row.write_auth_password);
    in.secret("write_pri_password", row.write_pri_password);
    in.secret("write_community", row.write_community);
    in.secret("read_community", row.read_community);
    // With v1 and v2c off no community is in use: turning them off clears both.
    if (row.v1_enable == 0 && row.v2c_enable == 0) {
        // Must follow the secret() reads, which could otherwise fill the communities again. The
        // test uses the new switches: v1 at 0 with v2c at 1 keeps both communities.
        std::memset(row.write_community, 0, sizeof row.write_community);
        std::memset(row.read_community, 0, sizeof row.read_community);
    }
    if (in.bad())
        return;
    // Refused before the store, so the database keeps its old row, and the page gets a text of its
    // own for this case.
    if (net_port_refused(row.port, stored_port)) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "POE_Port_Error");
        return;
    }
    if (!net_store(write_snmp, &row))
        return;
    // Sent only after the row is stored, so the core service does not hear of a change the
    // database lacks.
    cgi_core_notify_config_change(on_network_ipc_callback, kConfigSnmp);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_poe_max(char *) { answer_one_int("max_poe_num", get_param_int(qvpath::kDatabase, "max_poe_num", 0)); }

// The answer key differs from the stored parameter: "ch_access" is read and "access" is answered,
// with 0 as the fallback.
void on_get_access_info(char *) { answer_one_int("access", get_param_int(qvpath::kDatabase, "ch_access", 0)); }

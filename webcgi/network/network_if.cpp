// Network interfaces: the two-port and the bonded form, IPv6 read live where the stored
// values are not in force, the restart and the configured MAC.

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/paths.h"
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

// Turns the stored network row into JSON for the page and a request's JSON back into that row.
// Reading picks the two-port or the bonded form and writes it through shared key tables, so both
// directions use the same key names. Writing loads the stored row first, lays the request's fields
// over it, stores it in one step and only then notifies the core service, logs the operation and
// answers. The mode decides which group of the row is touched: eth0 and eth1, or bond.
constexpr int kOpChange = 204;
constexpr int kParamNetwork = 914;
constexpr int kMainException = 32;
constexpr int kOpIpConflict = 406;
// These name the values of an interface's IPv6 type, which read_v6 accepts from 0 to 2. Type 0
// answers the stored values, type 1 answers them only when address and prefix are both filled, and
// type 2 answers what the interface holds now.
constexpr int kIp6Stored = 0;
constexpr int kIp6StoredIfSet = 1;
constexpr int kIp6NoGateway = 2;

// The keys of one interface's IPv4 settings; suffix "" for the first, "2" for the second
// port. The DNS keys of the second port are "DNS12" and "DNS22".
struct v4_keys {
    // The mac key is used for answers only; read_v4 does not look for it, so a MAC sent in a
    // request changes nothing.
    const char *enable, *type, *ip, *mask, *gw, *mtu, *dns1, *dns2, *mac;
};
const v4_keys kFirst = {"enableNetwork1", "networkType", "ipAddr", "netmask", "gateway",
                        "mtu",            "DNS1",        "DNS2",   "macAddr"};
const v4_keys kSecond = {"enableNetwork2", "networkType2", "ipAddr2", "netmask2", "gateway2",
                         "mtu2",           "DNS12",        "DNS22",   "macAddr2"};

struct v6_keys {
    const char *type, *addr, *prefix, *gw;
};
const v6_keys kFirst6 = {"ip6networkType", "ip6Addr", "ip6netmask", "ip6gateway"};
const v6_keys kSecond6 = {"ip6networkType2", "ip6Addr2", "ip6netmask2", "ip6gateway2"};

// The IPv6 trio of one interface: the stored values when they are in force, else what the
// interface holds now (a value that cannot be read is left out).
void put_ipv6(json_object *o, const v6_keys &k, int32_t type, const net_if_v6 &v6, const char *ifname)
{
    // Type 1 with a stored address but an empty prefix counts as not in force, so all three values
    // are then read live rather than mixed with stored ones.
    bool stored = type == kIp6Stored ||
                  (type == kIp6StoredIfSet && v6.ip6Addr[0] != '\0' && v6.ip6netmask[0] != '\0');
    if (stored) {
        cgi_put_text(o, k.addr, v6.ip6Addr);
        cgi_put_text(o, k.prefix, v6.ip6netmask);
        cgi_put_text(o, k.gw, v6.ip6gateway);
        return;
    }
    char addr[64] = {}, prefix[16] = {}, gw[64] = {};
    // The first argument is 1 for type 1 and 0 for type 2. Address and prefix come from one call,
    // so they are answered together or not at all.
    if (net_get_ipv6_ifaddr(type == kIp6StoredIfSet ? 1 : 0, ifname, addr, prefix) == 0) {
        cgi_put_str(o, k.addr, addr);
        cgi_put_str(o, k.prefix, prefix);
    }
    // The gateway is looked up with 0 first and with 1 only if that fails. It does not depend on
    // the address lookup, so a gateway can be answered without an address.
    if (net_get_ipv6_gateway2(0, ifname, gw) == 0 || net_get_ipv6_gateway2(1, ifname, gw) == 0)
        cgi_put_str(o, k.gw, gw);
}

// The IPv4 keys are split into a head and a tail because the two forms put different keys between
// them: put_port places the IPv6 keys and the MAC there, the bonded form only the MAC.
void put_v4_head(json_object *o, const v4_keys &k, const net_if_v4 &v4)
{
    cgi_put_int(o, k.enable, v4.enable);
    cgi_put_int(o, k.type, v4.networkType);
    cgi_put_text(o, k.ip, v4.ipAddr);
    cgi_put_text(o, k.mask, v4.netmask);
    cgi_put_text(o, k.gw, v4.gateway);
}

void put_v4_tail(json_object *o, const v4_keys &k, const net_if_v4 &v4)
{
    cgi_put_text(o, k.dns1, v4.DNS1);
    cgi_put_text(o, k.dns2, v4.DNS2);
    cgi_put_int(o, k.mtu, v4.mtu);
}

void put_port(json_object *o, const v4_keys &k, const v6_keys &k6, const net_if_v4 &v4, int32_t type6,
              const net_if_v6 &v6, const char *ifname, const char *mac)
{
    put_v4_head(o, k, v4);
    cgi_put_int(o, k6.type, type6);
    put_ipv6(o, k6, type6, v6, ifname);
    cgi_put_str(o, k.mac, mac);
    put_v4_tail(o, k, v4);
}

// The record already holds the stored values when this runs. A refused field is not reported here
// but shows up in in.bad(), which the caller must test before it stores anything.
void read_v4(net_request &in, const v4_keys &k, net_if_v4 *v4)
{
    in.int_opt(k.enable, &v4->enable, 0, 1);
    in.int_opt(k.type, &v4->networkType, 0, 1);
    in.text_opt(k.ip, v4->ipAddr, net_text::ipv4);
    in.text_opt(k.mask, v4->netmask, net_text::ipv4);
    in.text_opt(k.gw, v4->gateway, net_text::ipv4);
    in.int_opt(k.mtu, &v4->mtu, 576, 9000);
    in.text_opt(k.dns1, v4->DNS1, net_text::ipv4);
    in.text_opt(k.dns2, v4->DNS2, net_text::ipv4);
}

// The gateway of an interface whose type is 2 is never taken from a request.
void read_v6(net_request &in, const v6_keys &k, int32_t *type, net_if_v6 *v6)
{
    // The type has to be read before the gateway, because the test below uses the new type. With 0
    // stored and 2 in the request, a gateway sent along is ignored and the stored one stays.
    in.int_opt(k.type, type, 0, 2);
    in.text_opt(k.addr, v6->ip6Addr, net_text::ipv6);
    in.text_opt(k.prefix, v6->ip6netmask, net_text::prefix6);
    if (*type != kIp6NoGateway)
        in.text_opt(k.gw, v6->ip6gateway, net_text::ipv6);
}

} // namespace

// Covers only the mode, enable and type numbers. The limits for addresses, prefixes and the MTU
// sit in read_v4 and read_v6.
int check_network_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"mode", CGI_KEY_INT, 0, 2},           {"enableNetwork1", CGI_KEY_INT, 0, 1},
        {"networkType", CGI_KEY_INT, 0, 1},    {"enableNetwork2", CGI_KEY_INT, 0, 1},
        {"networkType2", CGI_KEY_INT, 0, 1},
    };
    return cgi_check_keys(obj, rules);
}

void on_get_network_info(char *data)
{
    if (!data)
        return;
    network_info row;
    // Fields that the read does not fill are answered as 0 or as empty text.
    std::memset(&row, 0, sizeof row);
    read_network(qvpath::kDatabase, &row);
    // The text only picks the form; "mode" answers the stored mode.
    long form = std::strtol(data, nullptr, 10);
    // strtol gives 0 for text that does not begin with a number, so such text selects form 0
    // rather than the stored mode. The fallback is for numbers outside the range: 9 shows the form
    // of the mode in force.
    if (form < NET_MODE_MULTI || form > NET_MODE_BOND_PRIMARY)
        form = row.mode;
    char mac0[18], mac1[18];
    get_mac_addr(mac0, mac1);

    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    json_object *o = obj.get();
    // Both bond modes share one form and reuse the first port's keys, so the page finds the bond's
    // values under names such as "ipAddr". The live IPv6 values come from bond0.
    if (form == NET_MODE_BOND || form == NET_MODE_BOND_PRIMARY) {
        cgi_put_int(o, "mode", row.mode);
        cgi_put_text(o, "hostName", row.hostName);
        cgi_put_int(o, "primaryNet", row.primaryNet);
        put_v4_head(o, kFirst, row.bond);
        cgi_put_str(o, "macAddr", mac0);
        put_v4_tail(o, kFirst, row.bond);
        cgi_put_int(o, "ip6networkType", row.bond_ip6networkType);
        put_ipv6(o, kFirst6, row.bond_ip6networkType, row.bond_v6, "bond0");
    } else if (form == NET_MODE_MULTI) {
        cgi_put_int(o, "mode", row.mode);
        cgi_put_text(o, "hostName", row.hostName);
        put_port(o, kFirst, kFirst6, row.eth0, row.eth0_ip6networkType, row.eth0_v6, "eth0", mac0);
        put_port(o, kSecond, kSecond6, row.eth1, row.eth1_ip6networkType, row.eth1_v6, "eth1", mac1);
    }
    // Put for either form. If the stored mode fits neither form, this is the only key in the
    // answer.
    cgi_put_int(o, "defaultRoute", row.defaultRoute);
    cgi_answer_json(o);
}

void on_set_network_info(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    network_info row;
    // The whole row is loaded because the whole row is handed to the writer; the group that the
    // request does not address keeps its stored values.
    if (!net_read_for_change(read_network, &row))
        return;
    net_request in(req.get());
    // The mode must be read before the rest, since the new mode and not the stored one chooses the
    // fields below.
    in.int_opt("mode", &row.mode, NET_MODE_MULTI, NET_MODE_BOND_PRIMARY);
    // These two are not part of the row: slaveClear is passed to the core service, and Conflict
    // adds a second log entry.
    int32_t conflict = in.int_or("Conflict", 0);
    int32_t slave_clear = in.int_or("slaveClear", 0);
    if (row.mode == NET_MODE_BOND_PRIMARY)
        in.int_opt("primaryNet", &row.primaryNet);
    if (row.mode == NET_MODE_MULTI) {
        read_v4(in, kFirst, &row.eth0);
        read_v4(in, kSecond, &row.eth1);
        read_v6(in, kFirst6, &row.eth0_ip6networkType, &row.eth0_v6);
        read_v6(in, kSecond6, &row.eth1_ip6networkType, &row.eth1_v6);
        in.int_opt("defaultRoute", &row.defaultRoute);
    } else {
        read_v4(in, kFirst, &row.bond);
        read_v6(in, kFirst6, &row.bond_ip6networkType, &row.bond_v6);
    }
    // Tested once after all the reads, so one refused field keeps the whole request from being
    // stored.
    if (in.bad())
        return;
    if (!net_store(row.mode == NET_MODE_MULTI ? write_network_muti : write_network_bond, &row))
        return;
    // Sent after each successful store, with 0 as well when the request does not ask for a clear,
    // and ahead of the configuration notice.
    cgi_core_notify(on_network_ipc_callback, REQ_NETWORK_SLAVE_CLEAR, &slave_clear, static_cast<int>(sizeof slave_clear));
    cgi_core_notify_config_change(on_network_ipc_callback, kConfigNetwork);
    op_log_info rec;
    if (cgi_op_log_prepare(&rec, kOpChange, kParamNetwork, -1) == 0) {
        cgi_op_log_send(on_network_ipc_callback, &rec);
        // The second entry reuses the prepared record and changes only its two types, so it must
        // follow the first send. If the preparation fails neither entry is sent, yet the request
        // is still answered with OK.
        if (conflict == 1) {
            rec.main_type = kMainException;
            rec.sub_type = kOpIpConflict;
            cgi_op_log_send(on_network_ipc_callback, &rec);
        }
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_network_mode(char *)
{
    // -1 is what the page gets when the read sets no mode.
    int mode = -1;
    read_network_mode(qvpath::kDatabase, &mode);
    char buf[16];
    qv_format(buf, sizeof buf, "%d", mode);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, buf);
}

void on_restart_network(char *)
{
    network_restart_payload pay;
    std::memset(&pay, 0, sizeof pay);
    cgi_start_ipc(on_network_ipc_callback, REQ_NETWORK_RESTART, static_cast<int>(sizeof pay), &pay, 1);
    // OK tells the page that the restart was asked for, not that it has finished.
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    cgi_stop_ipc();
}

// Puts a colon after each second character as long as a letter or digit follows: "001A2B" becomes
// "00:1A:2B" with none at the end. Pairs are counted from the start of the text, so the input must
// be plain digits without separators. Output stops at 31 characters to leave room for the NUL.
void net_mac_with_colons(const char *mac, char out[32])
{
    size_t n = 0;
    for (size_t i = 0; mac[i] && n < 31; i++) {
        out[n++] = mac[i];
        // The cast matters because isalnum is undefined for negative char values. Looking at mac[i
        // + 1] stays inside the text, as mac[i] is not its NUL.
        if ((i % 2) == 1 && std::isalnum(static_cast<unsigned char>(mac[i + 1])) && n < 31)
            out[n++] = ':';
    }
    out[n] = '\0';
}

void on_get_mac0(char *)
{
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    // Cleared so that "mac0" is answered as empty text when the read puts nothing here.
    char mac[32] = {};
    read_mac_conf(mac, sizeof mac);
    char out[32];
    net_mac_with_colons(mac, out);
    cgi_put_str(obj.get(), "mac0", out);
    cgi_answer_json(obj.get());
}

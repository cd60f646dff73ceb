/*
 * Defines the fixed-layout records in which network settings are stored, and the calls that read
 * and write them. The structs are handed to the database as raw bytes with their sizeof, so field
 * order, widths and reserved gaps are part of the stored format, and the size and offset lines
 * after the structs spell that layout out. Most records are one row for the recorder; push events
 * are kept per channel. The network record is the special one: two page forms share it, and their
 * writers merge into the stored row instead of replacing it.
 */
#pragma once
// Rows of the network settings: time, interfaces, ports and push messages, dial-up, dynamic
// DNS, mail, multicast and SNMP. Every operation takes the database path first and returns
// 0 on success, -1 on failure (a failed read leaves the row untouched).

#include <cstdint>

#include "common/record.h"

// Three texts sit between two groups of integers: 8 + 32 + 32 + 64 = 136 is where syncEnable
// starts, and three more integers end the row at 148.
struct time_info {
    int32_t ntpEnable;
    int32_t dstEnable;
    char timeZone[32];
    char timeZoneName[32];
    char ntpServer[64];
    int32_t syncEnable;
    int32_t syncInterval;
    int32_t syncPc;
};
QV_RECORD(time_info, 148);
QV_OFFSET(time_info, dstEnable, 4);
QV_OFFSET(time_info, timeZone, 8);
QV_OFFSET(time_info, timeZoneName, 40);
QV_OFFSET(time_info, ntpServer, 72);
QV_OFFSET(time_info, syncEnable, 136);
QV_OFFSET(time_info, syncInterval, 140);
QV_OFFSET(time_info, syncPc, 144);

// The IPv4 settings of one interface (bond0, eth0 or eth1).
struct net_if_v4 {
    int32_t enable;
    int32_t networkType;
    char ipAddr[16];
    char netmask[16];
    char gateway[16];
    char DNS1[16];
    char DNS2[16];
    // Follows five 16-byte texts: 8 + 5 * 16 = 88.
    int32_t mtu;
};
QV_RECORD(net_if_v4, 92);
QV_OFFSET(net_if_v4, ipAddr, 8);
QV_OFFSET(net_if_v4, DNS2, 72);
QV_OFFSET(net_if_v4, mtu, 88);

// The stored IPv6 settings of one interface.
struct net_if_v6 {
    // Wider than the IPv4 texts, since a fully written IPv6 address takes 39 characters.
    char ip6Addr[64];
    char ip6netmask[16];
    char ip6gateway[64];
};
QV_RECORD(net_if_v6, 144);
QV_OFFSET(net_if_v6, ip6netmask, 64);
QV_OFFSET(net_if_v6, ip6gateway, 80);

// Mode 0 belongs to the two-port form, modes 1 and 2 to the bonded form.
enum : int32_t { NET_MODE_MULTI = 0, NET_MODE_BOND = 1, NET_MODE_BOND_PRIMARY = 2 };

// Holds both forms side by side, whichever mode is in force, so switching the mode does not lose
// the other form's settings. IPv4 and IPv6 blocks of an interface are not adjacent; go by the
// offsets below when changing the layout.
struct network_info {
    int32_t mode;
    char hostName[128];
    // These bytes carry a stored value through a form write, as does reserved1 below; they are not
    // free for scratch use.
    uint8_t reserved0[4];
    // Part of the bonded form: write_network_muti leaves it as stored.
    int32_t primaryNet;
    net_if_v4 bond;
    net_if_v4 eth0;
    net_if_v4 eth1;
    uint8_t reserved1[36];
    net_if_v6 eth0_v6;
    net_if_v6 eth1_v6;
    int32_t eth0_ip6networkType;
    int32_t eth1_ip6networkType;
    net_if_v6 bond_v6;
    int32_t bond_ip6networkType;
    // Part of the two-port form, although it stands after the bonded fields; write_network_bond
    // leaves it as stored.
    int32_t defaultRoute;
};
QV_RECORD(network_info, 900);
QV_OFFSET(network_info, hostName, 4);
QV_OFFSET(network_info, reserved0, 132);
QV_OFFSET(network_info, primaryNet, 136);
QV_OFFSET(network_info, bond, 140);
QV_OFFSET(network_info, eth0, 232);
QV_OFFSET(network_info, eth1, 324);
QV_OFFSET(network_info, reserved1, 416);
QV_OFFSET(network_info, eth0_v6, 452);
QV_OFFSET(network_info, eth1_v6, 596);
QV_OFFSET(network_info, eth0_ip6networkType, 740);
QV_OFFSET(network_info, eth1_ip6networkType, 744);
QV_OFFSET(network_info, bond_v6, 748);
QV_OFFSET(network_info, bond_ip6networkType, 892);
QV_OFFSET(network_info, defaultRoute, 896);

// Five integers put hostName at 20; its 256 bytes end at 276, a multiple of 4, so the integers
// after it need no gap.
struct port_info {
    int32_t enableSsh;
    int32_t sshPort;
    int32_t httpPort;
    int32_t rtspPort;
    int32_t servicePort;
    char hostName[256];
    int32_t enableHostName;
    int32_t httpsPort;
    uint8_t reserved[4];
};
QV_RECORD(port_info, 288);
QV_OFFSET(port_info, servicePort, 16);
QV_OFFSET(port_info, hostName, 20);
QV_OFFSET(port_info, enableHostName, 276);
QV_OFFSET(port_info, httpsPort, 280);
QV_OFFSET(port_info, reserved, 284);

// Upper limit of one read_push_msg_events call, one row for each channel 0..63.
#define QVDB_PUSH_ROWS 64

// The channel is the row's key as well as a field, so it must be set before the row is written.
struct push_msg_event {
    int32_t channel;
    int32_t pushType;
};
QV_RECORD(push_msg_event, 8);

// The recorder's push position text.
struct push_msg_nvr_event {
    char pos[65];
};
// A lone char array has alignment 1, so the odd size of 65 stands without padding.
QV_RECORD(push_msg_nvr_event, 65);

struct pppoe_info {
    int32_t enable;
    int32_t autoConnect;
    char userName[64];
    char password[64];
};
QV_RECORD(pppoe_info, 136);
QV_OFFSET(pppoe_info, userName, 8);
QV_OFFSET(pppoe_info, password, 72);

// The texts have lengths divisible by 4, so the integers stay aligned without gaps: 4 + 64 + 32 +
// 32 + 128 + 128 = 388 for updateFreq.
struct ddns_info {
    int32_t enable;
    char domain[64];
    char userName[32];
    char password[32];
    char hostName[128];
    char freeDNSHash[128];
    int32_t updateFreq;
    int32_t httpPort;
    int32_t rtspPort;
    char ddnsurl[128];
};
QV_RECORD(ddns_info, 528);
QV_OFFSET(ddns_info, domain, 4);
QV_OFFSET(ddns_info, userName, 68);
QV_OFFSET(ddns_info, password, 100);
QV_OFFSET(ddns_info, hostName, 132);
QV_OFFSET(ddns_info, freeDNSHash, 260);
QV_OFFSET(ddns_info, updateFreq, 388);
QV_OFFSET(ddns_info, httpPort, 392);
QV_OFFSET(ddns_info, rtspPort, 396);
QV_OFFSET(ddns_info, ddnsurl, 400);

// Used as an array element inside email_info, so a change of its size moves the end of that record
// too.
struct email_receiver {
    int32_t reserved0;
    char addr[65];
    char name[65];
    // Fills 4 + 65 + 65 = 134 up to 136, which keeps reserved0 of the next array element on a
    // 4-byte boundary.
    uint8_t reserved1[2];
};
QV_RECORD(email_receiver, 136);
QV_OFFSET(email_receiver, addr, 4);
QV_OFFSET(email_receiver, name, 69);

#define QVDB_MAIL_RECEIVERS 3

struct email_info {
    int32_t enable;
    char userName[65];
    char password[65];
    char smtpServer[65];
    // Three 65-byte texts after enable end at 199; this byte brings smtpPort to 200. Naming the
    // gap makes it part of the record instead of hidden padding.
    uint8_t reserved0[1];
    int32_t smtpPort;
    char senderAddr[65];
    char senderName[65];
    uint8_t reserved1[2];
    int32_t enableTls;
    int32_t enableAttach;
    int32_t captureInterval;
    // Starts at 348 and takes 3 * 136 = 408 bytes, which gives the 756 of the whole record.
    // Raising QVDB_MAIL_RECEIVERS therefore changes the stored size.
    email_receiver receivers[QVDB_MAIL_RECEIVERS];
};
QV_RECORD(email_info, 756);
QV_OFFSET(email_info, userName, 4);
QV_OFFSET(email_info, password, 69);
QV_OFFSET(email_info, smtpServer, 134);
QV_OFFSET(email_info, reserved0, 199);
QV_OFFSET(email_info, smtpPort, 200);
QV_OFFSET(email_info, senderAddr, 204);
QV_OFFSET(email_info, senderName, 269);
QV_OFFSET(email_info, reserved1, 334);
QV_OFFSET(email_info, enableTls, 336);
QV_OFFSET(email_info, enableAttach, 340);
QV_OFFSET(email_info, captureInterval, 344);
QV_OFFSET(email_info, receivers, 348);

struct multicast_info {
    int32_t enable;
    char ip[65];
    // Rounds 4 + 65 = 69 up to 72, a multiple of the integer alignment.
    uint8_t reserved[3];
};
QV_RECORD(multicast_info, 72);
QV_OFFSET(multicast_info, ip, 4);
QV_OFFSET(multicast_info, reserved, 69);

// The read and write accounts have the same field sequence of 204 bytes, one from 140 and one from
// 344, so a change to one group normally needs its twin in the other.
struct snmp_info {
    int32_t v1_enable;
    int32_t v2c_enable;
    char write_community[64];
    char read_community[64];
    int32_t v3_enable;
    char read_security_name[64];
    int32_t read_level_security;
    int32_t read_auth_algorithm;
    char read_auth_password[64];
    int32_t read_pri_algorithm;
    char read_pri_password[64];
    char write_security_name[64];
    int32_t write_level_security;
    int32_t write_auth_algorithm;
    char write_auth_password[64];
    int32_t write_pri_algorithm;
    char write_pri_password[64];
    int32_t port;
};
QV_RECORD(snmp_info, 552);
QV_OFFSET(snmp_info, write_community, 8);
QV_OFFSET(snmp_info, read_community, 72);
QV_OFFSET(snmp_info, v3_enable, 136);
QV_OFFSET(snmp_info, read_security_name, 140);
QV_OFFSET(snmp_info, read_level_security, 204);
QV_OFFSET(snmp_info, read_auth_algorithm, 208);
QV_OFFSET(snmp_info, read_auth_password, 212);
QV_OFFSET(snmp_info, read_pri_algorithm, 276);
QV_OFFSET(snmp_info, read_pri_password, 280);
QV_OFFSET(snmp_info, write_security_name, 344);
QV_OFFSET(snmp_info, write_level_security, 408);
QV_OFFSET(snmp_info, write_auth_algorithm, 412);
QV_OFFSET(snmp_info, write_auth_password, 416);
QV_OFFSET(snmp_info, write_pri_algorithm, 480);
QV_OFFSET(snmp_info, write_pri_password, 484);
QV_OFFSET(snmp_info, port, 548);

int read_time(const char *db, time_info *row);
int write_time(const char *db, const time_info *row);

// The whole network row.
int read_network(const char *db, network_info *row);
// Replaces both forms, the host name and the reserved bytes with what row holds; start from
// read_network when changing a few fields.
int write_network(const char *db, const network_info *row);
// The mode alone into *mode.
int read_network_mode(const char *db, int *mode);
// The two-port form (mode 0) and the bonded form (modes 1, 2) read the whole row; their
// writers change only the mode and the fields of their form, in one transaction with the
// read of the stored row, so the host name and the other form survive.
int read_network_muti(const char *db, network_info *row);
// Takes a full network_info but ignores the bonded fields, primaryNet and hostName in it.
int write_network_muti(const char *db, const network_info *row);
int read_network_bond(const char *db, network_info *row);
int write_network_bond(const char *db, const network_info *row);

int read_port(const char *db, port_info *row);
int write_port(const char *db, const port_info *row);

// Rows 0..count-1 (count at most 64) into rows; *count is left as the rows read.
int read_push_msg_events(const char *db, push_msg_event *rows, int *count);
// Stored under row->channel (0..63).
int write_push_msg_event(const char *db, const push_msg_event *row);
int read_push_msg_nvr_event(const char *db, push_msg_nvr_event *row);
int write_push_msg_nvr_event(const char *db, const push_msg_nvr_event *row);

int read_pppoe(const char *db, pppoe_info *row);
int write_pppoe(const char *db, const pppoe_info *row);
int read_ddns(const char *db, ddns_info *row);
int write_ddns(const char *db, const ddns_info *row);
int read_email(const char *db, email_info *row);
int write_email(const char *db, const email_info *row);
int read_multicast(const char *db, multicast_info *row);
int write_multicast(const char *db, const multicast_info *row);
int read_snmp(const char *db, snmp_info *row);
int write_snmp(const char *db, const snmp_info *row);

// Named parameters: 0 when key is stored, -1 when it is absent or cannot be read.
int check_param_key(const char *db, const char *key);
// Stores a parameter that is not there yet.
int add_param_value(const char *db, const char *key, const char *value);

#pragma once
// Request codes and payloads of the network module.

#include <cstdint>

#include "common/record.h"

enum : int32_t {
    REQ_TIME_SET = 1701,
    REQ_CONFIG_CHANGED = 1702,
    REQ_SYSTEM_REBOOT = 1703,
    REQ_TIME_SET_DONE = 1711,
    REQ_NETWORK_RESTART = 1712,
    REQ_DEFAULT_ROUTE_SET = 1724,
    REQ_MULTICAST_SET = 1729,
    REQ_P2P_UNBIND = 2302,
    REQ_IP_CONFLICT_CHECK = 3005,
    REQ_IP_CONFLICT_CHECK_BY_DEV = 3006,
    REQ_NETWORK_SLAVE_CLEAR = 3023,
    REQ_DDNS_STATUS_GET = 3309,
    REQ_CERT_CREATE = 3316,
    REQ_CERT_INSTALL = 3318,
    REQ_MAIL_TEST = 3409,
    REQ_PUSH_MSG_ENABLE_SET = 3617,
    REQ_CHANNEL_ACCESS_SET = 3618,
    REQ_P2P_ENABLE = 3700,
    REQ_P2P_DISABLE = 3701,
    REQ_P2P_STATUS_GET = 3702,
};

// Payload of REQ_TIME_SET: all zero, or the manual time in double quotes.
struct time_set_payload {
    char text[32];
};
QV_RECORD(time_set_payload, 32);

// Payload of REQ_MAIL_TEST.
struct mail_test_payload {
    char text[32];
};
QV_RECORD(mail_test_payload, 32);

// Payload of REQ_NETWORK_RESTART: 32 zero bytes.
struct network_restart_payload {
    uint8_t zero[32];
};
QV_RECORD(network_restart_payload, 32);

struct ip_conflict_payload {
    char ip[20];
};
QV_RECORD(ip_conflict_payload, 20);

struct ip_conflict_dev_payload {
    char dev[16];
    char ip[16];
};
QV_RECORD(ip_conflict_dev_payload, 32);

// P2P status record of answer 8702 (decoded by the P2P pages).
#define P2P_STATUS_RECORD_SIZE 748

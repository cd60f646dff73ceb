#pragma once
// Request codes and the answer records of the status pages.

#include <cstdint>

#include "common/record.h"

enum : int32_t {
    REQ_ONLINE_USERS_GET = 1719,
    REQ_CHANNEL_SUPPORT_GET = 3263,
    REQ_CAMERA_STATUS_GET = 3300,
    REQ_NETIF_STATUS_GET = 3301,
    REQ_NETIF_TRAFFIC_GET = 3302,
    REQ_EVENT_STATUS_GET = 3305,
    REQ_USAGE_SUMMARY_GET = 3306,
};

#define STATUS_MAX_CHANNELS 64

// One network interface (answer 8301).
struct netif_status {
    char ifname[12];
    int32_t id;
    int32_t state;
    int32_t speedMode;
    int32_t duplex;
    int32_t enable;
    int32_t dhcpEnable;
    char ipAddr[24];
    char MAC[24];
    char primaryDNS[24];
    char secondDNS[24];
    char gateway[24];
    char netmask[24];
    int32_t mtu;
    uint8_t ip6mode;
    char ip6address[67];
    int32_t ip6prefix;
    char ip6gateway[64];
};
QV_RECORD(netif_status, 320);
QV_OFFSET(netif_status, id, 12);
QV_OFFSET(netif_status, ipAddr, 36);
QV_OFFSET(netif_status, netmask, 156);
QV_OFFSET(netif_status, mtu, 180);
QV_OFFSET(netif_status, ip6mode, 184);
QV_OFFSET(netif_status, ip6address, 185);
QV_OFFSET(netif_status, ip6prefix, 252);
QV_OFFSET(netif_status, ip6gateway, 256);

// Traffic of one interface (answer 8302).
struct netif_traffic {
    char ifname[12];
    int32_t RxSpeed;
    int32_t TxSpeed;
    int32_t id;
};
QV_RECORD(netif_traffic, 24);
QV_OFFSET(netif_traffic, id, 20);

// One stream's words in a channel's status.
struct stream_status {
    int32_t width;
    int32_t height;
    int32_t framerate;
    int32_t bitrate;
    int32_t connection;
    int32_t reserved;
    int32_t connectStatus;
};
QV_RECORD(stream_status, 28);

// One channel (answer 8300; records in ascending channel order).
struct camera_stream_status {
    stream_status main;
    stream_status sub;
    int32_t recordOn;
    int32_t alarmOn;
    int32_t chn;
    int32_t reserved;
};
QV_RECORD(camera_stream_status, 72);
QV_OFFSET(camera_stream_status, sub, 28);
QV_OFFSET(camera_stream_status, recordOn, 56);
QV_OFFSET(camera_stream_status, chn, 64);

struct event_in_out {
    int32_t in;
    int32_t out;
};
QV_RECORD(event_in_out, 8);

// The live state of every event source (answer 8305). Masks: bit n = channel n.
struct event_status {
    uint64_t videoloss;
    uint64_t motion;
    uint32_t alarm_out_state; // bit n = recorder output n
    uint32_t alarm_in_state;  // bit n = recorder input n
    uint64_t entrance;
    uint64_t exiting;
    uint64_t advancedMotion;
    uint64_t tampering;
    uint64_t lineCrossing;
    uint64_t loitering;
    uint64_t humanDetection;
    uint64_t objectleftremove;
    uint8_t reserved0[8];
    event_in_out counts[STATUS_MAX_CHANNELS];
    uint64_t cam_in_state[4];
    uint64_t cam_out_state[2];
    uint64_t cam_in_type[4];
    uint64_t cam_out_type[2];
    uint8_t reserved1[67592];
};
QV_RECORD(event_status, 68296);
QV_OFFSET(event_status, alarm_out_state, 16);
QV_OFFSET(event_status, alarm_in_state, 20);
QV_OFFSET(event_status, entrance, 24);
QV_OFFSET(event_status, objectleftremove, 80);
QV_OFFSET(event_status, counts, 96);
QV_OFFSET(event_status, cam_in_state, 608);
QV_OFFSET(event_status, cam_out_state, 640);
QV_OFFSET(event_status, cam_in_type, 656);
QV_OFFSET(event_status, cam_out_type, 688);
QV_OFFSET(event_status, reserved1, 704);

// Analytics support of one channel (44 bytes; answer 8263 holds 64 of them).
struct vca_support_entry {
    int32_t chn;
    int32_t support;
    int32_t kind;
    uint8_t reserved[32];
};
QV_RECORD(vca_support_entry, 44);

struct channel_support_info {
    vca_support_entry entries[STATUS_MAX_CHANNELS];
};
QV_RECORD(channel_support_info, 2816);

// Disk usage (answer 8306).
struct usage_summary {
    int32_t total;
    int32_t free;
    int32_t used;
};
QV_RECORD(usage_summary, 12);

// One logged-in user (answer 6719): records are counted and read 164 bytes apart.
struct online_user {
    char userName[64];
    int32_t userLevel;
    char ipaddr[64];
    char loginTime[32];
};
QV_RECORD(online_user, 164);
QV_OFFSET(online_user, userLevel, 64);
QV_OFFSET(online_user, ipaddr, 68);
QV_OFFSET(online_user, loginTime, 132);

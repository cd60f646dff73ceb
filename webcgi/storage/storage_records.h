#pragma once
// Core-service requests and records of the storage module.

#include <json-c/json.h>

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_storage.h"

#define REQ_RAID_CREATE 3420            // raid_request
#define REQ_RAID_DELETE 3421            // raid_request, id only
#define REQ_HOT_SPARE_ADD 3423          // int port
#define REQ_HOT_SPARE_DEL 3424          // int port
#define REQ_RAID_REBUILD 3425           // raid_rebuild_request
#define REQ_DISK_LIST_GET 3433          // no payload
#define REQ_DISK_FORMAT 3434            // int port
#define REQ_DISK_PROPERTY_CHANGED 3435  // disk_property_notice

// Operation-log sub types, parameter types and detail type of disk changes. Disk records
// carry the port itself in the channel field.
#define STORAGE_LOG_SUB_CHANGE 204
#define STORAGE_LOG_SUB_FORMAT 207
#define STORAGE_LOG_PARAM_FORMAT 900
#define STORAGE_LOG_PARAM_PROPERTY 919
#define STORAGE_LOG_DETAIL_FORMAT 102

#define STORAGE_RAID_MEMBERS 16

// One port as the core reports it (answer 8433). Sizes are byte counts.
struct disk_port_info {
    int32_t port;               // 1..36
    char vendor[64];
    char address[64];
    char directory[128];
    int32_t state;
    int32_t usable;
    uint8_t reserved0[4];
    uint64_t total_size;
    uint64_t used_size;
    uint64_t free_size;
    int32_t type;               // QV_DISK_TYPE_* or a local disk kind
    int32_t group;
    int32_t property;
    uint8_t reserved1[4];
    int32_t raid_level;
    int32_t raid_state;
    int32_t raid_progress;
    int32_t raid_sata_cnt;
    int32_t raid_sata_port[STORAGE_RAID_MEMBERS];
    char userName[33];
    char password[33];          // never answered
    uint8_t reserved2[6];
};
QV_RECORD(disk_port_info, 464);
QV_OFFSET(disk_port_info, port, 0);
QV_OFFSET(disk_port_info, vendor, 4);
QV_OFFSET(disk_port_info, address, 68);
QV_OFFSET(disk_port_info, directory, 132);
QV_OFFSET(disk_port_info, state, 260);
QV_OFFSET(disk_port_info, usable, 264);
QV_OFFSET(disk_port_info, reserved0, 268);
QV_OFFSET(disk_port_info, total_size, 272);
QV_OFFSET(disk_port_info, used_size, 280);
QV_OFFSET(disk_port_info, free_size, 288);
QV_OFFSET(disk_port_info, type, 296);
QV_OFFSET(disk_port_info, group, 300);
QV_OFFSET(disk_port_info, property, 304);
QV_OFFSET(disk_port_info, reserved1, 308);
QV_OFFSET(disk_port_info, raid_level, 312);
QV_OFFSET(disk_port_info, raid_state, 316);
QV_OFFSET(disk_port_info, raid_progress, 320);
QV_OFFSET(disk_port_info, raid_sata_cnt, 324);
QV_OFFSET(disk_port_info, raid_sata_port, 328);
QV_OFFSET(disk_port_info, userName, 392);
QV_OFFSET(disk_port_info, password, 425);
QV_OFFSET(disk_port_info, reserved2, 458);

// Requests 3420 and 3421.
struct raid_request {
    int32_t id;                 // RAID id
    int32_t enable;
    int32_t level;
    int32_t reserved0[2];
    int32_t sata_cnt;
    int32_t port[STORAGE_RAID_MEMBERS]; // member port numbers
    uint8_t reserved1[16];
};
QV_RECORD(raid_request, 104);
QV_OFFSET(raid_request, level, 8);
QV_OFFSET(raid_request, reserved0, 12);
QV_OFFSET(raid_request, sata_cnt, 20);
QV_OFFSET(raid_request, port, 24);
QV_OFFSET(raid_request, reserved1, 88);

// Request 3425.
struct raid_rebuild_request {
    int32_t diskport;
    int32_t raidport;
};
QV_RECORD(raid_rebuild_request, 8);
QV_OFFSET(raid_rebuild_request, raidport, 4);

// Request 3435: a port's property and group changed ("private" is passed on, never stored).
struct disk_property_notice {
    int32_t port;
    int32_t property;
    int32_t group;
    int32_t private_flag;
};
QV_RECORD(disk_property_notice, 16);
QV_OFFSET(disk_property_notice, property, 4);
QV_OFFSET(disk_property_notice, group, 8);
QV_OFFSET(disk_property_notice, private_flag, 12);

// Operation-log detail of a format.
struct disk_format_detail {
    uint8_t reserved[64];
    int32_t port;
    int32_t result;             // 1 formatted, -1 not
};
QV_RECORD(disk_format_detail, 72);
QV_OFFSET(disk_format_detail, port, 64);
QV_OFFSET(disk_format_detail, result, 68);

// The disk list: the core's ports merged with the configured disk rows, one slot per port
// (slot i is port i + 1; an empty slot has port 0). Core records for ports outside 1..36
// are dropped; enabled rows fill empty slots (as not connected, state 2) and give network
// disks the texts the user entered. Returns the number of slots in use.
int storage_merge_disks(const disk_port_info *core, int count, const disk_info *rows, int nrows,
                        disk_port_info slots[QV_DISK_PORTS]);

// The disk list answer for merged slots. core_count: the core's records (0 answers "NO"
// when no slot is in use).
json_object *storage_disk_list_json(const disk_port_info slots[QV_DISK_PORTS], int core_count, int esata_type);

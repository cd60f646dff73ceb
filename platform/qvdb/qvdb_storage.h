#pragma once
// Storage settings of the configuration database: the disk row of each port and the
// storage parameters.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb.h"

#define QV_DISK_PORTS 36

// Disk types (disk_info.type, "hddType"); other values are the core's local disk kinds.
#define QV_DISK_TYPE_NFS 3
#define QV_DISK_TYPE_RAID 4
#define QV_DISK_TYPE_EXPORT 5
#define QV_DISK_TYPE_SMB 10

// Parameters.
#define QV_PARAM_RAID_MODE "raidmode"
#define QV_PARAM_ESATA_TYPE "esata_type"

// The disk row of one port (kind "disk", key id 1..36).
struct disk_info {
    int32_t id;                 // port 1..36
    int32_t enable;             // 1: in use (only such rows enter the disk list)
    char vendor[64];
    char address[64];           // network disk: server address
    char directory[128];        // network disk: shared directory
    int32_t type;               // QV_DISK_TYPE_*
    int32_t group;              // storage group, 0 none
    int32_t property;           // 0 or 1
    uint8_t reserved0[4];
    char userName[33];          // network disk user
    char password[33];          // network disk password: the core mounts with it; never answered
    uint8_t reserved1[2];
};
QV_RECORD(disk_info, 348);
QV_OFFSET(disk_info, id, 0);
QV_OFFSET(disk_info, enable, 4);
QV_OFFSET(disk_info, vendor, 8);
QV_OFFSET(disk_info, address, 72);
QV_OFFSET(disk_info, directory, 136);
QV_OFFSET(disk_info, type, 264);
QV_OFFSET(disk_info, group, 268);
QV_OFFSET(disk_info, property, 272);
QV_OFFSET(disk_info, reserved0, 276);
QV_OFFSET(disk_info, userName, 280);
QV_OFFSET(disk_info, password, 313);
QV_OFFSET(disk_info, reserved1, 346);

// A port without a stored row reads as its id with enable 0.
int read_disk(const char *db, disk_info *row, int port);
int write_disk(const char *db, const disk_info *row);
// rows: room for 36, row i is port i + 1; *count = 36 on success.
int read_disks(const char *db, disk_info *rows, int *count);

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
#define QV_PARAM_GROUP_MODE "group_mode"   // 0: storage groups off (default)
#define QV_PARAM_MAX_CAMERAS "max_cameras" // default 32

#define QV_STORAGE_GROUPS 16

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

// One storage group (kind "storage_group", key id 0..15; a missing row reads as its id
// with empty texts). The status pages read these rows too.
struct group_info {
    int32_t id;
    char chnMask[65];           // the group's channels
    char other[65];             // kept for the core as it stands, not read here
    uint8_t reserved[2];
};
QV_RECORD(group_info, 136);
QV_OFFSET(group_info, id, 0);
QV_OFFSET(group_info, chnMask, 4);
QV_OFFSET(group_info, other, 69);
QV_OFFSET(group_info, reserved, 134);

// rows: room for 16, row i is group i; *count = 16 on success.
int read_groups(const char *db, group_info *rows, int *count);

// The eSATA auto-backup settings (kind "esata_backup", one row).
struct esata_backup_info {
    int32_t enable;
    uint8_t reserved0[4];       // written 0
    char backupTime[32];
    int32_t streamType;
    int32_t fileType;
    int32_t recycle;
    char channel[65];
    uint8_t reserved1[3];
    int32_t device;
    int32_t port;
};
QV_RECORD(esata_backup_info, 128);
QV_OFFSET(esata_backup_info, enable, 0);
QV_OFFSET(esata_backup_info, reserved0, 4);
QV_OFFSET(esata_backup_info, backupTime, 8);
QV_OFFSET(esata_backup_info, streamType, 40);
QV_OFFSET(esata_backup_info, fileType, 44);
QV_OFFSET(esata_backup_info, recycle, 48);
QV_OFFSET(esata_backup_info, channel, 52);
QV_OFFSET(esata_backup_info, reserved1, 117);
QV_OFFSET(esata_backup_info, device, 120);
QV_OFFSET(esata_backup_info, port, 124);

int read_esata_auto_backup(const char *db, esata_backup_info *row);
int write_esata_auto_backup(const char *db, const esata_backup_info *row);

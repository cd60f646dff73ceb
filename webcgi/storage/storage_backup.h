#pragma once
// Recording quotas, storage groups, the eSATA auto-backup, the export disk and the progress
// of a format: requests, records and handlers.

#include <cstdint>

#include "common/record.h"

#define REQ_ESATA_BACKUP_SET 1316          // int stopBackup
#define REQ_ESATA_BACKUP_STATUS_GET 1317   // no payload
#define REQ_STORAGE_GROUPS_CHANGED 1307    // no payload
#define REQ_STORAGE_GROUP_SET 3436         // group_info
#define REQ_GROUP_MODE_SET 3442            // int group_enable
#define REQ_EXPORT_DISK_GET 3457           // no payload
#define REQ_QUOTA_GET 3529                 // no payload
#define REQ_QUOTA_SET 3530                 // quota_info
#define REQ_ESATA_FORMAT 3535              // int port
#define REQ_AUTO_BACKUP_STATUS_GET 3536    // no payload
#define REQ_AUTO_BACKUP_STOP 3537          // no payload
#define REQ_FORMAT_INFO_GET 3540           // no payload

#define QUOTA_ITEMS 64

struct quota_item {
    uint8_t channel;            // 0..63
    uint8_t reserved[3];
    int32_t video_quota;
    int32_t picture_quota;
    int32_t video_used;
    int32_t picture_used;
};
QV_RECORD(quota_item, 20);
QV_OFFSET(quota_item, reserved, 1);
QV_OFFSET(quota_item, video_quota, 4);
QV_OFFSET(quota_item, picture_quota, 8);
QV_OFFSET(quota_item, video_used, 12);
QV_OFFSET(quota_item, picture_used, 16);

// Request 3530 and answer 8529.
struct quota_info {
    int32_t enable;
    int32_t count;              // valid items
    quota_item items[QUOTA_ITEMS];
};
QV_RECORD(quota_info, 1288);
QV_OFFSET(quota_info, count, 4);
QV_OFFSET(quota_info, items, 8);

// Answer 6317.
struct esata_backup_status {
    int32_t status;
    char last_time[32];
    float percent;
    int32_t capacity;
    uint8_t reserved[4];
};
QV_RECORD(esata_backup_status, 48);
QV_OFFSET(esata_backup_status, last_time, 4);
QV_OFFSET(esata_backup_status, percent, 36);
QV_OFFSET(esata_backup_status, capacity, 40);
QV_OFFSET(esata_backup_status, reserved, 44);

// One record of answer 8457.
struct export_disk_info {
    uint8_t port;
    uint8_t reserved0[151];
    int32_t type;               // QV_DISK_TYPE_EXPORT for the export disk
    uint8_t reserved1[28];
};
QV_RECORD(export_disk_info, 184);
QV_OFFSET(export_disk_info, reserved0, 1);
QV_OFFSET(export_disk_info, type, 152);
QV_OFFSET(export_disk_info, reserved1, 156);

// Answer 8540.
struct disk_format_info {
    int32_t status;
    uint8_t percent;
    uint8_t port;
    uint8_t reserved[2];
    int32_t type;
};
QV_RECORD(disk_format_info, 12);
QV_OFFSET(disk_format_info, percent, 4);
QV_OFFSET(disk_format_info, port, 5);
QV_OFFSET(disk_format_info, reserved, 6);
QV_OFFSET(disk_format_info, type, 8);

// Request 3535.
struct esata_format_request {
    int32_t port;               // 0..36
};
QV_RECORD(esata_format_request, 4);

void on_set_quota_info(char *data);
void on_set_storage_group_info(char *data);
void on_get_esata_auto_backup_info(char *data);
void on_set_esata_auto_backup_info(char *data);

void on_get_quota_info_cb(int count, const void *payload);
void on_set_quota_info_cb(int count, const void *payload);
void on_set_esata_auto_backup_info_cb(int count, const void *payload);
void on_get_esata_auto_backup_status_cb(int count, const void *payload);
void on_get_export_disk_info_cb(int count, const void *payload);
void on_format_esata_disk_web_cb(int count, const void *payload);
void on_cgi_get_auto_backup_status_cb(int count, const void *payload);
void on_cgi_set_auto_backup_stop_cb(int count, const void *payload);
void on_cgi_get_format_info_cb(int count, const void *payload);

// The eSATA format request's field map (for the relay row).
struct cgi_field_map;
extern const cgi_field_map kEsataFormatFields;

// The backup percent as answered: one decimal, at most 7 characters.
void storage_percent_text(float percent, char (&out)[8]);

/*
 * Pairs the numbers sent to the core service with the fixed-layout structs that travel with them.
 * A handler zeroes a request struct, fills it from the page's JSON and passes its address and size
 * with the matching number; replies come back as records that callbacks turn into JSON. Each
 * struct is followed by its stated byte size, and several by field offsets as well, so a changed
 * field means changing those figures and whatever sits at the other end of the exchange.
 */
#pragma once
// Request codes and records of the operation log, maintenance, general settings, upgrade,
// UPnP and automatic-reboot resources of the system module.

#include <cstdint>
#include <cstring>

#include "common/op_log.h"
#include "common/record.h"
#include "platform/qvdb/qvdb_playback.h"
#include "webcgi/frontend/answer.h"

#define REQ_SYSTEM_REBOOT 1703
#define REQ_CONFIG_CHANGED 1702
#define REQ_DEVICE_ID_SET 1705
#define REQ_FACTORY_RESTORE 3311
#define REQ_FACTORY_RESTORE_DONE 3410
#define REQ_DEVICE_INFO 3400
#define REQ_LOG_SEARCH 3495
#define REQ_LOG_EXPORT 3494
#define REQ_LOG_DETAIL 3488
#define REQ_DISPLAY_RESOLUTION 1001
#define REQ_DISPLAY_APPLY 1015
#define REQ_DISPLAY_AUDIO 1002
#define REQ_SUB_OUTPUT_ENABLE 1023
#define REQ_RETENTION_CHANGED 2102
#define REQ_UPGRADE_PREPARE 1721
#define REQ_NVR_ONLINE_CHECK 1715
#define REQ_ONLINE_DOWNLOAD 1716
#define REQ_ONLINE_DELETE 1717
#define REQ_CAMERA_UPGRADE 3350
#define REQ_CAMERA_UPGRADE_STOP 3351
#define REQ_IPC_ONLINE_CHECK 3365
#define REQ_UPNP_SET 3720
#define REQ_AUTOREBOOT_CHANGED 1718

// Operation-log sub types (main type 4) and parameter types of these pages.
#define OP_LOG_SUB_RESTART 200
#define OP_LOG_SUB_UPGRADE 203
#define OP_LOG_SUB_SETTINGS 204
#define OP_LOG_SUB_EXPORT 213
#define OP_LOG_SUB_IMPORT 214
#define OP_LOG_SUB_RESTORE 215
#define OP_LOG_PARAM_SYSTEM 900
#define OP_LOG_PARAM_GENERAL 913

// These two counts size arrays inside log_search_req and log_search_page, so changing one changes
// the stated record sizes and offsets too.
#define LOG_SUB_TYPES_MAX 100
#define LOG_PAGE_RECORDS 100
#define LOG_DETAIL_TEXT 4096

// Four leading 32-bit words put sub_types at 16, and 100 entries of 8 bytes end at 816. The two
// reserved words occupy what would otherwise be hidden padding around the 64-bit fields.
struct log_search_req {
    int32_t start_time;
    int32_t end_time;
    int32_t main_type;
    int32_t reserved0;
    int64_t sub_types[LOG_SUB_TYPES_MAX];
    int32_t sub_count;
    int32_t page;
    uint64_t chn_mask;
    int32_t no_chn;
    int32_t reserved1;
};
QV_RECORD(log_search_req, 840);
QV_OFFSET(log_search_req, sub_types, 16);
QV_OFFSET(log_search_req, sub_count, 816);
QV_OFFSET(log_search_req, page, 820);
QV_OFFSET(log_search_req, chn_mask, 824);
QV_OFFSET(log_search_req, no_chn, 832);

// The size is 8 + 100 * 672 = 67208 bytes, so a change to op_log_info changes this record as well.
struct log_search_page {
    int32_t total;
    int32_t num;
    op_log_info rec[LOG_PAGE_RECORDS];
};
QV_RECORD(log_search_page, 67208);
QV_OFFSET(log_search_page, rec, 8);

struct log_export_result {
    int32_t reserved;
    char path[64];
};
QV_RECORD(log_export_result, 68);

struct online_upgrade_info {
    int32_t state;
    int32_t file_size;
    char softversion[64];
    char url[128];
    char description[128];
};
QV_RECORD(online_upgrade_info, 328);
QV_OFFSET(online_upgrade_info, url, 72);
QV_OFFSET(online_upgrade_info, description, 200);

struct camera_upgrade_req {
    int32_t chn;
    int32_t reset;
    char path[256];
};
QV_RECORD(camera_upgrade_req, 264);

struct upgrade_status_item {
    int32_t chnid;
    int32_t status;
};
QV_RECORD(upgrade_status_item, 8);

// The url array holds the 127 characters upgrade_url_valid allows plus the terminator.
struct online_download_req {
    char url[128];
    char dest[128];
};
QV_RECORD(online_download_req, 256);

struct factory_restore_req {
    int32_t keep_ip;
    int32_t keep_user;
};
QV_RECORD(factory_restore_req, 8);

struct display_resolution_req {
    int32_t output;
    int32_t resolution;
};
QV_RECORD(display_resolution_req, 8);

struct display_audio_req {
    int32_t hdmi_audio;
    int32_t audio_output;
    int32_t volume;
};
QV_RECORD(display_audio_req, 12);

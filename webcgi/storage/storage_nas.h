#pragma once
// Network disks (NFS, SMB/CIFS), disk removal, the recycle mode and a disk's S.M.A.R.T.
// self-evaluation: requests, records and handlers.

#include <atomic>
#include <cstdint>

#include "common/record.h"

struct json_object;

#define REQ_DISK_SMART_GET 3403     // int port
#define REQ_NAS_EDIT 3439           // int port
#define REQ_NAS_SEARCH 3440         // nas_search_request
#define REQ_RECYCLE_MODE_GET 3431   // int 0
#define REQ_RECYCLE_MODE_SET 3475   // recycle_mode_info
#define REQ_DISK_REMOVE 3496        // int port
#define REQ_NAS_ADD 3507            // nas_port_list
#define REQ_NAS_DEL 3508            // nas_port_list

// Operation-log sub types and detail types of disk changes.
#define STORAGE_LOG_SUB_NAS_ADD 219
#define STORAGE_LOG_SUB_NAS_DEL 220
#define STORAGE_LOG_SUB_NAS_EDIT 221
#define STORAGE_LOG_SUB_REMOVE 224
#define STORAGE_LOG_PARAM_REMOVE 900
#define STORAGE_LOG_DETAIL_NAS 101
#define STORAGE_LOG_DETAIL_NAS_EDIT 110

#define NAS_PORT_LIST_MAX 33
#define NAS_SEARCH_MAX 64

// Requests 3507 and 3508.
struct nas_port_list {
    int32_t num;
    int32_t port[NAS_PORT_LIST_MAX];
};
QV_RECORD(nas_port_list, 136);
QV_OFFSET(nas_port_list, port, 4);

// Request 3440.
struct nas_search_request {
    int32_t port;
    char serverAddr[64];
};
QV_RECORD(nas_search_request, 68);
QV_OFFSET(nas_search_request, serverAddr, 4);

// Answer 8440.
struct nas_search_result {
    int32_t num;
    char filePath[NAS_SEARCH_MAX][256];
};
QV_RECORD(nas_search_result, 16388);
QV_OFFSET(nas_search_result, filePath, 4);

// Request 3475 and answer 8431.
struct recycle_mode_info {
    int32_t mode;
    int32_t esata;
};
QV_RECORD(recycle_mode_info, 8);
QV_OFFSET(recycle_mode_info, esata, 4);

// Answer 8403.
struct disk_smart_info {
    uint8_t reserved[12];
    char selfEvaluation[28];
};
QV_RECORD(disk_smart_info, 40);
QV_OFFSET(disk_smart_info, selfEvaluation, 12);

// Operation-log detail of a network-disk change.
struct nas_log_detail {
    char protocol[16];
    char address[64];
    char directory[128];
};
QV_RECORD(nas_log_detail, 208);
QV_OFFSET(nas_log_detail, address, 16);
QV_OFFSET(nas_log_detail, directory, 80);

// A local disk's removal is answered only once the disk's row is reset: while
// g_disk_remove_pending is 1 the removal decoder leaves the core's result in
// g_disk_remove_result (before the callback flag) instead of answering. Both are set before
// the removal is sent; the result is read only after the client was stopped.
extern std::atomic<int> g_disk_remove_pending;
extern std::atomic<int32_t> g_disk_remove_result;

void on_del_disk_nas(char *data);
void on_add_disk_nas(char *data);
void on_search_disk_nas(char *data);
void on_update_disk_nas(char *data);
void on_get_recycle_mode(char *data);
void on_get_smart_attr(char *data);
void on_remove_disk(char *data);

void on_update_disk_nas_cb(int count, const void *payload);
void on_del_disk_nas_cb(int count, const void *payload);
void on_search_disk_nas_cb(int count, const void *payload);
void on_set_recycle_cb(int count, const void *payload);
void on_get_recycle_mode_cb(int count, const void *payload);
void on_get_smart_attr_cb(int count, const void *payload);

// The recycle-mode request's field map (for the relay row).
struct cgi_field_map;
extern const cgi_field_map kRecycleModeFields;

// An integer key of a request: absent (or null) reads as 0 and *out = 0; a value that is
// not an integer is refused (-1).
int storage_key_int(json_object *obj, const char *key, int32_t *out);

// 1 when the S.M.A.R.T. text (a field that may lack its NUL) holds "PASSED".
int storage_smart_passed(const disk_smart_info &info);

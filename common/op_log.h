#pragma once
// The operation-log record that the web pages and the storage library send to the core
// service (request 3485), and its detail blob: a small header naming the detail type and
// its length, then the detail's own bytes. Below both webcgi and platform: both fill it.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/record.h"

#define REQ_OP_LOG_ADD 3485

struct op_log_info {
    int32_t main_type;      // 4 operation, 32 exception
    int32_t reserved0;
    int64_t sub_type;
    int32_t reserved1;
    int32_t time;           // filled by the core service
    int32_t param_type;
    int32_t remote;         // 1: from the web
    int32_t chnid;          // channel + 1, 0 for none
    char ip[46];
    char user[64];
    uint8_t reserved2[2];
    int32_t detail_len;
    char detail[512];
    uint8_t reserved3[8];
};
QV_RECORD(op_log_info, 672);
QV_OFFSET(op_log_info, main_type, 0);
QV_OFFSET(op_log_info, reserved0, 4);
QV_OFFSET(op_log_info, sub_type, 8);
QV_OFFSET(op_log_info, reserved1, 16);
QV_OFFSET(op_log_info, time, 20);
QV_OFFSET(op_log_info, param_type, 24);
QV_OFFSET(op_log_info, remote, 28);
QV_OFFSET(op_log_info, chnid, 32);
QV_OFFSET(op_log_info, ip, 36);
QV_OFFSET(op_log_info, user, 82);
QV_OFFSET(op_log_info, reserved2, 146);
QV_OFFSET(op_log_info, detail_len, 148);
QV_OFFSET(op_log_info, detail, 152);
QV_OFFSET(op_log_info, reserved3, 664);

// Blob header at the start of op_log_info.detail.
struct op_log_detail_head {
    int32_t type;   // detail type (111: camera added, edited or deleted, ...)
    int32_t len;    // bytes of detail data that follow
};
QV_RECORD(op_log_detail_head, 8);
QV_OFFSET(op_log_detail_head, type, 0);
QV_OFFSET(op_log_detail_head, len, 4);

// Packs len bytes of detail of the given type into rec: detail_len becomes the blob size
// and the rest of the detail field is zeroed. -1 (rec untouched) for a null record, a
// negative length, null data with a length, or a blob that would not fit the field.
inline int op_log_pack_detail(op_log_info *rec, int type, const void *data, int len)
{
    if (!rec || len < 0 || (!data && len > 0))
        return -1;
    if (static_cast<size_t>(len) > sizeof rec->detail - sizeof(op_log_detail_head))
        return -1;
    op_log_detail_head head{type, len};
    std::memset(rec->detail, 0, sizeof rec->detail);
    std::memcpy(rec->detail, &head, sizeof head);
    if (len > 0)
        std::memcpy(rec->detail + sizeof head, data, static_cast<size_t>(len));
    rec->detail_len = static_cast<int32_t>(sizeof head) + len;
    return 0;
}

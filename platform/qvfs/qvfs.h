#pragma once
// The storage library's operation-log detail packer. An operation-log record carries one
// detail blob: a small header that names the detail type and its length, then the
// detail's own bytes.

#include <cstdint>

#include "common/record.h"

struct op_log_info;

// Blob header at the start of op_log_info.detail.
struct qvfs_detail_head {
    int32_t type;   // detail type (111: camera added, edited or deleted, ...)
    int32_t len;    // bytes of detail data that follow
};
QV_RECORD(qvfs_detail_head, 8);
QV_OFFSET(qvfs_detail_head, type, 0);
QV_OFFSET(qvfs_detail_head, len, 4);

// Packs len bytes of detail of the given type into rec: detail_len becomes the blob size
// and the rest of the detail field is zeroed. -1 (rec untouched) for a null record, a
// negative length, null data with a length, or a blob that would not fit the field.
int qvfs_log_pack_detail(op_log_info *rec, int type, const void *data, int len);

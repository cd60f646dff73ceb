#pragma once
// The storage library's operation-log detail packer (the record and its blob layout live in
// common/op_log.h, below this library and webcgi alike).

#include "common/op_log.h"

typedef op_log_detail_head qvfs_detail_head;

// See op_log_pack_detail.
int qvfs_log_pack_detail(op_log_info *rec, int type, const void *data, int len);

/*
 * Forwards detail packing to the shared operation-log code, returning its result unchanged.
 */
#include "platform/qvfs/qvfs.h"

int qvfs_log_pack_detail(op_log_info *rec, int type, const void *data, int len)
{
    return op_log_pack_detail(rec, type, data, len);
}

#include "platform/qvfs/qvfs.h"

#include <cstring>

#include "webcgi/frontend/answer.h"

int qvfs_log_pack_detail(op_log_info *rec, int type, const void *data, int len)
{
    if (!rec || len < 0 || (!data && len > 0))
        return -1;
    if (static_cast<size_t>(len) > sizeof rec->detail - sizeof(qvfs_detail_head))
        return -1;
    qvfs_detail_head head{type, len};
    std::memset(rec->detail, 0, sizeof rec->detail);
    std::memcpy(rec->detail, &head, sizeof head);
    if (len > 0)
        std::memcpy(rec->detail + sizeof head, data, static_cast<size_t>(len));
    rec->detail_len = static_cast<int32_t>(sizeof head) + len;
    return 0;
}

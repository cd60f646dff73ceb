// Reader and writer of the per-channel exposure list.

#include "platform/qvdb/qvdb_exposure.h"

#include <cstring>

#include "platform/qvdb/qvdb.h"

#define QVDB_KIND_EXPOSURE "exposure_list"

int read_exposure(const char *db, exposure_item *items, int chn, int *count)
{
    if (!items || !count || chn < 0 || chn > 63)
        return -1;
    exposure_list row;
    std::memset(&row, 0, sizeof row);
    if (qvdb_read(db, QVDB_KIND_EXPOSURE, &row, sizeof row, chn, 0) != 0)
        return -1;
    // A row written elsewhere with a count out of range is read as far as it can hold.
    int n = row.count < 0 ? 0 : row.count > QVDB_EXPOSURE_MAX ? QVDB_EXPOSURE_MAX : row.count;
    std::memcpy(items, row.item, sizeof row.item[0] * static_cast<size_t>(n));
    *count = n;
    return 0;
}

int write_exposure(const char *db, const exposure_item *items, int chn, int count)
{
    if (chn < 0 || chn > 63 || count < 0 || count > QVDB_EXPOSURE_MAX || (count > 0 && !items))
        return -1;
    exposure_list row;
    std::memset(&row, 0, sizeof row);
    row.count = count;
    if (count > 0)
        std::memcpy(row.item, items, sizeof row.item[0] * static_cast<size_t>(count));
    return qvdb_write_key(db, QVDB_KIND_EXPOSURE, &row, sizeof row, chn, 0);
}

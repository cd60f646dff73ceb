// Reader and writer of the device description row.

#include "platform/qvdb/qvdb_playback.h"

#include "platform/qvdb/qvdb.h"

#define QVDB_KIND_DEVICE "device"

int db_get_device(const char *db, device_info *row)
{
    return qvdb_read(db, QVDB_KIND_DEVICE, row, sizeof *row, 0, 0);
}

int db_set_device(const char *db, const device_info *row)
{
    return qvdb_write(db, QVDB_KIND_DEVICE, row, sizeof *row);
}

// Typed readers and writers of the disk rows.

#include "platform/qvdb/qvdb_storage.h"

// Passes typed disk, storage group and eSATA backup rows to the generic database calls with the
// kind and size of each row. Disks are keyed by port.
int read_disk(const char *db, disk_info *row, int port)
{
    return qvdb_read(db, "disk", row, sizeof *row, port, 0);
}

int write_disk(const char *db, const disk_info *row)
{
    return qvdb_write(db, "disk", row, sizeof *row);
}

int read_disks(const char *db, disk_info *rows, int *count)
{
    return qvdb_read_many(db, "disk", rows, sizeof rows[0], QV_DISK_PORTS, count, 0);
}

int read_groups(const char *db, group_info *rows, int *count)
{
    return qvdb_read_many(db, "storage_group", rows, sizeof rows[0], QV_STORAGE_GROUPS, count, 0);
}

int read_esata_auto_backup(const char *db, esata_backup_info *row)
{
    // This kind has a single row, so both keys are fixed at 0.
    return qvdb_read(db, "esata_backup", row, sizeof *row, 0, 0);
}

int write_esata_auto_backup(const char *db, const esata_backup_info *row)
{
    return qvdb_write(db, "esata_backup", row, sizeof *row);
}

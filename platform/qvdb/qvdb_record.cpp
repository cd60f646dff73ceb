// Typed readers and writers of the record settings.

#include "platform/qvdb/qvdb_record.h"

// Forwards typed record, holiday and schedule rows to the generic database calls, naming the row
// kind and passing the struct size. The single-row readers name the channel, while the array
// readers pass a capacity and hand back the row count through count.
int read_record(const char *db, record_param *row, int chn)
{
    return qvdb_read(db, "record", row, sizeof *row, chn, 0);
}

int read_records(const char *db, record_param *rows, int *count)
{
    // rows is a pointer here, so sizeof rows[0] gives the 72-byte stride; sizeof rows would give
    // the pointer's size.
    return qvdb_read_many(db, "record", rows, sizeof rows[0], QV_RECORD_CHANNELS, count, 0);
}

int write_record(const char *db, const record_param *row)
{
    return qvdb_write(db, "record", row, sizeof *row);
}

int write_records(const char *db, const record_param *rows, uint64_t mask)
{
    return qvdb_write_many(db, "record", rows, sizeof rows[0], QV_RECORD_CHANNELS, mask, 0);
}

int read_holidays(const char *db, holiday_info *rows, int *count)
{
    return qvdb_read_many(db, "holiday", rows, sizeof rows[0], QV_HOLIDAYS, count, 0);
}

int write_holiday(const char *db, const holiday_info *row)
{
    return qvdb_write(db, "holiday", row, sizeof *row);
}

int read_record_schedule(const char *db, record_schedule *s, int chn)
{
    return qvdb_read(db, "record_schedule", s, sizeof *s, chn, 0);
}

int copy_record_schedules(const char *db, const record_schedule *s, uint64_t mask)
{
    return qvdb_copy(db, "record_schedule", s, sizeof *s, mask, 0);
}

// Readers and writers of the motion rows and schedules.

#include "platform/qvdb/qvdb_motion.h"

#include "platform/qvdb/qvdb.h"

// Stores and fetches motion detection settings per channel, plus the four weekly schedules tied to
// motion. Row functions hand the caller's struct to the generic qvdb calls under one kind name,
// with the channel as key. Schedule functions come from one macro, which binds a table name to the
// shared event schedule helpers. No state is kept here, and the result of the database call is
// returned as it is.
#define QVDB_KIND_MOTION "motion"

int read_motion(const char *db, motion_info *row, int chn)
{
    return qvdb_read(db, QVDB_KIND_MOTION, row, sizeof *row, chn, 0);
}

int read_motions(const char *db, motion_info rows[QVDB_MOTION_CHANNELS], int *count)
{
    return qvdb_read_many(db, QVDB_KIND_MOTION, rows, sizeof rows[0], QVDB_MOTION_CHANNELS, count, 0);
}

int write_motion(const char *db, const motion_info *row)
{
    // No channel is passed, because the key is taken from row->chnid; set that field before
    // calling.
    return qvdb_write(db, QVDB_KIND_MOTION, row, sizeof *row);
}

int copy_motions(const char *db, const motion_info *row, uint64_t mask)
{
    // Targets come from mask, not from row->chnid: mask 0x5 stores the row for channels 0 and 2.
    return qvdb_copy(db, QVDB_KIND_MOTION, row, sizeof *row, mask, 0);
}

// NAME is pasted into three function names and TABLE is the string they pass on: effective gives
// read_motion_effective_schedule, write_motion_effective_schedule and the plural
// copy_motion_effective_schedules. The header declares these by hand, so a new schedule needs its
// declarations there as well.
#define QVDB_MOTION_SCHEDULE_OPS(NAME, TABLE)                                                                    \
    int read_motion_##NAME##_schedule(const char *db, week_schedule *out, int chn)                              \
    {                                                                                                            \
        return read_event_table_schedule(db, out, TABLE, chn);                                                   \
    }                                                                                                            \
    int write_motion_##NAME##_schedule(const char *db, const week_schedule *s, int chn)                         \
    {                                                                                                            \
        return write_event_table_schedule(db, s, TABLE, chn);                                                    \
    }                                                                                                            \
    int copy_motion_##NAME##_schedules(const char *db, const week_schedule *s, uint64_t mask)                   \
    {                                                                                                            \
        return copy_event_table_schedules(db, s, TABLE, mask);                                                   \
    }

QVDB_MOTION_SCHEDULE_OPS(effective, QVDB_MOTION_EFFECTIVE_SCHE)
QVDB_MOTION_SCHEDULE_OPS(audible, QVDB_MOTION_AUDIBLE_SCHE)
QVDB_MOTION_SCHEDULE_OPS(email, QVDB_MOTION_EMAIL_SCHE)
QVDB_MOTION_SCHEDULE_OPS(ptz, QVDB_MOTION_PTZ_SCHE)

int write_motion_schedule(const char *db, const week_schedule *s, int chn)
{
    return write_motion_audible_schedule(db, s, chn);
}

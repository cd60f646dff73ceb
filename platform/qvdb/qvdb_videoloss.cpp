// Readers and writers of the video-loss rows and schedules.

#include "platform/qvdb/qvdb_videoloss.h"

#include "platform/qvdb/qvdb.h"

// Reads and writes video-loss settings through two routes. Event rows go to the generic row store
// under one kind string, singly or in bulk. Schedules go to the shared event-table functions,
// where the table name passed along selects the audible, email or PTZ schedule.
#define QVDB_KIND_VIDEO_LOSS "video_loss"

int read_video_lost(const char *db, video_lost_info *row, int chn)
{
    return qvdb_read(db, QVDB_KIND_VIDEO_LOSS, row, sizeof *row, chn, 0);
}

int write_video_lost(const char *db, const video_lost_info *row)
{
    return qvdb_write(db, QVDB_KIND_VIDEO_LOSS, row, sizeof *row);
}

// The array parameter is really a pointer, so its bound is not enforced: the caller must supply
// room for 64 rows, and the element size is taken from rows[0].
int read_video_losts(const char *db, video_lost_info rows[QVDB_VIDEO_LOSS_CHANNELS], int *count)
{
    return qvdb_read_many(db, QVDB_KIND_VIDEO_LOSS, rows, sizeof rows[0], QVDB_VIDEO_LOSS_CHANNELS, count, 0);
}

// Bits of mask index rows directly: mask 0x5 with n_rows 3 stores rows[0] and rows[2], while
// n_rows 2 leaves bit 2 out.
int write_video_losts(const char *db, const video_lost_info *rows, int n_rows, uint64_t mask)
{
    return qvdb_write_many(db, QVDB_KIND_VIDEO_LOSS, rows, sizeof rows[0], n_rows, mask, 0);
}

int read_videoloss_audible_schedule(const char *db, week_schedule *out, int chn)
{
    return read_event_table_schedule(db, out, QVDB_VIDEOLOSS_AUDIBLE_SCHE, chn);
}

int read_videoloss_email_schedule(const char *db, week_schedule *out, int chn)
{
    return read_event_table_schedule(db, out, QVDB_VIDEOLOSS_EMAIL_SCHE, chn);
}

int read_videoloss_ptz_schedule(const char *db, week_schedule *out, int chn)
{
    return read_event_table_schedule(db, out, QVDB_VIDEOLOSS_PTZ_SCHE, chn);
}

int copy_videoloss_audible_schedules(const char *db, const week_schedule *s, uint64_t mask)
{
    return copy_event_table_schedules(db, s, QVDB_VIDEOLOSS_AUDIBLE_SCHE, mask);
}

int copy_videoloss_email_schedules(const char *db, const week_schedule *s, uint64_t mask)
{
    return copy_event_table_schedules(db, s, QVDB_VIDEOLOSS_EMAIL_SCHE, mask);
}

int copy_videoloss_ptz_schedules(const char *db, const week_schedule *s, uint64_t mask)
{
    return copy_event_table_schedules(db, s, QVDB_VIDEOLOSS_PTZ_SCHE, mask);
}

int write_videoloss_audible_schedule(const char *db, const week_schedule *s, int chn)
{
    return write_event_table_schedule(db, s, QVDB_VIDEOLOSS_AUDIBLE_SCHE, chn);
}

// Goes through the audible writer so both entry points share one table; the email and PTZ
// schedules are not touched.
int write_video_loss_schedule(const char *db, const week_schedule *s, int chn)
{
    return write_videoloss_audible_schedule(db, s, chn);
}

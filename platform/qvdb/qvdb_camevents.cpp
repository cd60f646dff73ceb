/*
 * Loads and stores people-counting, report-backup, POS and face-event rows through the qvdb calls,
 * passing the record kind and the struct size with each. Single rows go straight to qvdb_read or
 * qvdb_write. Whole arrays go through read_rows, or through write_rows, which runs write_indexed
 * inside one transaction. POS schedules first turn their kind number into a table name and fail
 * with -1 when there is none.
 */
#include "platform/qvdb/qvdb_camevents.h"

#include "platform/qvdb/qvdb.h"

namespace {

// Carries the arguments of write_rows through the void pointer of qvdb_transaction. It only
// borrows db, kind and rows, so it must not outlive that call.
struct rows_job {
    const char *db;
    const char *kind;
    const unsigned char *rows;
    size_t size;
    int count;
};

// Row i under key i, whatever key word the row carries: an unreadable row (zeros) must
// land on its own index, never on 0.
int write_indexed(void *ctx)
{
    const rows_job &j = *static_cast<const rows_job *>(ctx);
    // Row offsets are counted in bytes: with 480-byte groups, row 2 starts at byte 960. The first
    // failed write ends the loop and reports -1 to qvdb_transaction.
    for (int i = 0; i < j.count; i++)
        if (qvdb_write_key(j.db, j.kind, j.rows + static_cast<size_t>(i) * j.size, j.size, i, 0) != 0)
            return -1;
    return 0;
}

int write_rows(const char *db, const char *kind, const void *rows, size_t size, int count)
{
    // A negative count has to be refused here, since the loop in write_indexed would take it for
    // an empty batch and report success. A count of 0 is accepted and writes nothing.
    if (!rows || count < 0)
        return -1;
    rows_job job{db, kind, static_cast<const unsigned char *>(rows), size, count};
    return qvdb_transaction(db, write_indexed, &job);
}

template <class T>
int read_rows(const char *db, const char *kind, T *rows, int n)
{
    int count = 0;
    // A read that succeeds but delivers fewer than n rows is also a failure, so callers can rely
    // on a full array after 0.
    return qvdb_read_many(db, kind, rows, sizeof *rows, n, &count, 0) == 0 && count == n ? 0 : -1;
}

// Indexed by schedule kind. The null keeps place 5 occupied so that the HTTP table stays at index
// 6.
const char *const kPosSchedules[QVDB_POS_SCHEDULE_KINDS] = {
    "pos_effective_sche", "pos_audible_sche", "pos_email_sche", "pos_ptz_sche", "pos_whiteled_sche", nullptr,
    // The same store as the HTTP-notification schedule of the action model.
    "pos_http_notification_sche",
};

} // namespace

const char *pos_schedule_table(int kind)
{
    // The range test guards the array access; -1 and 7 give null just as kind 5 does.
    return kind >= 0 && kind < QVDB_POS_SCHEDULE_KINDS ? kPosSchedules[kind] : nullptr;
}

int read_peoplecnt_settings(const char *db, peoplecnt_group rows[QVDB_PEOPLECNT_GROUPS])
{
    return read_rows(db, QVDB_KIND_PEOPLECNT_GROUP, rows, QVDB_PEOPLECNT_GROUPS);
}

int write_peoplecnt_settings(const char *db, const peoplecnt_group *rows, int count)
{
    // Only the upper bound is tested here, write_rows handles null and negative counts. A count of
    // 4 writes groups 0 to 3 and leaves 4 to 8 alone.
    if (count > QVDB_PEOPLECNT_GROUPS)
        return -1;
    return write_rows(db, QVDB_KIND_PEOPLECNT_GROUP, rows, sizeof *rows, count);
}

int read_peoplecnt_event(const char *db, peoplecnt_event *row, int group)
{
    return qvdb_read(db, QVDB_KIND_PEOPLECNT_EVENT, row, sizeof *row, group, 0);
}

int write_peoplecnt_event(const char *db, const peoplecnt_event *row)
{
    return qvdb_write(db, QVDB_KIND_PEOPLECNT_EVENT, row, sizeof *row);
}

int read_peoplecnt_auto_backup(const char *db, report_auto_backup rows[QVDB_REPORT_BACKUPS])
{
    return read_rows(db, QVDB_KIND_REPORT_BACKUP, rows, QVDB_REPORT_BACKUPS);
}

int write_peoplecnt_auto_backup(const char *db, const report_auto_backup rows[QVDB_REPORT_BACKUPS])
{
    // Four rows are always read from the argument, so a shorter array must not be passed.
    return write_rows(db, QVDB_KIND_REPORT_BACKUP, rows, sizeof *rows, QVDB_REPORT_BACKUPS);
}

int read_pos_settings(const char *db, pos_setting rows[QVDB_POS_DEVICES])
{
    return read_rows(db, QVDB_KIND_POS_SETTING, rows, QVDB_POS_DEVICES);
}

int read_pos_setting(const char *db, pos_setting *row, int id)
{
    return qvdb_read(db, QVDB_KIND_POS_SETTING, row, sizeof *row, id, 0);
}

int write_pos_setting(const char *db, const pos_setting *row)
{
    return qvdb_write(db, QVDB_KIND_POS_SETTING, row, sizeof *row);
}

int read_pos_event(const char *db, event_action_info *row, int id)
{
    return qvdb_read(db, QVDB_KIND_POS_EVENT, row, sizeof *row, id, 0);
}

int write_pos_event(const char *db, const event_action_info *row)
{
    return qvdb_write(db, QVDB_KIND_POS_EVENT, row, sizeof *row);
}

int read_pos_schedule(const char *db, int kind, week_schedule *out, int id)
{
    const char *table = pos_schedule_table(kind);
    return table ? qvdb_read(db, table, out, QVDB_WEEK_SCHEDULE_SIZE, id, 0) : -1;
}

int write_pos_schedule(const char *db, int kind, const week_schedule *s, int id)
{
    const char *table = pos_schedule_table(kind);
    return table ? qvdb_write_key(db, table, s, QVDB_WEEK_SCHEDULE_SIZE, id, 0) : -1;
}

int read_face_event(const char *db, event_action_info *row, int chnid)
{
    return qvdb_read(db, QVDB_KIND_FACE_EVENT, row, sizeof *row, chnid, 0);
}

int write_face_event(const char *db, const event_action_info *row)
{
    return qvdb_write(db, QVDB_KIND_FACE_EVENT, row, sizeof *row);
}

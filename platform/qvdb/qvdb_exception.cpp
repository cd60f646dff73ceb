// Readers and writers of the exception settings and the snapshot rows.

#include "platform/qvdb/qvdb_exception.h"

#include <cstring>

#include "platform/qvdb/qvdb.h"

#define QVDB_KIND_TRIGGER_ALARMS "trigger_alarms"
#define QVDB_KIND_EXCEPT_HTTP "except_http_notification"
#define QVDB_KIND_SNAPSHOT "snapshot"
#define QVDB_KIND_SNAPSHOT_SCHEDULE "snapshot_schedule"

int read_trigger_alarms(const char *db, trigger_alarms_info *row, int row_id)
{
    // There is a single row under key 0; another row_id fails without touching the database or the
    // output.
    return row_id == 0 ? qvdb_read(db, QVDB_KIND_TRIGGER_ALARMS, row, sizeof *row, 0, 0) : -1;
}

int write_trigger_alarms(const char *db, const trigger_alarms_info *row)
{
    return qvdb_write(db, QVDB_KIND_TRIGGER_ALARMS, row, sizeof *row);
}

namespace {

// The notification row's layout belongs to the event-action records; the library moves it
// whole and looks only at its id and password.
constexpr size_t kHttpRowSize = 680;
// The password field takes bytes 614 to 678 of the 680-byte row. Both constants must follow the
// layout of http_notification_param if that changes.
constexpr size_t kHttpPassword = 614;
constexpr size_t kHttpPasswordSize = 65;

bool except_table(const char *table, int n)
{
    // n is a row count, not an index, so 14 itself is allowed; 0 passes too and makes an empty
    // batch.
    return table && std::strcmp(table, QVDB_EXCEPT_HTTP_TABLE) == 0 && n >= 0 && n <= QVDB_EXCEPTION_KINDS;
}

struct HttpBatch {
    const char *db;
    const http_notification_param *rows;
    int n;
};

int http_batch_write(void *ctx)
{
    const HttpBatch &b = *static_cast<const HttpBatch *>(ctx);
    for (int i = 0; i < b.n; i++) {
        unsigned char row[kHttpRowSize];
        // Works on a copy because the password may be filled in below while the caller's rows are
        // const. Offsets are computed by hand since the row type is only declared: row 2 starts at
        // byte 1360.
        std::memcpy(row, reinterpret_cast<const unsigned char *>(b.rows) + i * kHttpRowSize, sizeof row);
        int32_t id;
        std::memcpy(&id, row, sizeof id);
        // Only the first password byte is tested, which is enough to detect empty text. A row with
        // id -1 is stored as given, so an empty password then replaces the stored one.
        if (id != -1 && row[kHttpPassword] == '\0') {
            unsigned char stored[kHttpRowSize];
            // Runs inside the batch's transaction. If the old row cannot be read, the batch fails
            // instead of storing an empty password over it.
            if (qvdb_read(b.db, QVDB_KIND_EXCEPT_HTTP, stored, sizeof stored, i, 0) != 0)
                return -1;
            std::memcpy(row + kHttpPassword, stored + kHttpPassword, kHttpPasswordSize);
        }
        if (qvdb_write_key(b.db, QVDB_KIND_EXCEPT_HTTP, row, sizeof row, i, 0) != 0)
            return -1;
    }
    return 0;
}

} // namespace

int read_http_notification_params_init(const char *db, const char *table, http_notification_param *rows, int n)
{
    if (!rows || !except_table(table, n))
        return -1;
    // A failure partway leaves the earlier rows already filled, so rows is meaningful only after a
    // return of 0.
    for (int i = 0; i < n; i++)
        if (qvdb_read(db, QVDB_KIND_EXCEPT_HTTP, reinterpret_cast<unsigned char *>(rows) + i * kHttpRowSize,
                      kHttpRowSize, i, 0) != 0)
            return -1;
    return 0;
}

int write_http_notification_params_batch(const char *db, const http_notification_param *rows, const char *table,
                                         int n)
{
    if (!rows || !except_table(table, n))
        return -1;
    HttpBatch b = {db, rows, n};
    return qvdb_transaction(db, http_batch_write, &b);
}

int read_snapshot(const char *db, snapshot_param *row, int chn)
{
    return qvdb_read(db, QVDB_KIND_SNAPSHOT, row, sizeof *row, chn, 0);
}

int copy_snapshots(const char *db, const snapshot_param *row, uint64_t mask)
{
    return qvdb_copy(db, QVDB_KIND_SNAPSHOT, row, sizeof *row, mask, 0);
}

int read_snapshot_schedule(const char *db, snapshot_schedule *out, int chn)
{
    return qvdb_read(db, QVDB_KIND_SNAPSHOT_SCHEDULE, out, sizeof *out, chn, 0);
}

int write_snapshot_schedules(const char *db, const snapshot_schedule table[QVDB_SNAPSHOT_CHANNELS],
                             const int32_t *ids, int count)
{
    // ids may be null only when count is 0 or less; the mask then stays 0 and selects no channel.
    if (!table || (count > 0 && !ids))
        return -1;
    uint64_t mask = 0;
    // The range test comes before the shift because shifting by a negative amount or by 64 and
    // more is undefined. The ids 2, 5, 2, 70 give mask 0x24: the duplicate sets the same bit again
    // and 70 is skipped.
    for (int i = 0; i < count; i++)
        if (ids[i] >= 0 && ids[i] < QVDB_SNAPSHOT_CHANNELS)
            mask |= 1ULL << ids[i];
    return qvdb_write_many(db, QVDB_KIND_SNAPSHOT_SCHEDULE, table, sizeof table[0], QVDB_SNAPSHOT_CHANNELS, mask, 0);
}

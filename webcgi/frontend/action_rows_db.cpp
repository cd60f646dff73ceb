// Typed operations over the database library's generic rows and sets.
#include "webcgi/frontend/action_rows_db.h"

#include <cstring>

#include "platform/qvdb/qvdb.h"

namespace {

constexpr const char kWhiteKind[] = "white_led_param";
constexpr const char kWarningKind[] = "warning_light_param";
constexpr const char kHttpKind[] = "http_notification_param";
// Unlike the three kinds above, which are compared with the kind of a caller's table, this one and
// the two below are passed to the library directly as table names.
constexpr const char kPtzKind[] = "event_ptz_param";
constexpr const char kGroupWhiteKind[] = "peoplecnt_wled_param";
constexpr const char kGroupPtzKind[] = "peoplecnt_ptz_param";

// A caller's table name must be one of the tables of that row: the library would take
// any name whose row size matches.
bool table_holds(const char *table, const char *kind)
{
    // A null kind counts as no match, so strcmp is never handed a null pointer.
    const char *k = qvdb_table_kind(table);
    return k && std::strcmp(k, kind) == 0;
}

int read_table_set(const char *db, const char *kind, void *rows, size_t size,
                   const event_table_key *key, int *count)
{
    // Zeroed before any check, so a refused read leaves the caller with 0 rows instead of a stale
    // count.
    if (count)
        *count = 0;
    if (!key)
        return -1;
    // The key's table field may lack its NUL when the caller filled it by hand.
    char table[sizeof key->table + 1];
    // All 64 bytes are copied and the 65th is the terminator, so even a completely filled table
    // field becomes a proper string before it is looked up.
    std::memcpy(table, key->table, sizeof key->table);
    table[sizeof key->table] = '\0';
    if (!table_holds(table, kind))
        return -1;
    // The last argument is the second half of the row key. PTZ rows put their event type there;
    // these tables are keyed by source id alone and pass 0.
    return qvdb_read_set(db, table, rows, size, MAX_EVENT_ROWS, count, key->id, 0);
}

int write_table_set(const char *db, const char *kind, const void *rows, size_t size,
                    const char *table, int id)
{
    if (!table_holds(table, kind))
        return -1;
    return qvdb_replace_set(db, table, rows, size, MAX_EVENT_ROWS, id, 0);
}

int copy_table_set(const char *db, const char *kind, const void *rows, size_t size,
                   const char *table, uint64_t mask)
{
    if (!table_holds(table, kind))
        return -1;
    return qvdb_copy_set(db, table, rows, size, MAX_EVENT_ROWS, mask, 0);
}

// Carries the arguments of a write through the void pointer of qvdb_transaction. The pointers are
// borrowed from the caller, and mask matters only to http_copy.
struct HttpWrite {
    const char *db;
    const char *table;
    const http_notification_param *row;
    uint64_t mask;
};

// Stores row as source id's row, keeping the stored password when row brings none.
int write_http_keeping_password(const HttpWrite &w, int id)
{
    // Works on a copy because one row may serve many targets: a password filled in from source 3
    // must not be carried over to source 5.
    http_notification_param next = *w.row;
    next.id = id;
    if (next.password[0] == '\0') {
        http_notification_param stored;
        std::memset(&stored, 0, sizeof stored);
        // A failed read ends the write here; going on would replace the stored password with an
        // empty one. A source never written reads as an empty row, so its password simply stays
        // empty.
        if (qvdb_read(w.db, w.table, &stored, sizeof stored, id, 0) != 0)
            return -1;
        std::memcpy(next.password, stored.password, sizeof next.password);
        // The stored field may fill all 65 bytes, so the last one is forced to NUL.
        next.password[sizeof next.password - 1] = '\0';
    }
    return qvdb_write(w.db, w.table, &next, sizeof next);
}

int http_write_one(void *ctx)
{
    const HttpWrite &w = *static_cast<HttpWrite *>(ctx);
    // A single write takes its target from the row itself, whereas http_copy takes its targets
    // from the mask.
    return write_http_keeping_password(w, w.row->id);
}

int http_copy(void *ctx)
{
    const HttpWrite &w = *static_cast<HttpWrite *>(ctx);
    // Bit n selects source n, so a mask of 0x5 writes sources 0 and 2. The 64 sources match the 64
    // bits of the mask, which keeps the shift in range. The first failure ends the loop and is
    // reported to the transaction.
    for (int n = 0; n < MAX_EVENT_SOURCES; n++)
        if ((w.mask >> n) & 1)
            if (write_http_keeping_password(w, n) != 0)
                return -1;
    return 0;
}

} // namespace

int read_whiteled_params(const char *db, white_led_param rows[MAX_EVENT_ROWS],
                         const event_table_key *key, int *count)
{
    // rows is a pointer here despite its array spelling, so the row size must come from rows[0].
    // The caller has to supply room for 64 rows, since the library is told that limit.
    return read_table_set(db, kWhiteKind, rows, sizeof rows[0], key, count);
}

int write_whiteled_params_all(const char *db, const white_led_param rows[MAX_EVENT_ROWS],
                              const char *table, int id)
{
    return write_table_set(db, kWhiteKind, rows, sizeof rows[0], table, id);
}

int copy_whiteled_params(const char *db, const char *table,
                         const white_led_param rows[MAX_EVENT_ROWS], uint64_t mask)
{
    return copy_table_set(db, kWhiteKind, rows, sizeof rows[0], table, mask);
}

int read_warning_light_params(const char *db, warning_light_param rows[MAX_EVENT_ROWS],
                              const event_table_key *key, int *count)
{
    return read_table_set(db, kWarningKind, rows, sizeof rows[0], key, count);
}

int write_warning_light_params_all(const char *db,
                                   const warning_light_param rows[MAX_EVENT_ROWS],
                                   const char *table, int id)
{
    // The kind passed here is what keeps warning-light rows out of a white-LED table; the shared
    // helper knows only a row size and an untyped pointer.
    return write_table_set(db, kWarningKind, rows, sizeof rows[0], table, id);
}

int copy_warning_light_params(const char *db, const char *table,
                              const warning_light_param rows[MAX_EVENT_ROWS], uint64_t mask)
{
    return copy_table_set(db, kWarningKind, rows, sizeof rows[0], table, mask);
}

int read_http_notification_params(const char *db, http_notification_param *row,
                                  const char *table, int chn_id)
{
    if (!row || !table_holds(table, kHttpKind))
        return -1;
    return qvdb_read(db, table, row, sizeof *row, chn_id, 0);
}

int write_http_notification_params(const char *db, const http_notification_param *row,
                                   const char *table)
{
    if (!row || !table_holds(table, kHttpKind))
        return -1;
    // The mask is 0 because http_write_one does not look at it.
    HttpWrite w = {db, table, row, 0};
    // Read and write in one transaction, so a concurrent writer's password is not lost.
    return qvdb_transaction(db, http_write_one, &w);
}

int copy_http_notification_params(const char *db, const char *table,
                                  const http_notification_param *row, uint64_t mask)
{
    if (!row || !table_holds(table, kHttpKind))
        return -1;
    // The id inside row is ignored for a copy, as each target's own number is set before its
    // write.
    HttpWrite w = {db, table, row, mask};
    return qvdb_transaction(db, http_copy, &w);
}

int read_ptz_params(const char *db, event_ptz_param rows[MAX_EVENT_ROWS], int type, int chn_id,
                    int *count)
{
    // Type and source together form the key, so motion rows (type 1) of channel 3 stay apart from
    // its video-loss rows (type 2). An analytics kind is added to its base: kind 4 is stored under
    // type 9.
    return qvdb_read_set(db, kPtzKind, rows, sizeof rows[0], MAX_EVENT_ROWS, count, chn_id, type);
}

int write_ptz_params_all(const char *db, const event_ptz_param rows[MAX_EVENT_ROWS], int type,
                         int chn_id)
{
    return qvdb_replace_set(db, kPtzKind, rows, sizeof rows[0], MAX_EVENT_ROWS, chn_id, type);
}

int copy_ptz_params_all(const char *db, const event_ptz_param rows[MAX_EVENT_ROWS], int type,
                        uint64_t mask)
{
    // Each target in the mask receives the rows under the same event type.
    return qvdb_copy_set(db, kPtzKind, rows, sizeof rows[0], MAX_EVENT_ROWS, mask, type);
}

int read_peoplecnt_wled_params(const char *db, white_led_param rows[MAX_EVENT_ROWS],
                               int group_id, int *count)
{
    // Groups use the ordinary white-LED row layout but a separate table, so group 2 and event
    // source 2 do not share rows.
    return qvdb_read_set(db, kGroupWhiteKind, rows, sizeof rows[0], MAX_EVENT_ROWS, count,
                         group_id, 0);
}

int write_peoplecnt_wled_params_all(const char *db, const white_led_param rows[MAX_EVENT_ROWS],
                                    int group_id)
{
    return qvdb_replace_set(db, kGroupWhiteKind, rows, sizeof rows[0], MAX_EVENT_ROWS, group_id, 0);
}

int read_peoplecnt_ptz_params(const char *db, event_ptz_param rows[MAX_EVENT_ROWS], int group_id,
                              int *count)
{
    return qvdb_read_set(db, kGroupPtzKind, rows, sizeof rows[0], MAX_EVENT_ROWS, count, group_id,
                         0);
}

int write_peoplecnt_ptz_params_ex(const char *db, const event_ptz_param rows[MAX_EVENT_ROWS],
                                  int group_id)
{
    // No event type is needed in the key, because this table holds nothing but group rows.
    return qvdb_replace_set(db, kGroupPtzKind, rows, sizeof rows[0], MAX_EVENT_ROWS, group_id, 0);
}

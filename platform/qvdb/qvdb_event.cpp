// Readers and writers of the analytics action rows and of the table-keyed week schedules.

#include "platform/qvdb/qvdb_event.h"

#include <cstdio>
#include <cstring>

#include "platform/qvdb/qvdb.h"

#define QVDB_KIND_SMART_EVENT "smart_event"
// The record kind a table must belong to before the table-keyed schedule functions accept its
// name.
#define QVDB_KIND_SCHEDULE "week_schedule"

namespace {

bool is_schedule_table(const char *table)
{
    // A null table skips the lookup and a null kind fails the test below, so strcmp never gets a
    // null pointer. The check keeps 27712-byte schedules out of tables that hold another kind of
    // record.
    const char *kind = table ? qvdb_table_kind(table) : nullptr;
    return kind && std::strcmp(kind, QVDB_KIND_SCHEDULE) == 0;
}

// The analytics schedules of kind k sit in table "smart_event<k>_<what>_sche".
int smart_table(const char *what, int kind, char (&out)[64])
{
    // Checked before the name is built, so only the digits 0 to 8 can appear in it. Kind 2 with
    // "mail" gives "smart_event2_mail_sche".
    if (kind < 0 || kind >= QVDB_SMART_EVENT_KINDS)
        return -1;
    int n = std::snprintf(out, sizeof out, "smart_event%d_%s_sche", kind, what);
    // snprintf returns the length it needed, so 64 or more means the name was cut off. Such a name
    // is refused rather than used to address a wrong table.
    return n > 0 && n < static_cast<int>(sizeof out) ? 0 : -1;
}

int smart_read(const char *db, const char *what, week_schedule *out, int chnid, int kind)
{
    char table[64];
    if (smart_table(what, kind, table) != 0)
        return -1;
    // The event kind is already part of the table name, which leaves the channel as the only key.
    // The called function also checks the finished name and the out pointer.
    return read_event_table_schedule(db, out, table, chnid);
}

int smart_write(const char *db, const char *what, const week_schedule *s, int chnid, int kind)
{
    char table[64];
    if (smart_table(what, kind, table) != 0)
        return -1;
    return write_event_table_schedule(db, s, table, chnid);
}

} // namespace

int read_smart_event(const char *db, event_action_info *row, int chnid, int kind)
{
    // Unlike the schedules, the action rows of all analytics kinds share one record kind, with the
    // analytics kind as second key beside the channel.
    return qvdb_read(db, QVDB_KIND_SMART_EVENT, row, sizeof *row, chnid, kind);
}

int write_smart_event(const char *db, const event_action_info *row, int kind)
{
    // Needed because row->chnid is read below to form the key. The kind is passed separately, as
    // the row has no field for it.
    if (!row)
        return -1;
    return qvdb_write_key(db, QVDB_KIND_SMART_EVENT, row, sizeof *row, row->chnid, kind);
}

int read_smart_event_effective_schedule(const char *db, week_schedule *out, int chnid, int kind)
{
    return smart_read(db, "effective", out, chnid, kind);
}

int read_smart_event_audible_schedule(const char *db, week_schedule *out, int chnid, int kind)
{
    return smart_read(db, "audible", out, chnid, kind);
}

int read_smart_event_mail_schedule(const char *db, week_schedule *out, int chnid, int kind)
{
    // This word becomes part of the stored table name and must match the one in
    // write_smart_event_mail_schedule, or saved schedules would not be found again. The POS tables
    // use "email" instead.
    return smart_read(db, "mail", out, chnid, kind);
}

int read_smart_event_ptz_schedule(const char *db, week_schedule *out, int chnid, int kind)
{
    return smart_read(db, "ptz", out, chnid, kind);
}

int write_smart_event_effective_schedule(const char *db, const week_schedule *s, int chnid, int kind)
{
    return smart_write(db, "effective", s, chnid, kind);
}

int write_smart_event_audible_schedule(const char *db, const week_schedule *s, int chnid, int kind)
{
    return smart_write(db, "audible", s, chnid, kind);
}

int write_smart_event_mail_schedule(const char *db, const week_schedule *s, int chnid, int kind)
{
    return smart_write(db, "mail", s, chnid, kind);
}

int write_smart_event_ptz_schedule(const char *db, const week_schedule *s, int chnid, int kind)
{
    return smart_write(db, "ptz", s, chnid, kind);
}

int read_event_table_schedule(const char *db, week_schedule *out, const char *table, int id)
{
    if (!out || !is_schedule_table(table))
        return -1;
    // The size is a constant because week_schedule is only forward-declared in the header, so
    // sizeof cannot be relied on here.
    return qvdb_read(db, table, out, QVDB_WEEK_SCHEDULE_SIZE, id, 0);
}

int write_event_table_schedule(const char *db, const week_schedule *s, const char *table, int id)
{
    if (!s || !is_schedule_table(table))
        return -1;
    return qvdb_write_key(db, table, s, QVDB_WEEK_SCHEDULE_SIZE, id, 0);
}

int copy_event_table_schedules(const char *db, const week_schedule *s, const char *table,
                               uint64_t mask)
{
    if (!s || !is_schedule_table(table))
        return -1;
    // Each set bit names one source: mask 0x5 stores s for sources 0 and 2.
    return qvdb_copy(db, table, s, QVDB_WEEK_SCHEDULE_SIZE, mask, 0);
}

int read_http_notification_schedule(const char *db, week_schedule *out, const char *table, int id)
{
    // HTTP schedules differ from the others only in the table name the caller supplies, so the
    // null and table checks are left to the general function.
    return read_event_table_schedule(db, out, table, id);
}

int write_http_notification_schedule(const char *db, const week_schedule *s, const char *table,
                                     int id)
{
    return write_event_table_schedule(db, s, table, id);
}

int copy_http_notification_schedules(const char *db, const week_schedule *s, const char *table,
                                     uint64_t mask)
{
    return copy_event_table_schedules(db, s, table, mask);
}

// Readers and writers of the plate modes' rows and schedules and of the plate lists.

#include "platform/qvdb/qvdb_anpr.h"

#include <cstring>

#include "platform/qvdb/qvdb.h"

// Action rows are addressed by two numbers, channel and mode, while list entries are addressed by
// the plate text through the _named calls.
#define QVDB_KIND_ANPR_EVENT "anpr_event"
#define QVDB_KIND_ANPR_LIST "anpr_list"

namespace {

// Schedule tables by mode (row: mode + 1) and slot.
const char *const kScheduleTables[4][4] = {
    {"lpr_event_effective_sche", "lpr_event_audible_sche", "lpr_event_mail_sche", "lpr_event_ptz_sche"},
    {"lpr_black_effective_sche", "lpr_black_audible_sche", "lpr_black_mail_sche", "lpr_black_ptz_sche"},
    {"lpr_white_effective_sche", "lpr_white_audible_sche", "lpr_white_mail_sche", "lpr_white_ptz_sche"},
    {"lpr_visitor_effective_sche", "lpr_visitor_audible_sche", "lpr_visitor_mail_sche", "lpr_visitor_ptz_sche"},
};

// The values are column numbers of kScheduleTables, so the order here and the order of the names
// in each row must change together.
enum { kEffective, kAudible, kMail, kPtz };

int sche_read(const char *db, int slot, week_schedule *out, int chnid, int mode)
{
    // The lookup doubles as the range check: a mode or slot outside the table gives null, and the
    // call ends with -1 before the database is reached.
    const char *table = anpr_schedule_table(mode, slot);
    return table ? read_event_table_schedule(db, out, table, chnid) : -1;
}

int sche_write(const char *db, int slot, const week_schedule *s, int chnid, int mode)
{
    const char *table = anpr_schedule_table(mode, slot);
    return table ? write_event_table_schedule(db, s, table, chnid) : -1;
}

// A plate is a key only with its NUL inside the field and at least one character.
bool plate_key(const char *plate, size_t size)
{
    // The order matters: null first, then the empty text, then the search for the NUL, which stays
    // inside size bytes. In the 64-byte plate field the longest usable plate has 63 characters.
    return plate && plate[0] && std::memchr(plate, '\0', size) != nullptr;
}

struct batch {
    const char *db;
    const anpr_list_item *items;
    int count;
};

int delete_all(void *ctx)
{
    const batch &b = *static_cast<const batch *>(ctx);
    // Items whose plate cannot be a key are skipped without failing the batch, but a failed delete
    // ends it with -1.
    for (int i = 0; i < b.count; i++)
        if (plate_key(b.items[i].plate, sizeof b.items[i].plate) &&
            qvdb_delete_named(b.db, QVDB_KIND_ANPR_LIST, b.items[i].plate) != 0)
            return -1;
    return 0;
}

int write_all(void *ctx)
{
    const batch &b = *static_cast<const batch *>(ctx);
    // Stricter than delete_all: write_anpr_list refuses an unusable plate, and that one item makes
    // the whole batch fail.
    for (int i = 0; i < b.count; i++)
        if (write_anpr_list(b.db, &b.items[i]) != 0)
            return -1;
    return 0;
}

struct change {
    const char *db;
    const char *old_plate;
    const anpr_list_item *item;
};

int change_one(void *ctx)
{
    const change &c = *static_cast<const change *>(ctx);
    // The old entry goes first, so a change that keeps the same plate finds no entry below and is
    // written anew. An empty old_plate skips the delete and the call becomes a plain add or
    // replace.
    if (c.old_plate[0] && qvdb_delete_named(c.db, QVDB_KIND_ANPR_LIST, c.old_plate) != 0)
        return -1;
    anpr_list_item found;
    std::memset(&found, 0, sizeof found);
    // The return value is not needed: on failure the reader empties found.plate, and the next line
    // chooses between update and write by that.
    read_anpr_list_plate(c.db, &found, c.item->plate);
    return found.plate[0] ? update_anpr_list(c.db, c.item) : write_anpr_list(c.db, c.item);
}

} // namespace

const char *anpr_schedule_table(int mode, int slot)
{
    if (mode < QVDB_ANPR_MODE_MIN || mode > QVDB_ANPR_MODE_MAX || slot < 0 || slot > 3)
        return nullptr;
    // Modes start at -1, so the row is mode + 1: mode 2 with slot 2 gives row 3, column 2,
    // "lpr_visitor_mail_sche".
    return kScheduleTables[mode + 1][slot];
}

int read_anpr_event(const char *db, event_action_info *row, int chnid, int mode)
{
    return qvdb_read(db, QVDB_KIND_ANPR_EVENT, row, sizeof *row, chnid, mode);
}

int write_anpr_event(const char *db, const event_action_info *row, int mode)
{
    // Needed here because row->chnid is read to form the key. The mode is not taken from the row,
    // so the caller passes it.
    if (!row)
        return -1;
    return qvdb_write_key(db, QVDB_KIND_ANPR_EVENT, row, sizeof *row, row->chnid, mode);
}

int read_anpr_effective_schedule(const char *db, week_schedule *out, int chnid, int mode)
{
    return sche_read(db, kEffective, out, chnid, mode);
}

int read_anpr_audible_schedule(const char *db, week_schedule *out, int chnid, int mode)
{
    return sche_read(db, kAudible, out, chnid, mode);
}

int read_anpr_mail_schedule(const char *db, week_schedule *out, int chnid, int mode)
{
    return sche_read(db, kMail, out, chnid, mode);
}

int read_anpr_ptz_schedule(const char *db, week_schedule *out, int chnid, int mode)
{
    return sche_read(db, kPtz, out, chnid, mode);
}

int write_anpr_effective_schedule(const char *db, const week_schedule *s, int chnid, int mode)
{
    return sche_write(db, kEffective, s, chnid, mode);
}

int write_anpr_audible_schedule(const char *db, const week_schedule *s, int chnid, int mode)
{
    return sche_write(db, kAudible, s, chnid, mode);
}

int write_anpr_mail_schedule(const char *db, const week_schedule *s, int chnid, int mode)
{
    return sche_write(db, kMail, s, chnid, mode);
}

int write_anpr_ptz_schedule(const char *db, const week_schedule *s, int chnid, int mode)
{
    return sche_write(db, kPtz, s, chnid, mode);
}

int delete_anpr_lists(const char *db, const anpr_list_item *items, int count)
{
    // A count of 0 is accepted and runs a transaction that deletes nothing, but items must be
    // non-null even then.
    if (!items || count < 0)
        return -1;
    // The batch lives on this stack frame and points to the caller's items without copying them.
    batch b{db, items, count};
    return qvdb_transaction(db, delete_all, &b);
}

int write_anpr_list_replace_batch(const char *db, const anpr_list_item *items, int count)
{
    if (!items || count < 0)
        return -1;
    batch b{db, items, count};
    return qvdb_transaction(db, write_all, &b);
}

int delete_anpr_list(const char *db, const anpr_list_item *item)
{
    // Unlike the batch delete, a plate that cannot be a key is reported as -1 here.
    if (!item || !plate_key(item->plate, sizeof item->plate))
        return -1;
    return qvdb_delete_named(db, QVDB_KIND_ANPR_LIST, item->plate);
}

int read_anpr_list_plate(const char *db, anpr_list_item *out, const char *plate)
{
    if (!out)
        return -1;
    if (!plate || !plate[0] || qvdb_read_named(db, QVDB_KIND_ANPR_LIST, plate, out, sizeof *out) != 0) {
        // Only the plate is cleared, so after -1 the type field must not be used. change_one
        // depends on this empty plate to recognise a missing entry.
        out->plate[0] = '\0';
        return -1;
    }
    return 0;
}

int update_anpr_list(const char *db, const anpr_list_item *item)
{
    // Read just to prove that the entry exists; its content is dropped, and the write below
    // replaces the whole record rather than merging fields.
    anpr_list_item stored;
    if (!item || read_anpr_list_plate(db, &stored, item->plate) != 0)
        return -1;
    return write_anpr_list(db, item);
}

int write_anpr_list(const char *db, const anpr_list_item *item)
{
    if (!item || !plate_key(item->plate, sizeof item->plate))
        return -1;
    // The plate is passed as the key and is also stored inside the record, so the two agree for
    // entries written here.
    return qvdb_write_named(db, QVDB_KIND_ANPR_LIST, item->plate, item, sizeof *item);
}

int change_anpr_list(const char *db, const char *old_plate, const anpr_list_item *item)
{
    // The new plate is checked before the transaction opens, so an unusable one fails without the
    // old entry being touched. old_plate may be empty but not null.
    if (!old_plate || !item || !plate_key(item->plate, sizeof item->plate))
        return -1;
    change c{db, old_plate, item};
    return qvdb_transaction(db, change_one, &c);
}

int read_anpr_lists(const char *db, anpr_list_item *items, int max, int *count)
{
    return qvdb_read_named_all(db, QVDB_KIND_ANPR_LIST, items, sizeof *items, max, count);
}

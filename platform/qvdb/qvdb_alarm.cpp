// Readers and writers of the alarm terminals' rows and schedules.

#include "platform/qvdb/qvdb_alarm.h"

#include <cstdio>
#include <cstring>

#include "platform/qvdb/qvdb.h"

namespace {

// Table name of a camera alarm terminal's schedule; -1 for an index the pattern has no
// table of (the whitelist refuses it anyway, this keeps the name bounded).
int chn_table(const char *pattern, int alarm_id, char (&out)[64])
{
    // The name is built from three parts around the first %d: the text before it, the index, and
    // the text after it. For "alarm_chnIn%d_ptz_sche" and index 2 the result is
    // "alarm_chnIn2_ptz_sche".
    const char *at = std::strstr(pattern, "%d");
    // The test keeps the index to a single digit and is wider than the terminals a channel has: 7
    // passes here although a channel has 4 inputs and 2 outputs, and refusing that table is left
    // to the whitelist.
    if (!at || alarm_id < 0 || alarm_id > 9)
        return -1;
    // The pattern is passed as data and never as the format itself. The precision of %.*s cuts it
    // off where %d begins, and at + 2 steps over the two characters of %d.
    int n = std::snprintf(out, sizeof out, "%.*s%d%s", static_cast<int>(at - pattern), pattern, alarm_id, at + 2);
    // snprintf returns the length it wanted to write, without the NUL, so 64 or more means the
    // name was cut. The longest name accepted has 63 characters; a shortened one must not go on,
    // as it would name another table.
    return n > 0 && n < static_cast<int>(sizeof out) ? 0 : -1;
}

} // namespace

int read_alarm_in(const char *db, alarm_in_info *row, int id)
{
    // A recorder terminal is identified by its id alone, so the second key is a constant 0. The
    // camera terminals below fill both places, with channel and alarm index.
    return qvdb_read(db, QVDB_KIND_ALARM_IN, row, sizeof *row, id, 0);
}

int write_alarm_in(const char *db, const alarm_in_info *row)
{
    // No key is passed beside the row, so the caller must have set row->id before the call, even
    // when only other fields were changed.
    return qvdb_write(db, QVDB_KIND_ALARM_IN, row, sizeof *row);
}

int read_alarm_ins(const char *db, alarm_in_info rows[QVDB_ALARM_INPUTS], int *count)
{
    // The capacity passed is the constant 16, so rows must have room for all inputs, however many
    // the caller wants to use.
    return qvdb_read_many(db, QVDB_KIND_ALARM_IN, rows, sizeof rows[0], QVDB_ALARM_INPUTS, count, 0);
}

int write_alarm_ins(const char *db, const alarm_in_info *rows, int n, uint64_t mask)
{
    // Both n and mask are handed on as they come. rows must hold n elements, since no array size
    // is known here to limit n against.
    return qvdb_write_many(db, QVDB_KIND_ALARM_IN, rows, sizeof rows[0], n, mask, 0);
}

int read_alarm_out(const char *db, alarm_out_info *row, int id)
{
    return qvdb_read(db, QVDB_KIND_ALARM_OUT, row, sizeof *row, id, 0);
}

int write_alarm_out(const char *db, const alarm_out_info *row)
{
    // As with the inputs, the id inside the row selects the output that is written.
    return qvdb_write(db, QVDB_KIND_ALARM_OUT, row, sizeof *row);
}

int read_alarm_outs(const char *db, alarm_out_info rows[QVDB_ALARM_OUTPUTS], int *count)
{
    // Same as read_alarm_ins with a capacity of 4 rows.
    return qvdb_read_many(db, QVDB_KIND_ALARM_OUT, rows, sizeof rows[0], QVDB_ALARM_OUTPUTS, count, 0);
}

int write_alarm_outs(const char *db, const alarm_out_info *rows, int n, uint64_t mask)
{
    return qvdb_write_many(db, QVDB_KIND_ALARM_OUT, rows, sizeof rows[0], n, mask, 0);
}

int read_disarming(const char *db, disarming_info *d)
{
    // There is one set of disarming settings per database, not one per terminal, so both keys are
    // 0.
    return qvdb_read(db, QVDB_KIND_DISARMING, d, sizeof *d, 0, 0);
}

int write_disarming(const char *db, const disarming_info *d)
{
    return qvdb_write(db, QVDB_KIND_DISARMING, d, sizeof *d);
}

int read_alarm_chnIn_event_name(const char *db, alarm_chn_in_name *row, const alarm_chn_key *key)
{
    // key is tested before its fields are used; with a null key the database is not touched and
    // row is left as it was.
    return key ? qvdb_read(db, QVDB_KIND_ALARM_CHN_IN_NAME, row, sizeof *row, key->chnid, key->alarm_id) : -1;
}

int write_alarm_chnIn_event_name(const char *db, const alarm_chn_in_name *row)
{
    // The row carries its own key: chnid and alarm_id must both be filled in, or the name lands
    // under another terminal.
    return qvdb_write(db, QVDB_KIND_ALARM_CHN_IN_NAME, row, sizeof *row);
}

int read_alarm_chnIn_event_names(const char *db, alarm_chn_in_name rows[QVDB_ALARM_CHANNELS], int n, int alarm_id)
{
    // rows has room for 64 channels, so a larger n is cut: 100 reads 64 rows. Smaller values,
    // negative ones included, pass on unchanged.
    if (n > QVDB_ALARM_CHANNELS)
        n = QVDB_ALARM_CHANNELS;
    // The null count means the caller is not told how many rows were filled; alarm_id is the same
    // for all rows, and the row number stands for the channel.
    return qvdb_read_many(db, QVDB_KIND_ALARM_CHN_IN_NAME, rows, sizeof rows[0], n, nullptr, alarm_id);
}

int read_alarm_chnOut_event_name(const char *db, alarm_chn_out_name *row, const alarm_chn_key *key)
{
    // Same null rule as for the input names: -1 without a database call.
    return key ? qvdb_read(db, QVDB_KIND_ALARM_CHN_OUT_NAME, row, sizeof *row, key->chnid, key->alarm_id) : -1;
}

int write_alarm_chnOut_event_name(const char *db, const alarm_chn_out_name *row)
{
    // Stored under the chnid and alarm_id of the row. The batch writer below relies on this when
    // it sets chnid itself.
    return qvdb_write(db, QVDB_KIND_ALARM_CHN_OUT_NAME, row, sizeof *row);
}

int read_alarm_chnOut_event_names(const char *db, alarm_chn_out_name rows[QVDB_ALARM_CHANNELS], int n,
                                  int alarm_id)
{
    // Cut to the 64 rows the array holds, as for the input names.
    if (n > QVDB_ALARM_CHANNELS)
        n = QVDB_ALARM_CHANNELS;
    return qvdb_read_many(db, QVDB_KIND_ALARM_CHN_OUT_NAME, rows, sizeof rows[0], n, nullptr, alarm_id);
}

int write_alarm_chnOut_event_names(const char *db, const alarm_chn_out_name rows[QVDB_ALARM_CHANNELS], int n,
                                   uint64_t mask)
{
    // Each row carries its own alarm index: store them one by one in one transaction.
    struct job {
        // The transaction passes a single pointer to its callback, so the arguments are gathered
        // in this struct. It lives on the stack of this call and only points to the caller's rows,
        // which must stay valid until the transaction returns.
        const char *db;
        const alarm_chn_out_name *rows;
        int n;
        uint64_t mask;
    } j{db, rows, n, mask};
    // One transaction around the loop keeps the batch whole: a failure at a later channel does not
    // leave the earlier ones stored.
    return qvdb_transaction(
        db,
        [](void *ctx) {
            const job &j = *static_cast<const job *>(ctx);
            // The loop stops at n or at 64, whichever is lower. The 64 limit also keeps the shift
            // below in range, since shifting a 64-bit value by 64 is undefined.
            for (int c = 0; c < j.n && c < QVDB_ALARM_CHANNELS; c++) {
                // Channels without a mask bit are passed over, and mask bits at or above n have no
                // effect. With n = 2 and mask 0x5, channel 0 is stored, channel 1 is skipped and
                // bit 2 is never reached.
                if (!(j.mask & (1ULL << c)))
                    continue;
                // Work on a copy, because the caller's rows are const and chnid is about to be
                // changed.
                alarm_chn_out_name row = j.rows[c];
                // The position in the array decides the channel, whatever chnid the caller left in
                // the row; alarm_id, delayTime and name stay as given.
                row.chnid = c;
                // The first failed row ends the loop, and the -1 makes the whole transaction fail.
                if (write_alarm_chnOut_event_name(j.db, &row) != 0)
                    return -1;
            }
            return 0;
        },
        &j);
}

int read_alarm_chnIn_event(const char *db, event_action_info *row, const alarm_chn_key *key)
{
    // The action row is looked up by channel and alarm index together, so each input of a camera
    // has actions of its own.
    return key ? qvdb_read(db, QVDB_KIND_ALARM_CHN_IN_EVENT, row, sizeof *row, key->chnid, key->alarm_id) : -1;
}

int write_alarm_chnIn_event(const char *db, const event_action_info *row, const alarm_chn_key *key)
{
    // Here the key goes beside the row, whereas the name writers leave it to the fields of the
    // row.
    return key ? qvdb_write_key(db, QVDB_KIND_ALARM_CHN_IN_EVENT, row, sizeof *row, key->chnid, key->alarm_id)
               : -1;
}

int copy_alarm_chnIn_events(const char *db, const event_action_info *row, int alarm_id, uint64_t mask)
{
    // One action row goes to the same alarm index on several channels: alarm_id 1 with mask 0x3
    // addresses input 1 of channels 0 and 1. Note that qvdb_copy takes the mask before the alarm
    // index, the reverse of this function's parameters.
    return qvdb_copy(db, QVDB_KIND_ALARM_CHN_IN_EVENT, row, sizeof *row, mask, alarm_id);
}

// Defines a read_ and a write_ function per use by pasting NAME onto the prefix. The signatures
// must match those from QVDB_ALARM_SCHEDULE_DECL in the header, so a new schedule needs a line in
// both places.
#define QVDB_ALARM_SCHEDULE_OPS(NAME, TABLE)                                                                      \
    int read_##NAME(const char *db, week_schedule *out, int id)                                                   \
    {                                                                                                             \
        return read_event_table_schedule(db, out, TABLE, id);                                                     \
    }                                                                                                             \
    int write_##NAME(const char *db, const week_schedule *s, int id)                                              \
    {                                                                                                             \
        return write_event_table_schedule(db, s, TABLE, id);                                                      \
    }
// These tables have fixed names and the terminal's id selects the row. The camera schedules
// further down differ: there the alarm index is part of the table name and the channel selects the
// row.
QVDB_ALARM_SCHEDULE_OPS(alarmin_effective_schedule, QVDB_ALARMIN_EFFECTIVE_SCHE)
QVDB_ALARM_SCHEDULE_OPS(alarmin_audible_schedule, QVDB_ALARMIN_AUDIBLE_SCHE)
QVDB_ALARM_SCHEDULE_OPS(alarmin_email_schedule, QVDB_ALARMIN_EMAIL_SCHE)
QVDB_ALARM_SCHEDULE_OPS(alarmin_ptz_schedule, QVDB_ALARMIN_PTZ_SCHE)
QVDB_ALARM_SCHEDULE_OPS(alarm_in_schedule, QVDB_ALARM_IN_SCHE)
QVDB_ALARM_SCHEDULE_OPS(alarm_out_schedule, QVDB_ALARM_OUT_SCHE)

// The recorder's inputs are 0..15 and its outputs 0..3: other bits name no terminal.
#define QVDB_ALARM_COPY_OPS(NAME, TABLE, COUNT)                                                                   \
    int NAME(const char *db, const week_schedule *s, uint64_t mask)                                               \
    {                                                                                                             \
        return copy_event_table_schedules(db, s, TABLE, mask & ((1ULL << (COUNT)) - 1));                          \
    }
QVDB_ALARM_COPY_OPS(copy_alarmin_effective_schedules, QVDB_ALARMIN_EFFECTIVE_SCHE, QVDB_ALARM_INPUTS)
QVDB_ALARM_COPY_OPS(copy_alarmin_audible_schedules, QVDB_ALARMIN_AUDIBLE_SCHE, QVDB_ALARM_INPUTS)
QVDB_ALARM_COPY_OPS(copy_alarmin_email_schedules, QVDB_ALARMIN_EMAIL_SCHE, QVDB_ALARM_INPUTS)
QVDB_ALARM_COPY_OPS(copy_alarmin_ptz_schedules, QVDB_ALARMIN_PTZ_SCHE, QVDB_ALARM_INPUTS)
QVDB_ALARM_COPY_OPS(copy_alarm_out_schedules, QVDB_ALARM_OUT_SCHE, QVDB_ALARM_OUTPUTS)

#define QVDB_CHN_SCHEDULE_OPS(NAME, PATTERN)                                                                      \
    int read_##NAME(const char *db, week_schedule *out, const alarm_chn_key *key)                                 \
    {                                                                                                             \
        char table[64];                                                                                           \
        if (!key || chn_table(PATTERN, key->alarm_id, table) != 0)                                                \
            return -1;                                                                                            \
        return read_event_table_schedule(db, out, table, key->chnid);                                             \
    }                                                                                                             \
    int write_##NAME(const char *db, const week_schedule *s, const alarm_chn_key *key)                            \
    {                                                                                                             \
        char table[64];                                                                                           \
        if (!key || chn_table(PATTERN, key->alarm_id, table) != 0)                                                \
            return -1;                                                                                            \
        return write_event_table_schedule(db, s, table, key->chnid);                                              \
    }
QVDB_CHN_SCHEDULE_OPS(alarm_chnIn_effective_schedule, QVDB_ALARM_CHNIN_EFFECTIVE_SCHE)
QVDB_CHN_SCHEDULE_OPS(alarm_chnIn_audible_schedule, QVDB_ALARM_CHNIN_AUDIBLE_SCHE)
QVDB_CHN_SCHEDULE_OPS(alarm_chnIn_mail_schedule, QVDB_ALARM_CHNIN_MAIL_SCHE)
QVDB_CHN_SCHEDULE_OPS(alarm_chnIn_ptz_schedule, QVDB_ALARM_CHNIN_PTZ_SCHE)
QVDB_CHN_SCHEDULE_OPS(alarm_chnOut_effective_schedule, QVDB_ALARM_CHNOUT_EFFECTIVE_SCHE)

#define QVDB_CHN_COPY_OPS(NAME, PATTERN)                                                                          \
    int NAME(const char *db, const week_schedule *s, int alarm_id, uint64_t mask)                                 \
    {                                                                                                             \
        char table[64];                                                                                           \
        if (chn_table(PATTERN, alarm_id, table) != 0)                                                             \
            return -1;                                                                                            \
        return copy_event_table_schedules(db, s, table, mask);                                                    \
    }
QVDB_CHN_COPY_OPS(copy_alarm_chnIn_effective_schedules, QVDB_ALARM_CHNIN_EFFECTIVE_SCHE)
QVDB_CHN_COPY_OPS(copy_alarm_chnIn_audible_schedules, QVDB_ALARM_CHNIN_AUDIBLE_SCHE)
QVDB_CHN_COPY_OPS(copy_alarm_chnIn_mail_schedules, QVDB_ALARM_CHNIN_MAIL_SCHE)
QVDB_CHN_COPY_OPS(copy_alarm_chnIn_ptz_schedules, QVDB_ALARM_CHNIN_PTZ_SCHE)

int copy_alarm_chnOut_effective_schedules(const char *db, const week_schedule *s, const alarm_chn_key *key,
                                          uint64_t mask)
{
    char table[64];
    // Only key->alarm_id is used, to choose the table; key->chnid has no effect, because the
    // channels come from mask. The null test must stand first, since the second operand reads
    // through key.
    if (!key || chn_table(QVDB_ALARM_CHNOUT_EFFECTIVE_SCHE, key->alarm_id, table) != 0)
        return -1;
    return copy_event_table_schedules(db, s, table, mask);
}

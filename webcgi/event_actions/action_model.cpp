// The event action model: one saver, reader and copy for every event source, driven by
// the source's description.

#include "webcgi/event_actions/action_model.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_anpr.h"
#include "platform/qvdb/qvdb_camevents.h"
#include "platform/qvdb/qvdb_regional.h"
#include "platform/qvdb/qvdb_videoloss.h"
#include "platform/qvstd/qvstd_mask.h"
#include "webcgi/video/video.h"
#include "webcgi/alarm/alarm.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_db.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/json.h"

namespace {

const char *const kDb = qvpath::kDatabase;

// The action object's integer keys and where the layout keeps them.
struct int_key {
    // Ties a key bit and a JSON name to a member of the layout, not to an offset. The same entry
    // thus works for every row type: the source's layout supplies the offset, and a negative one
    // means its row has no such field.
    action_key key;
    const char *name;
    int16_t action_row_layout::*field;
};

// Checking, saving and answering all walk this table, so an integer key added here takes part in
// all three. The JSON name can differ from the layout's member, as with http_notification_interval
// and http_interval.
const int_key kIntKeys[] = {
    {action_key::enable, "enable", &action_row_layout::enable},
    {action_key::tri_alarms, "triAlarms", &action_row_layout::tri_alarms},
    {action_key::interval, "interval", &action_row_layout::interval},
    {action_key::audio_id, "audioId", &action_row_layout::audio_id},
    {action_key::email_interval, "email_interval", &action_row_layout::email_interval},
    {action_key::email_pic_enable, "email_pic_enable", &action_row_layout::email_pic_enable},
    {action_key::ptz_interval, "ptz_interval", &action_row_layout::ptz_interval},
    {action_key::alarmout_interval, "alarmout_interval", &action_row_layout::alarmout_interval},
    {action_key::white_interval, "white_interval", &action_row_layout::white_interval},
    {action_key::warning_light_interval, "warning_light_interval", &action_row_layout::warning_light_interval},
    {action_key::http_interval, "http_notification_interval", &action_row_layout::http_interval},
};

// A source's week schedules: the action object's key, the key bit, the table pattern.
struct schedule_slot {
    // A null pattern means the source has no such table; event_action_table refuses it and the
    // users of the slot then skip the table. The key must not be null, since event_action_answer
    // compares it with strcmp.
    const char *key;
    action_key bit;
    const char *pattern;
};

// Wrapping the array in a struct lets schedules_of return it by value.
struct schedule_slots {
    schedule_slot slot[7];
};

// Fixes what the positions in schedules mean: 0 effective, 1 audible, 2 email, 3 ptz. A source
// that lists its four tables in another order would have them saved under the wrong keys. The
// warning key comes from the source because regional counting calls it "warnLight" and the others
// "warningLight".
schedule_slots schedules_of(const event_action_source &s)
{
    return {{{"effective", action_key::effective, s.schedules[0]},
             {"audible", action_key::audible, s.schedules[1]},
             {"email", action_key::email, s.schedules[2]},
             {"ptz", action_key::ptz, s.schedules[3]},
             {"white", action_key::white, s.white_sche},
             {s.warning_key, action_key::warning, s.warning_sche},
             {"httpSche", action_key::http_sche, s.http_sche}}};
}

constexpr int kChnText = 65;  // chn_mask_text and the alarm-output texts: 64 characters and a NUL

bool takes(uint32_t keys, action_key k) { return (keys & action_bit(k)) != 0; }

// A field the row lacks (negative offset) reads as 0. The memcpy avoids relying on the alignment
// of the byte buffer the row lives in.
int32_t row_int(const void *row, int16_t off)
{
    int32_t v = 0;
    if (off >= 0)
        std::memcpy(&v, static_cast<const unsigned char *>(row) + off, sizeof v);
    return v;
}

// Does nothing for a field the row lacks, so a caller may pass a layout offset without testing it.
void set_row_int(void *row, int16_t off, int32_t v)
{
    if (off >= 0)
        std::memcpy(static_cast<unsigned char *>(row) + off, &v, sizeof v);
}

// Unlike the integer helpers this does not test the offset, so callers must do so first. For the
// two alarm texts they test just the first offset, so a layout has to give both or neither.
char *row_text(void *row, int16_t off) { return static_cast<char *>(row) + off; }

// Replaces the trigger-channel text and rebuilds the mask from it.
void set_tri_channels(void *row, const action_row_layout &l, const char *text)
{
    char *field = row_text(row, l.tri_channels);
    qv_copy_text(field, kChnText, text);
    // Built from the field after the copy, not from the incoming text, so that the mask matches
    // what is stored even when the text was cut. Layouts without a mask, such as people counting,
    // keep the text alone.
    uint64_t mask = get_channel_mask(field);
    if (l.tri_mask >= 0)
        std::memcpy(static_cast<unsigned char *>(row) + l.tri_mask, &mask, sizeof mask);
}

// The integer under key: 0 and *out when present and an integer; 1 when absent; -1 when
// present but not an integer (never read as 0).
int dialog_int(json_object *dialog, const char *key, int32_t *out)
{
    json_object *v = qv_json_get(dialog, key);
    if (!v)
        return 1;
    // The bounds are the whole int32_t range, so no integer that fits the type is refused for its
    // value.
    return cgi_json_int_in(v, INT32_MIN, INT32_MAX, out);
}

// Gives null both for an absent key and for a value that is not text; change_row then leaves the
// stored field as it is.
const char *dialog_text(json_object *dialog, const char *key)
{
    json_object *v = qv_json_get(dialog, key);
    return qv_json_is_text(v) ? qv_json_text(v) : nullptr;
}

// The large blocks of the converters live on the heap, not on the CGI's stack.
struct save_blocks {
    // The two lists are indexed by source number first, and the converters get the whole array
    // together with the id. An id has to stay below MAX_EVENT_SOURCES, which is why
    // event_action_save checks it against id_max before a job is built.
    week_schedule schedule;
    white_led_param white[MAX_EVENT_SOURCES][MAX_EVENT_ROWS];
    warning_light_param warning[MAX_EVENT_SOURCES][MAX_EVENT_ROWS];
    unsigned char row[ACTION_ROW_MAX];
};

// Carries one save through the void pointer of qvdb_transaction. The source, the dialog and the
// blocks are borrowed and must outlive that call; flag is the way save_all hands its result back.
struct save_job {
    const event_action_source &src;
    int sub;
    int id;
    json_object *dialog;
    uint32_t keys;
    save_blocks *b;
    int flag;
};

// 0, or -1 when the database refused the schedule.
int save_schedule(save_job &j, const char *key, const char *pattern)
{
    char table[64];
    // A source without the table, or a dialog from which no schedule can be converted, counts as
    // nothing to do, not as a failure. Thus a page can send some schedules and leave the others
    // untouched.
    if (event_action_table(pattern, j.sub, table) != 0 || get_schedule_by_json(j.dialog, key, &j.b->schedule) != 0)
        return 0;
    return write_event_table_schedule(kDb, &j.b->schedule, table, j.id) == 0 ? 0 : -1;
}

// The schedules and row lists present; -1 when the database refused one of them.
int save_tables(save_job &j)
{
    // Goes on after a refused part and remembers the failure in rc. Nothing has to be undone here,
    // because save_all passes the -1 on to the transaction.
    const event_action_source &s = j.src;
    int rc = 0;
    for (const schedule_slot &slot : schedules_of(s).slot)
        if (takes(j.keys, slot.bit) && save_schedule(j, slot.key, slot.pattern) != 0)
            rc = -1;

    char table[64];
    // The order of the conditions matters: table holds a name only once event_action_table
    // succeeded, and the rows are usable only once the converter returned 0. A refused write is
    // the one outcome that sets rc; a missing table or list just skips the part.
    if (takes(j.keys, action_key::white_info) && event_action_table(s.white_rows, j.sub, table) == 0 &&
        get_white_params_by_json(j.id, j.b->white, j.dialog, "whiteInfo") == 0 &&
        write_whiteled_params_all(kDb, j.b->white[j.id], table, j.id) != 0)
        rc = -1;
    if (takes(j.keys, action_key::warning_info) && event_action_table(s.warning_rows, j.sub, table) == 0 &&
        get_warning_light_params_by_json(j.id, j.b->warning, j.dialog, s.warning_info_key) == 0 &&
        write_warning_light_params_all(kDb, j.b->warning[j.id], table, j.id) != 0)
        rc = -1;
    // The converter gets the source id but the write does not, unlike the two list writes above.
    // The record is not cleared here, so it must not be used unless the converter returned 0.
    http_notification_param http;
    if (takes(j.keys, action_key::http_params) && event_action_table(s.http_rows, j.sub, table) == 0 &&
        get_http_params_by_json(j.id, &http, j.dialog, "httpParams") == 0 &&
        write_http_notification_params(kDb, &http, table) != 0)
        rc = -1;
    return rc;
}

// Applies the row keys present to the stored row; 1 when any was present.
int change_row(save_job &j)
{
    // Works on the row save_all has already read, so a key that is absent, masked out, of the
    // wrong type or without a field in this layout keeps its stored value.
    const action_row_layout &l = j.src.layout;
    void *row = j.b->row;
    int flag = 0;
    tri_chn_alarm_item items[2];
    // Both texts are copied into the row below, so an item the converter does not fill becomes an
    // empty text and not stack contents.
    std::memset(items, 0, sizeof items);
    if (takes(j.keys, action_key::tri_chn_alarms) && l.tri_chn_alarms[0] >= 0 &&
        get_event_chn_alarmout_by_object(j.id, j.dialog, "triChnAlarms", items) == 0) {
        for (int i = 0; i < 2; i++)
            qv_copy_text(row_text(row, l.tri_chn_alarms[i]), kChnText, items[i].text);
        flag = 1;
    }
    for (const int_key &k : kIntKeys) {
        int32_t v;
        int16_t off = l.*k.field;
        // dialog_int gives 1 for an absent key and -1 for a wrong type; both leave the field
        // alone. With interval sent as a string, for example, the other integers are still stored
        // and interval stays as it was.
        if (takes(j.keys, k.key) && off >= 0 && dialog_int(j.dialog, k.name, &v) == 0) {
            set_row_int(row, off, v);
            flag = 1;
        }
    }
    const char *text;
    if (takes(j.keys, action_key::tri_channels_pic) && l.tri_channels_pic >= 0 &&
        (text = dialog_text(j.dialog, "tri_channels_pic"))) {
        qv_copy_text(row_text(row, l.tri_channels_pic), kChnText, text);
        flag = 1;
    }
    if (takes(j.keys, action_key::tri_channels) && l.tri_channels >= 0 &&
        (text = dialog_text(j.dialog, "triChannels"))) {
        // Goes through the helper so that the channel mask is rebuilt along with the text; copying
        // the text alone would leave the two disagreeing.
        set_tri_channels(row, l, text);
        flag = 1;
    }
    return flag;
}

// PTZ rows go under the source's own number and type unless the object names others.
int save_ptz(save_job &j)
{
    json_object *arr = qv_json_get(j.dialog, "ptzParams");
    if (!takes(j.keys, action_key::ptz_params) || !arr || j.src.ptz_type < 0)
        return 0;
    // The default type is the source's base plus its sub. For the black, white and visitor plate
    // lists the base is 15 and the sub is 0, 1 or 2, which gives 15, 16 and 17.
    int32_t chn = j.id, type = j.src.ptz_type + j.sub;
    // Only a present value of the wrong type stops the save of the list. An absent key returns 1
    // and leaves the default set above.
    if (dialog_int(j.dialog, "ptzChnId", &chn) < 0 || dialog_int(j.dialog, "ptzType", &type) < 0)
        return 0;
    return set_ptz_params_by_json(chn, type, arr);
}

// Runs inside the transaction opened by event_action_save. The separate tables go first, then the
// event's own row is read, changed and written, so what the dialog does not mention survives in
// the row.
int save_all(void *ctx)
{
    save_job &j = *static_cast<save_job *>(ctx);
    // A part the database refuses takes the whole save back: the page must not answer
    // success for parts that are not stored.
    if (save_tables(j) != 0)
        return -1;
    // The result of the read is not looked at, so the buffer is cleared first: when there is no
    // stored row, the dialog's values are laid over zeros.
    std::memset(j.b->row, 0, sizeof j.b->row);
    qvdb_read(kDb, j.src.row_kind, j.b->row, j.src.row_size, j.id, j.sub);
    j.flag = change_row(j);
    j.flag += save_ptz(j);
    // With no row key and no PTZ change the row is not rewritten. The function still returns 0, so
    // schedules or lists written by save_tables are kept even though the caller sees a flag of 0.
    if (j.flag) {
        // A row that could not be read must still land under the source it belongs to.
        set_row_int(j.b->row, j.src.layout.chnid, j.id);
        if (qvdb_write_key(kDb, j.src.row_kind, j.b->row, j.src.row_size, j.id, j.sub) != 0)
            return -1;
    }
    return 0;
}

// Announces a finished save to the source's dispatcher in the form the source asks for: nothing,
// one mask of channels, or a single channel number.
void send_notice(const event_action_source &src, int id, uint64_t mask)
{
    if (src.notice == action_notice::none)
        return;
    if (src.notice == action_notice::mask) {
        // The incoming mask holds just the copy targets, or 0, so the saved channel itself has to
        // be added.
        qv_set_bit(&mask, id, 1);
        cgi_core_notify_chn_mask(src.dispatcher, src.notice_code, mask);
    } else {
        int32_t chn = id;
        cgi_core_notify(src.dispatcher, src.notice_code, &chn, static_cast<int>(sizeof chn));
    }
}

// The permitted subs come from the database's description of the row kind, not from the source. An
// unknown kind permits none, a kind with a single key permits only 0, and otherwise the second
// key's limits apply. This runs before a sub is put into a table name or a PTZ type.
bool sub_in_range(const event_action_source &src, int sub)
{
    const qvdb_kind *k = qvdb_kind_find(src.row_kind);
    if (!k)
        return false;
    if (k->nkeys < 2)
        return sub == 0;
    return sub >= k->key[1].min && sub <= k->key[1].max;
}

// The job of one copy: from source id to the sources in mask. A null row means that copy_all reads
// the stored one.
struct copy_job {
    const event_action_source &src;
    int sub;
    int id;
    uint64_t mask;
    const void *row;
};

// Holds the rows of one source, so the lists have one dimension here where save_blocks has two.
// The schedule buffer is used by the seven schedules in turn.
struct copy_blocks {
    week_schedule schedule;
    white_led_param white[MAX_EVENT_ROWS];
    warning_light_param warning[MAX_EVENT_ROWS];
    event_ptz_param ptz[MAX_EVENT_ROWS];
    http_notification_param http;
    unsigned char row[ACTION_ROW_MAX];
};

int copy_schedule(const copy_job &j, copy_blocks &b, const char *pattern)
{
    char table[64];
    // A source without this table has nothing to copy, which is success. A failed read below is an
    // error, so that a blank schedule is not spread over the targets.
    if (event_action_table(pattern, j.sub, table) != 0)
        return 0;
    // The buffer still holds the previous slot's schedule and must not show through in this one.
    std::memset(&b.schedule, 0, sizeof b.schedule);
    if (read_event_table_schedule(kDb, &b.schedule, table, j.id) != 0)
        return -1;
    return copy_event_table_schedules(kDb, &b.schedule, table, j.mask);
}

// Copies source j.id's rows of one row table (white LED, warning light) to the mask.
template <class Row>
int copy_row_set(const copy_job &j, const char *pattern, Row *rows,
                 int (*read)(const char *, Row *, const event_table_key *, int *),
                 int (*copy)(const char *, const char *, const Row *, uint64_t))
{
    char table[64];
    if (event_action_table(pattern, j.sub, table) != 0)
        return 0;
    // The reader takes the source number and the table name as one key, while the copy function
    // below takes the table name and the target mask separately.
    event_table_key key = {j.id, {}};
    qv_copy_text(key.table, table);
    int count = 0;
    if (read(kDb, rows, &key, &count) != 0)
        return -1;
    // The count from the reader is not passed on; the copy gets the whole array. Entries the
    // reader did not fill are zero because copy_all cleared the block.
    return copy(kDb, table, rows, j.mask);
}

// Copies the row first, then the schedules, the lists, the HTTP settings and the PTZ rows. It
// returns at the first failure, and the transaction started by event_action_copy turns that into a
// copy that does not land.
int copy_all(void *ctx)
{
    const copy_job &j = *static_cast<copy_job *>(ctx);
    const event_action_source &s = j.src;
    auto b = std::make_unique<copy_blocks>();
    std::memset(b.get(), 0, sizeof *b);
    // A caller can hand over a row it already holds, which saves the read. It must be at least
    // row_size bytes long; event_action_copy has already checked that this size fits the buffer.
    if (j.row)
        std::memcpy(b->row, j.row, s.row_size);
    else if (qvdb_read(kDb, s.row_kind, b->row, s.row_size, j.id, j.sub) != 0)
        return -1;
    if (qvdb_copy(kDb, s.row_kind, b->row, s.row_size, j.mask, j.sub) != 0)
        return -1;
    for (const schedule_slot &slot : schedules_of(s).slot)
        if (copy_schedule(j, *b, slot.pattern) != 0)
            return -1;

    if (copy_row_set(j, s.white_rows, b->white, read_whiteled_params, copy_whiteled_params) != 0 ||
        copy_row_set(j, s.warning_rows, b->warning, read_warning_light_params, copy_warning_light_params) != 0)
        return -1;
    char table[64];
    int count = 0;
    if (event_action_table(s.http_rows, j.sub, table) == 0) {
        if (read_http_notification_params(kDb, &b->http, table, j.id) != 0)
            return -1;
        // A credential stays with the source it was given to: each target keeps its own.
        std::memset(b->http.password, 0, sizeof b->http.password);
        if (copy_http_notification_params(kDb, table, &b->http, j.mask) != 0)
            return -1;
    }
    if (s.ptz_type >= 0) {
        // The same default type save_ptz uses. Rows that a dialog sent elsewhere with its own
        // ptzType or ptzChnId are therefore not part of the copy.
        int type = s.ptz_type + j.sub;
        if (read_ptz_params(kDb, b->ptz, type, j.id, &count) != 0 ||
            copy_ptz_params_all(kDb, b->ptz, type, j.mask) != 0)
            return -1;
    }
    return 0;
}

// Runs op on the table name of key, whose table field may lack its NUL when the caller
// filled it by hand. White-LED and warning-light schedules are both week schedules under
// their tables' names; the whitelist tells the tables apart.
template <class Op>
int keyed_schedule(const event_table_key *key, Op op)
{
    if (!key)
        return -1;
    // One byte longer than the field: a name that fills the whole field still gets its terminator,
    // and nothing past the field is read.
    char table[sizeof key->table + 1];
    std::memcpy(table, key->table, sizeof key->table);
    table[sizeof key->table] = '\0';
    return op(table);
}

// A text field of the row, which may lack its NUL.
json_object *row_text_json(const void *row, int16_t off)
{
    // The length is limited to kChnText, so a field without a NUL ends at its last byte instead of
    // running on into the next member.
    const char *field = static_cast<const char *>(row) + off;
    return json_object_new_string_len(field, static_cast<int>(qv_field_len(field, kChnText)));
}

// The answer value of an action key other than a schedule; null when the source has none.
json_object *action_value(const action_answer_ctx &ctx, const char *key)
{
    // Returns a new object that event_action_answer then hands to the answer. A list whose table
    // the source lacks is answered as an empty array or object, so the page still finds the key
    // with the type it expects.
    const event_action_source &s = *ctx.src;
    const action_row_layout &l = s.layout;
    char table[64];
    if (std::strcmp(key, "chnid") == 0)
        return json_object_new_int(ctx.id);
    if (std::strcmp(key, "whiteInfo") == 0)
        return event_action_table(s.white_rows, ctx.sub, table) == 0 ? get_white_params_json_object(ctx.id, table)
                                                                     : json_object_new_array();
    // The name comes from the source and is compared with strcmp, so every source has to set it,
    // even one without warning light tables such as the POS and face sources.
    if (std::strcmp(key, s.warning_info_key) == 0)
        return event_action_table(s.warning_rows, ctx.sub, table) == 0
                   ? get_warning_light_params_json_object(ctx.id, table)
                   : json_object_new_array();
    if (std::strcmp(key, "httpParams") == 0)
        return event_action_table(s.http_rows, ctx.sub, table) == 0 ? get_http_params_json_object(ctx.id, table)
                                                                    : json_object_new_object();
    if (std::strcmp(key, "audioIdMask") == 0)
        return json_object_new_int(get_audio_file_id_mask());
    if (std::strcmp(key, "ptzParams") == 0)
        return s.ptz_type >= 0 ? get_ptz_params_json_object(s.ptz_type + ctx.sub, ctx.id) : json_object_new_array();
    if (std::strcmp(key, "triChnAlarms") == 0 && l.tri_chn_alarms[0] >= 0) {
        // The helper below takes terminated strings and the stored fields may lack their NUL, so
        // each is first copied with its bounded length.
        std::string text[2];
        for (int i = 0; i < 2; i++) {
            const char *field = static_cast<const char *>(ctx.row) + l.tri_chn_alarms[i];
            text[i].assign(field, qv_field_len(field, kChnText));
        }
        return get_event_chn_alarmout_object(text[0].c_str(), text[1].c_str());
    }
    if (std::strcmp(key, "triChannels") == 0 && l.tri_channels >= 0)
        return row_text_json(ctx.row, l.tri_channels);
    if (std::strcmp(key, "tri_channels_pic") == 0 && l.tri_channels_pic >= 0)
        return row_text_json(ctx.row, l.tri_channels_pic);
    // Reached also by a text key whose field this layout lacks. Such a key matches no entry here
    // and ends as null, as does an integer key with a negative offset.
    for (const int_key &k : kIntKeys)
        if (std::strcmp(key, k.name) == 0 && l.*k.field >= 0)
            return json_object_new_int(row_int(ctx.row, l.*k.field));
    return nullptr;
}

} // namespace

// The initializer is positional, so the order of these entries is the order of
// event_action_source's members. The table names hold no %d, since motion has one set per channel
// and is saved with sub 0. Saving does not copy, and the notice names the one channel that
// changed.
const event_action_source kMotionActions = {
    "motion",
    sizeof(motion_info),
    action_layout_of<motion_info>(),
    kActionAllKeys,
    "chnid",
    63,
    {QVDB_MOTION_EFFECTIVE_SCHE, QVDB_MOTION_AUDIBLE_SCHE, QVDB_MOTION_EMAIL_SCHE, QVDB_MOTION_PTZ_SCHE},
    "motion_whiteled_esche",
    "motion_white_led_params",
    "motion_warning_light_esche",
    "motion_warning_light_params",
    "motion_http_notification_sche",
    "motion_http_notification_params",
    "warningLight",
    "warningLightInfo",
    EVENT_PTZ_MOTION,
    action_copy::none,
    action_notice::channel,
    REQ_MOTION_CHANGED,
    on_video_ipc_callback,
};

// The analytics events take "enable" only on their schedule page, not through the saver.
const event_action_source kSmartEventActions = {
    "smart_event",
    sizeof(event_action_info),
    action_layout_of<event_action_info>(),
    kActionAllKeys & ~action_bit(action_key::enable),
    "chnid",
    63,
    {"smart_event%d_effective_sche", "smart_event%d_audible_sche", "smart_event%d_mail_sche",
     "smart_event%d_ptz_sche"},
    "smart_event%d_whiteled_esche",
    "smart_event%d_white_led_params",
    "smart_event%d_warning_light_esche",
    "smart_event%d_warning_light_params",
    "smart_event%d_http_notification_sche",
    "smart_event%d_http_notification_params",
    "warningLight",
    "warningLightInfo",
    EVENT_PTZ_SMART_EVENT,
    action_copy::on_save,
    action_notice::mask,
    REQ_SMART_EVENT_MASK_CHANGED,
    on_video_ipc_callback,
};

// ---- Alarm inputs ----

const event_action_source kAlarmInActions = {
    QVDB_KIND_ALARM_IN,
    sizeof(alarm_in_info),
    action_row_layout{
        static_cast<int16_t>(offsetof(alarm_in_info, id)),
        static_cast<int16_t>(offsetof(alarm_in_info, tri_mask)),
        static_cast<int16_t>(offsetof(alarm_in_info, triChannels)),
        {static_cast<int16_t>(offsetof(alarm_in_info, triChnAlarms[0])),
         static_cast<int16_t>(offsetof(alarm_in_info, triChnAlarms[1]))},
        static_cast<int16_t>(offsetof(alarm_in_info, tri_channels_pic)),
        static_cast<int16_t>(offsetof(alarm_in_info, enable)),
        static_cast<int16_t>(offsetof(alarm_in_info, triAlarms)),
        static_cast<int16_t>(offsetof(alarm_in_info, interval)),
        static_cast<int16_t>(offsetof(alarm_in_info, audioId)),
        static_cast<int16_t>(offsetof(alarm_in_info, email_interval)),
        static_cast<int16_t>(offsetof(alarm_in_info, email_pic_enable)),
        static_cast<int16_t>(offsetof(alarm_in_info, ptz_interval)),
        static_cast<int16_t>(offsetof(alarm_in_info, alarmout_interval)),
        static_cast<int16_t>(offsetof(alarm_in_info, white_interval)),
        static_cast<int16_t>(offsetof(alarm_in_info, warning_light_interval)),
        static_cast<int16_t>(offsetof(alarm_in_info, http_notification_interval)),
    },
    kActionAllKeys & ~action_bit(action_key::enable),
    "alarmId",
    QVDB_ALARM_INPUTS - 1,
    {QVDB_ALARMIN_EFFECTIVE_SCHE, QVDB_ALARMIN_AUDIBLE_SCHE, QVDB_ALARMIN_EMAIL_SCHE, QVDB_ALARMIN_PTZ_SCHE},
    "alarmin_whiteled_esche",
    "alarm_in_white_led_params",
    "alarmin_warning_light_esche",
    "alarm_in_warning_light_params",
    "alarmin_http_notification_sche",
    "alarmin_http_notification_params",
    "warningLight",
    "warningLightInfo",
    EVENT_PTZ_ALARM_IN,
    action_copy::none,
    action_notice::none,
    REQ_ALARM_IN_MASK_CHANGED,
    on_alarm_ipc_callback,
};

// The sub is the number put in place of %d, so each input of a camera has its own set of tables
// under the same channel id. "enable" is taken out of the keys and therefore ignored by the saver
// even when a dialog holds it.
const event_action_source kCameraAlarmInActions = {
    QVDB_KIND_ALARM_CHN_IN_EVENT,
    sizeof(event_action_info),
    action_layout_of<event_action_info>(),
    kActionAllKeys & ~action_bit(action_key::enable),
    "chnid",
    QVDB_ALARM_CHANNELS - 1,
    {QVDB_ALARM_CHNIN_EFFECTIVE_SCHE, QVDB_ALARM_CHNIN_AUDIBLE_SCHE, QVDB_ALARM_CHNIN_MAIL_SCHE,
     QVDB_ALARM_CHNIN_PTZ_SCHE},
    "alarm_chnIn%d_whiteled_esche",
    "alarm_chnIn%d_white_led_params",
    "alarm_chnIn%d_warning_light_esche",
    "alarm_chnIn%d_warning_light_params",
    "alarm_chnIn%d_http_notification_sche",
    "alarm_chnIn%d_http_notification_params",
    "warningLight",
    "warningLightInfo",
    EVENT_PTZ_CHN_ALARM_IN,
    action_copy::none,
    action_notice::none,
    REQ_CAMERA_ALARM_IN_MASK_CHANGED,
    on_alarm_ipc_callback,
};

// ---- Camera event sources: people counting, POS devices, face events ----

namespace {

// Shared by the three sources below, none of which has warning light tables. Leaving the bits out
// means that warning keys in a dialog are neither checked nor stored for them.
constexpr uint32_t kCameraSourceKeys =
    kActionAllKeys & ~(action_bit(action_key::enable) | action_bit(action_key::warning) |
                       action_bit(action_key::warning_info) | action_bit(action_key::warning_light_interval));

} // namespace

// Keyed by group number, not by channel. The -1 offsets stand for fields this row lacks: the
// trigger mask and text, enable and the warning light interval. The effective key is removed from
// the saver's keys because its slot names the audible table, so that table is written from
// "audible" alone.
const event_action_source kPeoplecntActions = {
    QVDB_KIND_PEOPLECNT_EVENT,
    sizeof(peoplecnt_event),
    action_row_layout{
        static_cast<int16_t>(offsetof(peoplecnt_event, groupid)),
        -1,
        -1,
        {static_cast<int16_t>(offsetof(peoplecnt_event, triChnAlarms[0])),
         static_cast<int16_t>(offsetof(peoplecnt_event, triChnAlarms[1]))},
        static_cast<int16_t>(offsetof(peoplecnt_event, tri_channels_pic)),
        -1,
        static_cast<int16_t>(offsetof(peoplecnt_event, triAlarms)),
        static_cast<int16_t>(offsetof(peoplecnt_event, interval)),
        static_cast<int16_t>(offsetof(peoplecnt_event, audioId)),
        static_cast<int16_t>(offsetof(peoplecnt_event, email_interval)),
        static_cast<int16_t>(offsetof(peoplecnt_event, email_pic_enable)),
        static_cast<int16_t>(offsetof(peoplecnt_event, ptz_interval)),
        static_cast<int16_t>(offsetof(peoplecnt_event, alarmout_interval)),
        static_cast<int16_t>(offsetof(peoplecnt_event, white_interval)),
        -1,
        static_cast<int16_t>(offsetof(peoplecnt_event, http_notification_interval)),
    },
    kCameraSourceKeys & ~(action_bit(action_key::effective) | action_bit(action_key::tri_channels) |
                          action_bit(action_key::white_info)),
    "groupid",
    QVDB_PEOPLECNT_GROUPS - 1,
    // The effective slot reads the audible schedule: a group counts when it sounds.
    {"peoplecnt_audible_sche", "peoplecnt_audible_sche", "peoplecnt_email_sche", "peoplecnt_ptz_sche"},
    "peoplecnt_wled_sche",
    nullptr,
    nullptr,
    nullptr,
    "people_cnt_http_notification_sche",
    "people_cnt_http_notification_params",
    "warningLight",
    "warningLightInfo",
    EVENT_PTZ_PEOPLECNT,
    action_copy::none,
    action_notice::none,
    0,
    nullptr,
};

// The id still travels as "chnid" but is a POS device number, limited by QVDB_POS_DEVICES. The
// null warning table names go with the bits missing from kCameraSourceKeys; when copying, they
// make those parts be skipped.
const event_action_source kPosActions = {
    QVDB_KIND_POS_EVENT,
    sizeof(event_action_info),
    action_layout_of<event_action_info>(),
    kCameraSourceKeys,
    "chnid",
    QVDB_POS_DEVICES - 1,
    {"pos_effective_sche", "pos_audible_sche", "pos_email_sche", "pos_ptz_sche"},
    "pos_whiteled_sche",
    "pos_whiteled_params",
    nullptr,
    nullptr,
    "pos_http_notification_sche",
    "pos_http_notification_params",
    "warningLight",
    "warningLightInfo",
    EVENT_PTZ_POS,
    action_copy::none,
    action_notice::none,
    0,
    nullptr,
};

// Table names must be spelt as stored and follow no common pattern: the email schedule is
// face_mail_sche here but pos_email_sche for POS devices. Deriving one source's names from
// another's would miss the table.
const event_action_source kFaceActions = {
    QVDB_KIND_FACE_EVENT,
    sizeof(event_action_info),
    action_layout_of<event_action_info>(),
    kCameraSourceKeys,
    "chnid",
    63,
    {"face_effective_sche", "face_audible_sche", "face_mail_sche", "face_ptz_sche"},
    "face_whiteled_esche",
    "face_whiteled_params",
    nullptr,
    nullptr,
    "face_http_notification_sche",
    "face_http_notification_params",
    "warningLight",
    "warningLightInfo",
    EVENT_PTZ_FACE,
    action_copy::none,
    action_notice::none,
    0,
    nullptr,
};

// ---- Video loss of a channel: the video_lost_info row ----

// The page copies and notifies itself (its copy list lies outside the action object), and
// stores its own enable words once the row changed.
const event_action_source kVideoLossActions = {
    "video_loss",
    sizeof(video_lost_info),
    action_row_layout{
        static_cast<int16_t>(offsetof(video_lost_info, id)),
        -1,
        -1,
        {static_cast<int16_t>(offsetof(video_lost_info, tri_chn_alarms[0])),
         static_cast<int16_t>(offsetof(video_lost_info, tri_chn_alarms[1]))},
        -1,
        static_cast<int16_t>(offsetof(video_lost_info, enable)),
        static_cast<int16_t>(offsetof(video_lost_info, tri_alarms)),
        static_cast<int16_t>(offsetof(video_lost_info, interval)),
        static_cast<int16_t>(offsetof(video_lost_info, audio_id)),
        static_cast<int16_t>(offsetof(video_lost_info, email_interval)),
        -1,
        static_cast<int16_t>(offsetof(video_lost_info, ptz_interval)),
        static_cast<int16_t>(offsetof(video_lost_info, alarmout_interval)),
        static_cast<int16_t>(offsetof(video_lost_info, white_interval)),
        static_cast<int16_t>(offsetof(video_lost_info, warning_light_interval)),
        static_cast<int16_t>(offsetof(video_lost_info, http_notification_interval)),
    },
    kActionAllKeys,
    "chnid",
    QVDB_VIDEO_LOSS_CHANNELS - 1,
    {nullptr, QVDB_VIDEOLOSS_AUDIBLE_SCHE, QVDB_VIDEOLOSS_EMAIL_SCHE, QVDB_VIDEOLOSS_PTZ_SCHE},
    "videoloss_whiteled_esche",
    "video_loss_white_led_params",
    "videoloss_warning_light_esche",
    "video_loss_warning_light_params",
    "videoloss_http_notification_sche",
    "videoloss_http_notification_params",
    "warningLight",
    "warningLightInfo",
    EVENT_PTZ_VIDEO_LOSS,
    action_copy::none,
    action_notice::none,
    REQ_VIDEO_LOSS_MASK_CHANGED,
    on_video_ipc_callback,
};

// ---- Regional people counting: region 0..3 of a channel ----

// Region 0's tables carry no number, the others theirs; the sub is the region. The page
// copies itself and its camera request is the only notice.
#define REGIONAL_PCNT_SOURCE(P)                                                                                     \
    {                                                                                                                \
        QVDB_KIND_REGIONAL_PCNT, sizeof(event_action_info), action_layout_of<event_action_info>(),                 \
            kActionAllKeys & ~action_bit(action_key::enable) & ~action_bit(action_key::effective), "chnid", 63,     \
            {nullptr, P "_audible_sche", P "_email_sche", P "_ptz_sche"}, P "_whiteled_sche", P "_whiteled_params", \
            P "_warning_light_sche", P "_warning_light_params", P "_http_notification_sche",                        \
            P "_http_notification_params", "warnLight", "warnLightInfo", EVENT_PTZ_REGIONAL_PCNT, action_copy::none, \
            action_notice::none, 0, on_video_ipc_callback                                                            \
    }

// The region is both the index here and the sub passed along with the entry. Entries 1 to 3 are
// identical, so only the sub tells their tables apart, and a caller must pass the same number in
// both places.
const event_action_source kRegionalPcntActions[QVDB_REGIONAL_PCNT_REGIONS] = {
    REGIONAL_PCNT_SOURCE(QVDB_REGIONAL_PCNT_PREFIX0),
    REGIONAL_PCNT_SOURCE(QVDB_REGIONAL_PCNT_PREFIX),
    REGIONAL_PCNT_SOURCE(QVDB_REGIONAL_PCNT_PREFIX),
    REGIONAL_PCNT_SOURCE(QVDB_REGIONAL_PCNT_PREFIX),
};

// Builds the real table name from a source's pattern: "smart_event%d_ptz_sche" with sub 3 gives
// "smart_event3_ptz_sche". A pattern without %d is copied as it is and the sub is ignored. On any
// failure out is empty and the result is -1.
int event_action_table(const char *pattern, int sub, char (&out)[64])
{
    out[0] = '\0';
    if (!pattern)
        return -1;
    const char *at = std::strstr(pattern, "%d");
    // The pattern is never used as the format itself. The part before %d is printed by its length,
    // then the number, then the rest from at + 2, which skips the two characters of %d.
    int n = at ? std::snprintf(out, sizeof out, "%.*s%d%s", static_cast<int>(at - pattern), pattern, sub, at + 2)
               : std::snprintf(out, sizeof out, "%s", pattern);
    // snprintf returns the length it wanted to write, so 64 or more means the name was cut. A cut
    // name could be that of another table, so it is refused; the longest name accepted has 63
    // characters.
    if (n < 0 || n >= static_cast<int>(sizeof out)) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

// Lets a page refuse a dialog before saving anything. It is stricter than event_action_save, which
// skips a wrong-typed integer and stores the rest, while here one such value makes the whole
// dialog invalid. Absent keys are accepted.
bool event_action_values_valid(const event_action_source &src, uint32_t keys, json_object *dialog)
{
    // A key the source does not take would not be stored, so a wrong value under it is no reason
    // to refuse the dialog.
    keys &= src.keys;
    int32_t v;
    for (const int_key &k : kIntKeys)
        if (takes(keys, k.key) && dialog_int(dialog, k.name, &v) < 0)
            return false;
    bool ptz = takes(keys, action_key::ptz_params);
    if (ptz && (dialog_int(dialog, "ptzChnId", &v) < 0 || dialog_int(dialog, "ptzType", &v) < 0))
        return false;
    return check_event_action_values(dialog, takes(keys, action_key::white_info) ? "whiteInfo" : nullptr,
                                     takes(keys, action_key::warning_info) ? src.warning_info_key : nullptr,
                                     ptz ? "ptzParams" : nullptr) == 0;
}

// Returns the row flag: nonzero when the event's row was written. A result of 0 covers refused
// input, a failed transaction and a save that touched only schedules or lists, so a caller that
// must tell these apart needs stored: 1 means nothing was attempted, 0 that the save landed, and
// any other value is the transaction's error.
int event_action_save(const event_action_source &src, int sub, json_object *dialog, uint64_t copy_mask,
                      uint32_t keys, int *stored)
{
    if (stored)
        *stored = 1;
    // The size test guards the fixed row buffer in save_blocks, and the sub test keeps numbers
    // outside the kind's range out of table names.
    if (!dialog || src.row_size > ACTION_ROW_MAX || !sub_in_range(src, sub))
        return 0;
    // A dialog without the id key leaves this at 0, so the save goes to source 0; a value of the
    // wrong type or out of range refuses the save.
    int32_t id = 0;
    if (dialog_int(dialog, src.id_key, &id) < 0 || id < 0 || id > src.id_max)
        return 0;
    // A wrong-typed row number alone is skipped (the other parts are kept); a wrong-typed
    // value in a list would be stored as json-c reads it, so the lists refuse the save.
    keys &= src.keys;
    if (check_event_action_values(dialog, takes(keys, action_key::white_info) ? "whiteInfo" : nullptr,
                                  takes(keys, action_key::warning_info) ? src.warning_info_key : nullptr,
                                  takes(keys, action_key::ptz_params) ? "ptzParams" : nullptr) != 0)
        return 0;
    auto blocks = std::make_unique<save_blocks>();
    save_job job{src, sub, id, dialog, keys & src.keys, blocks.get(), 0};
    // One transaction: the parts land together, and a page that saves every part waits for
    // one commit instead of one per part.
    int rc = qvdb_transaction(kDb, save_all, &job);
    if (stored)
        *stored = rc;
    // Nothing landed: no copy of it, and nothing to announce.
    if (rc != 0)
        return 0;

    uint64_t notice_mask = 0;
    // The copy is a second transaction after the save has committed, so its failure does not undo
    // the save; it only leaves the targets out of the notice. With id 4 and copy_mask 0x3, the
    // mask announced is 0x13 after a good copy and 0x10 after a failed one.
    if (src.copy == action_copy::on_save && event_action_copy(src, sub, id, copy_mask) == 0)
        notice_mask = copy_mask;
    send_notice(src, id, notice_mask);
    return job.flag;
}

int event_action_copy(const event_action_source &src, int sub, int id, uint64_t mask, const void *row)
{
    // The same limits as for a save, but reported as -1, since the result here is plain success or
    // failure and not a row flag.
    if (src.row_size > ACTION_ROW_MAX || id < 0 || id > src.id_max || !sub_in_range(src, sub))
        return -1;
    copy_job job{src, sub, id, mask, row};
    return qvdb_transaction(kDb, copy_all, &job);
}

void event_action_answer(const action_answer_ctx &ctx, const char *const *keys, size_t n, json_object *obj)
{
    // Looks each key up in three places and takes the first that knows it: the schedules, the
    // action values, then the page's own fields. A key found in none of them is left out of the
    // answer.
    if (!obj || !ctx.src)
        return;
    auto schedule = std::make_unique<week_schedule>();
    // Kept in a named variable because slot points into it after the search loop has ended.
    const schedule_slots slots = schedules_of(*ctx.src);
    for (size_t i = 0; i < n; i++) {
        const char *key = keys[i];
        const schedule_slot *slot = nullptr;
        for (const schedule_slot &s : slots.slot)
            if (std::strcmp(key, s.key) == 0)
                slot = &s;
        if (slot) {
            // Each schedule is read into the cleared buffer and converted at once.
            std::memset(schedule.get(), 0, sizeof *schedule);
            char table[64];
            // A source without this table, as with the effective schedule of video loss, skips the
            // read, and the cleared schedule is answered. The key is therefore present in the
            // answer even then.
            if (event_action_table(slot->pattern, ctx.sub, table) == 0)
                read_event_table_schedule(kDb, schedule.get(), table, ctx.id);
            json_object_object_add(obj, key, get_schedule_json_object(schedule.get()));
        } else if (json_object *v = action_value(ctx, key)) {
            json_object_object_add(obj, key, v);
        } else if (ctx.own) {
            // A map of a single field is built for the match, so the requested key alone is
            // converted and not the page's whole field list.
            for (uint32_t f = 0; f < ctx.own->count; f++)
                if (std::strcmp(ctx.own->fields[f].key, key) == 0)
                    cgi_fields_to_json(cgi_field_map{&ctx.own->fields[f], 1, ctx.own->record_size}, ctx.row, obj);
        }
    }
}

int save_vca_dialog_data(unsigned kind, json_object *dialog, uint64_t mask, int *stored)
{
    if (stored)
        *stored = 1;
    // Kinds 0 to 8 are accepted and become the sub, that is, the number in the smart_event table
    // names. As the parameter is unsigned, a negative number passed in arrives as a large one and
    // is refused too.
    if (kind > 8)
        return 0;
    uint32_t keys = kActionAllKeys;
    // For kind 7 an effective schedule in the dialog is ignored and the stored one stays.
    if (kind == 7)
        keys &= ~action_bit(action_key::effective);
    return event_action_save(kSmartEventActions, static_cast<int>(kind), dialog, mask, keys, stored);
}

int copy_smart_event_action(int kind, int chnid, uint64_t mask, int)
{
    // Passes no row, so the stored one is read and copied. The last parameter is unnamed and has
    // no effect.
    return event_action_copy(kSmartEventActions, kind, chnid, mask);
}

int save_motion_dialog_data(json_object *dialog, int *stored)
{
    // Motion has no sub, and its source does not copy on save, so the 0 given as copy mask plays
    // no part.
    return event_action_save(kMotionActions, 0, dialog, 0, kActionAllKeys, stored);
}

int read_whiteled_effective_schedule(const char *db, week_schedule *s, const event_table_key *key)
{
    // The table name in the key is used as it stands; no number is filled in as event_action_table
    // would do.
    return keyed_schedule(key, [&](const char *table) { return read_event_table_schedule(db, s, table, key->id); });
}

int write_whiteled_effective_schedule(const char *db, const week_schedule *s, const event_table_key *key)
{
    return keyed_schedule(key, [&](const char *table) { return write_event_table_schedule(db, s, table, key->id); });
}

int copy_whiteled_effective_schedules(const char *db, const week_schedule *s, const event_table_key *key,
                                      uint64_t mask)
{
    // Only the table name of the key is used; its id is ignored, and the mask alone says which
    // sources are written.
    return keyed_schedule(key, [&](const char *table) { return copy_event_table_schedules(db, s, table, mask); });
}

int read_warning_light_effective_schedule(const char *db, week_schedule *s, const event_table_key *key)
{
    return read_whiteled_effective_schedule(db, s, key);
}

int write_warning_light_effective_schedule(const char *db, const week_schedule *s, const event_table_key *key)
{
    return write_whiteled_effective_schedule(db, s, key);
}

int copy_warning_light_effective_schedules(const char *db, const week_schedule *s, const event_table_key *key,
                                           uint64_t mask)
{
    return copy_whiteled_effective_schedules(db, s, key, mask);
}

// ---- Licence-plate modes ----

namespace {

// Table-keyed parts of a plate mode: black, white, and the visitor tables for every other
// mode (the plate event's among them), spelt as they are stored.
#define ANPR_SOURCE(SCHE, LED_LIST, HTTP_LIST, PTZ_BASE)                                                           \
    {                                                                                                            \
        "anpr_event", sizeof(event_action_info), action_layout_of<event_action_info>(),                          \
            kActionAllKeys & ~action_bit(action_key::enable), "chnid", 63,                                       \
            {SCHE "_effective_sche", SCHE "_audible_sche", SCHE "_mail_sche", SCHE "_ptz_sche"},                 \
            LED_LIST "_whiteled_esche", LED_LIST "_white_led_params", LED_LIST "_warning_light_esche",           \
            LED_LIST "_warning_light_params", HTTP_LIST "_mode_http_notification_sche",                          \
            HTTP_LIST "_mode_http_notification_params", "warningLight", "warningLightInfo", PTZ_BASE,             \
            action_copy::none, action_notice::none, 0, on_video_ipc_callback                                     \
    }

// PTZ rows are of type ptz_type + mode: 15, 16, 17 for the lists; the plate event's fall to
// the visitor list's 17 with its other table-keyed parts.
#define ANPR_PTZ_BASE 15

} // namespace

// Indexed by mode + 1: -1 is the plate event, then 0 black, 1 white and 2 visitor. The saver adds
// the mode to the PTZ base, so the plate event's base is three higher: 18 - 1 gives 17, the same
// type as the visitor list's 15 + 2.
const event_action_source kAnprActions[4] = {
    ANPR_SOURCE("lpr_event", "lpr_vistor", "lpr_visitor", ANPR_PTZ_BASE + 3),
    ANPR_SOURCE("lpr_black", "lpr_black", "lpr_black", ANPR_PTZ_BASE),
    ANPR_SOURCE("lpr_white", "lpr_white", "lpr_white", ANPR_PTZ_BASE),
    ANPR_SOURCE("lpr_visitor", "lpr_vistor", "lpr_visitor", ANPR_PTZ_BASE),
};

int save_anpr_dialog_data(json_object *dialog, event_action_info *row, int mode, int chnid, int *stored)
{
    if (stored)
        *stored = 1;
    // The mode must be checked before it indexes kAnprActions below, and the dialog must be an
    // object because a key is added to it next.
    if (!dialog || !row || !json_object_is_type(dialog, json_type_object) || mode < QVDB_ANPR_MODE_MIN ||
        mode > QVDB_ANPR_MODE_MAX || chnid < 0 || chnid > 63)
        return 0;
    // Changes the caller's dialog: a chnid it already held is replaced, so the saver takes the
    // checked channel and not one sent by the page.
    json_object_object_add(dialog, "chnid", json_object_new_int(chnid));
    uint32_t keys = kActionAllKeys;
    if (qv_json_get(dialog, "enable"))
        keys |= action_bit(action_key::enable);
    const event_action_source &src = kAnprActions[mode + 1];
    // The shared plate sources leave out "enable", so a local copy with that bit added is used for
    // this call and the constant table stays as it is.
    event_action_source with_enable = src;
    with_enable.keys = src.keys | (keys & action_bit(action_key::enable));
    int flag = event_action_save(with_enable, mode, dialog, 0, keys, stored);
    // The row is filled again from the database whether or not the save succeeded, so the caller
    // sees what is stored and not what was asked for. It stays zero when the read delivers
    // nothing.
    std::memset(row, 0, sizeof *row);
    read_anpr_event(kDb, row, chnid, mode);
    return flag;
}

json_object *get_anpr_schedule(int chnid, int mode, int kind)
{
    // The kind is an index in this order: 0 audible, 1 mail, 2 ptz, 3 effective. It differs from
    // schedules_of, which puts effective first, so the two numberings must not be mixed.
    static int (*const kReaders[4])(const char *, week_schedule *, int, int) = {
        read_anpr_audible_schedule, read_anpr_mail_schedule, read_anpr_ptz_schedule, read_anpr_effective_schedule};
    auto s = std::make_unique<week_schedule>();
    std::memset(s.get(), 0, sizeof *s);
    // Any other kind skips the read and answers the cleared schedule, so the caller gets a
    // schedule object in that case as well.
    if (kind >= 0 && kind < 4)
        kReaders[kind](kDb, s.get(), chnid, mode);
    return get_schedule_json_object(s.get());
}

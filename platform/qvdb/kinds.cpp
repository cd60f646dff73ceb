// The kind table, the table-name whitelist and the column map of the configuration database.

#include <cstdio>
#include <cstring>

#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_impl.h"

namespace {

// Holds the static tables that give each row kind its record size, key layout and row rules, and
// resolves the names callers pass against them. A name is tried first as a kind name, then as a
// table name matched against fixed names and "%d" patterns, whose entry leads back to a kind. The
// two index walkers list the same tables, with patterns expanded. Column lookup turns a table and
// column pair into a byte offset inside a record, and the row helpers build default rows from a
// kind's key fields. All tables are constant, so lookups share no changing state and need no setup
// call.
constexpr qvdb_key_field kNoKey = {-1, 0, 0};
constexpr qvdb_key_field kChannel = {0, 0, 63};  // channel or source id in the first word
constexpr qvdb_key_field kSource = {-1, 0, 63};  // source id given by the caller

// Kinds whose rows sit under table names carry the source id given by the caller (k1) and,
// where the row has one, its owner word. Sets hold one source's rows (k3 is the row index).
const qvdb_kind kKinds[] = {
    // name, size, nkeys, keys, fixed, set_max, named, table_only, defaults
    {"alarm_audio_file", 136, 1, {{0, 0, 9}, kNoKey}, 1, 0, 0, 0, nullptr},
    {"anpr_list", 80, 0, {kNoKey, kNoKey}, 0, 0, 1, 0, nullptr},
    {"camera", 1464, 1, {kChannel, kNoKey}, 1, 0, 0, 0, nullptr},
    {"event_ptz_param", 28, 2, {kChannel, {-1, 0, 63}}, 0, 64, 0, 0, nullptr},
    {"http_notification_param", 680, 1, {kChannel, kNoKey}, 1, 0, 0, 1, nullptr},
    {"peoplecnt_ptz_param", 28, 1, {{0, 0, 8}, kNoKey}, 0, 64, 0, 0, nullptr},
    {"peoplecnt_wled_param", 16, 1, {{0, 0, 8}, kNoKey}, 0, 64, 0, 0, nullptr},
    {"record", 72, 1, {kChannel, kNoKey}, 1, 0, 0, 0, nullptr},
    {"time", 148, 0, {kNoKey, kNoKey}, 1, 0, 0, 0, nullptr},
    {"video_loss", 184, 1, {kChannel, kNoKey}, 1, 0, 0, 0, nullptr},
    {"warning_light_param", 24, 1, {kChannel, kNoKey}, 0, 64, 0, 1, nullptr},
    {"week_schedule", 27712, 1, {kSource, kNoKey}, 1, 0, 0, 1, nullptr},
    {"white_led_param", 16, 1, {kChannel, kNoKey}, 0, 64, 0, 1, nullptr},
    // Video settings (qvdb_video.h). Privacy rows exist only once a channel has some.
    {"osd", 128, 1, {kChannel, kNoKey}, 1, 0, 0, 0, nullptr},
    {"privacy_mask", 1252, 1, {kChannel, kNoKey}, 0, 0, 0, 0, nullptr},
    {"cameraio", 88, 1, {kChannel, kNoKey}, 1, 0, 0, 0, nullptr},
    {"volumedetect", 88, 1, {kChannel, kNoKey}, 1, 0, 0, 0, nullptr},
    // Camera protocols and camera models, keyed by their id (rows exist as stored).
    {"ipc_protocol", 40, 1, {{0, 0, 63}, kNoKey}, 0, 0, 0, 0, nullptr},
    {"ipc_model", 48, 1, {{0, 0, 63}, kNoKey}, 0, 0, 0, 0, nullptr},
    // Each module's own kinds.
#include "platform/qvdb/kinds_camera.inc"
#include "platform/qvdb/kinds_ptz.inc"
#include "platform/qvdb/kinds_alarm.inc"
#include "platform/qvdb/kinds_video.inc"
#include "platform/qvdb/kinds_record.inc"
#include "platform/qvdb/kinds_storage.inc"
#include "platform/qvdb/kinds_playback.inc"
#include "platform/qvdb/kinds_network.inc"
#include "platform/qvdb/kinds_system.inc"
#include "platform/qvdb/kinds_status.inc"
#include "platform/qvdb/kinds_aging.inc"
};
// Taken from the array size, so entries pulled in by the includes above are counted without a
// number to keep in step.
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

// Table names as the callers form them. "%d" stands for a number in [lo, hi] written in
// decimal without leading zeros.
struct TableName {
    const char *name;
    // Must equal a name in kKinds; otherwise qvdb_kind_find returns null even though the table
    // name matched.
    const char *kind;
    // Both ends are inclusive. Names without "%d" carry 0, 0, which neither the matcher nor the
    // walker reads.
    int lo, hi;
};

#define SCHED "week_schedule"
#define WLED "white_led_param"
#define WLIGHT "warning_light_param"
#define HTTP "http_notification_param"

// The first matching entry decides the kind, and the order here also fixes the index each name has
// in qvdb_table_at. Inserting an entry shifts the indexes after it, so an index should not be kept
// as a lasting id.
const TableName kTables[] = {
    {"motion_whiteled_esche", SCHED, 0, 0},
    {"motion_white_led_params", WLED, 0, 0},
    {"motion_warning_light_esche", SCHED, 0, 0},
    {"motion_warning_light_params", WLIGHT, 0, 0},
    {"motion_http_notification_sche", SCHED, 0, 0},
    {"motion_http_notification_params", HTTP, 0, 0},
    {"videoloss_whiteled_esche", SCHED, 0, 0},
    {"video_loss_white_led_params", WLED, 0, 0},
    {"videoloss_warning_light_esche", SCHED, 0, 0},
    {"video_loss_warning_light_params", WLIGHT, 0, 0},
    {"videoloss_http_notification_sche", SCHED, 0, 0},
    {"videoloss_http_notification_params", HTTP, 0, 0},
    {"alarmin_whiteled_esche", SCHED, 0, 0},
    {"alarm_in_white_led_params", WLED, 0, 0},
    {"alarmin_warning_light_esche", SCHED, 0, 0},
    {"alarm_in_warning_light_params", WLIGHT, 0, 0},
    {"alarmin_http_notification_sche", SCHED, 0, 0},
    {"alarmin_http_notification_params", HTTP, 0, 0},
    {"alarm_chnIn%d_whiteled_esche", SCHED, 0, 3},
    {"alarm_chnIn%d_white_led_params", WLED, 0, 3},
    {"alarm_chnIn%d_warning_light_esche", SCHED, 0, 3},
    {"alarm_chnIn%d_warning_light_params", WLIGHT, 0, 3},
    {"alarm_chnIn%d_http_notification_sche", SCHED, 0, 3},
    {"alarm_chnIn%d_http_notification_params", HTTP, 0, 3},
    {"lpr_black_whiteled_esche", SCHED, 0, 0},
    {"lpr_black_white_led_params", WLED, 0, 0},
    {"lpr_black_warning_light_esche", SCHED, 0, 0},
    {"lpr_black_warning_light_params", WLIGHT, 0, 0},
    {"lpr_black_mode_http_notification_sche", SCHED, 0, 0},
    {"lpr_black_mode_http_notification_params", HTTP, 0, 0},
    {"lpr_white_whiteled_esche", SCHED, 0, 0},
    {"lpr_white_white_led_params", WLED, 0, 0},
    {"lpr_white_warning_light_esche", SCHED, 0, 0},
    {"lpr_white_warning_light_params", WLIGHT, 0, 0},
    {"lpr_white_mode_http_notification_sche", SCHED, 0, 0},
    {"lpr_white_mode_http_notification_params", HTTP, 0, 0},
    {"lpr_vistor_whiteled_esche", SCHED, 0, 0},
    {"lpr_vistor_white_led_params", WLED, 0, 0},
    {"lpr_vistor_warning_light_esche", SCHED, 0, 0},
    {"lpr_vistor_warning_light_params", WLIGHT, 0, 0},
    {"lpr_visitor_mode_http_notification_sche", SCHED, 0, 0},
    {"lpr_visitor_mode_http_notification_params", HTTP, 0, 0},
    {"regional_pcnt_whiteled_params", WLED, 0, 0},
    {"regional_pcnt%d_whiteled_params", WLED, 1, 3},
    {"regional_pcnt_warning_light_params", WLIGHT, 0, 0},
    {"regional_pcnt%d_warning_light_params", WLIGHT, 1, 3},
    {"regional_pcnt_http_notification_params", HTTP, 0, 0},
    {"regional_pcnt%d_http_notification_params", HTTP, 1, 3},
    {"pos_whiteled_params", WLED, 0, 0},
    {"pos_http_notification_sche", SCHED, 0, 0},
    {"pos_http_notification_params", HTTP, 0, 0},
    {"face_whiteled_params", WLED, 0, 0},
    {"face_http_notification_sche", SCHED, 0, 0},
    {"face_http_notification_params", HTTP, 0, 0},
    {"people_cnt_http_notification_sche", SCHED, 0, 0},
    {"people_cnt_http_notification_params", HTTP, 0, 0},
    {"except_http_notification_params", HTTP, 0, 0},
    // Analytics kinds 0..8 (the names of get_vca_*_table_name).
    {"smart_event%d_whiteled_esche", SCHED, 0, 8},
    {"smart_event%d_white_led_params", WLED, 0, 8},
    {"smart_event%d_warning_light_esche", SCHED, 0, 8},
    {"smart_event%d_warning_light_params", WLIGHT, 0, 8},
    {"smart_event%d_http_notification_sche", SCHED, 0, 8},
    {"smart_event%d_http_notification_params", HTTP, 0, 8},
    // Each module's own tables.
#include "platform/qvdb/tables_camera.inc"
#include "platform/qvdb/tables_ptz.inc"
#include "platform/qvdb/tables_alarm.inc"
#include "platform/qvdb/tables_video.inc"
#include "platform/qvdb/tables_record.inc"
#include "platform/qvdb/tables_storage.inc"
#include "platform/qvdb/tables_playback.inc"
#include "platform/qvdb/tables_network.inc"
#include "platform/qvdb/tables_system.inc"
#include "platform/qvdb/tables_status.inc"
#include "platform/qvdb/tables_aging.inc"
};

// Integer columns that callers patch by name; the row keeps every other byte. The table
// name is the kind name.
struct Column {
    const char *table;
    const char *column;
    // Byte position in the record. The four bytes from here must lie inside the kind's size, which
    // qvdb_column_find checks: for "anr", 1324 + 4 = 1328 fits in 1464.
    uint32_t offset;
};
const Column kColumns[] = {
    {"camera", "anr", 1324},
    {"camera", "record_stream", 760},
    {"record", "mode", 4},
    {"video_loss", "tri_alarms", 8},
};

// Matches name against a table pattern: the literal text around "%d" and a number in range.
bool table_matches(const TableName &t, const char *name)
{
    // Only the first "%d" is treated as a number, so a pattern can hold just one.
    const char *pct = std::strstr(t.name, "%d");
    if (!pct)
        return std::strcmp(t.name, name) == 0;
    size_t pre = static_cast<size_t>(pct - t.name);
    // A name shorter than the prefix fails here at its NUL, so name + pre below never points past
    // the end of the string.
    if (std::strncmp(name, t.name, pre) != 0)
        return false;
    const char *p = name + pre;
    // At least one digit is required, and "0" passes while "00" and "03" do not. Each number
    // therefore has one spelling, the same one qvdb_table_at prints.
    if (*p < '0' || *p > '9' || (*p == '0' && p[1] >= '0' && p[1] <= '9'))
        return false;
    int v = 0;
    // Stopping once v passes 1000 keeps a long digit run from overflowing int: v is at most 1000
    // before the last step, so it ends at 10009 or less.
    while (*p >= '0' && *p <= '9' && v <= 1000)
        v = v * 10 + (*p++ - '0');
    // The rest of the name must equal the text after the two characters of "%d". For
    // "alarm_chnIn2_whiteled_esche" the prefix is 11 bytes, v is 2 and p stands at
    // "_whiteled_esche", so it matches; with 4 the range 0 to 3 rejects it.
    return v >= t.lo && v <= t.hi && std::strcmp(p, pct + 2) == 0;
}

} // namespace

const qvdb_kind *qvdb_kind_at(int i)
{
    return i >= 0 && i < kKindCount ? &kKinds[i] : nullptr;
}

const qvdb_kind *qvdb_kind_by_name(const char *name)
{
    // Accepting null lets qvdb_kind_find pass on the result of a failed table lookup unchecked.
    if (!name)
        return nullptr;
    for (const qvdb_kind &k : kKinds)
        if (std::strcmp(k.name, name) == 0)
            return &k;
    return nullptr;
}

const char *qvdb_table_kind(const char *table)
{
    // The longest table name accepted is 63 bytes; longer input is refused before any pattern is
    // tried.
    if (!table || std::strlen(table) >= 64)
        return nullptr;
    for (const TableName &t : kTables)
        if (table_matches(t, table))
            return t.kind;
    return nullptr;
}

const qvdb_kind *qvdb_kind_find(const char *name)
{
    // Kind names win, so a table name equal to a kind name would never be reached through the
    // whitelist.
    if (const qvdb_kind *k = qvdb_kind_by_name(name))
        return k;
    return qvdb_kind_by_name(qvdb_table_kind(name));
}

int qvdb_table_at(int i, char *out, size_t size)
{
    if (!out || size == 0 || i < 0)
        return -1;
    out[0] = '\0';
    for (const TableName &t : kTables) {
        const char *pct = std::strstr(t.name, "%d");
        // A pattern counts as one name per number in its range, a plain entry as one.
        int n = pct ? t.hi - t.lo + 1 : 1;
        // i becomes the index relative to the next entry. The first 18 entries are plain, so i =
        // 20 arrives at "alarm_chnIn%d_whiteled_esche" as 2 and yields
        // "alarm_chnIn2_whiteled_esche".
        if (i >= n) {
            i -= n;
            continue;
        }
        int len = pct ? std::snprintf(out, size, "%.*s%d%s", static_cast<int>(pct - t.name),
                                      t.name, t.lo + i, pct + 2)
                      : std::snprintf(out, size, "%s", t.name);
        // snprintf returns the full length needed, so a result equal to size already means a cut
        // name. It is cleared so no partial name gets used. A walk that stops at -1 would also end
        // here, so give it a buffer that fits the longest name.
        if (len < 0 || static_cast<size_t>(len) >= size) {
            out[0] = '\0';
            return -1;
        }
        return 0;
    }
    return -1;
}

int qvdb_column_find(const char *table, const char *column, const qvdb_kind **kind,
                     uint32_t *offset)
{
    if (!table || !column)
        return -1;
    for (const Column &c : kColumns) {
        if (std::strcmp(c.table, table) == 0 && std::strcmp(c.column, column) == 0) {
            *kind = qvdb_kind_by_name(c.table);
            *offset = c.offset;
            // Both outputs are already written when this check fails, so callers may use them only
            // after a 0 return.
            return *kind && c.offset + 4 <= (*kind)->size ? 0 : -1;
        }
    }
    return -1;
}

void qvdb_default_row(const qvdb_kind *kind, void *row, int32_t k1, int32_t k2)
{
    if (!kind || !row)
        return;
    // The order matters: zeroing first would otherwise wipe the keys, and the defaults hook runs
    // last so that it can replace zeros and finds the key fields filled.
    std::memset(row, 0, kind->size);
    qvdb_set_keys(kind, row, k1, k2);
    if (kind->defaults)
        kind->defaults(row, k1, k2);
}

// Writes only keys that live inside the record. For "event_ptz_param" k1 goes to offset 0, while
// k2 has offset -1 and leaves the row unchanged. Ranges are not checked here, and kind and row
// must not be null.
void qvdb_set_keys(const qvdb_kind *kind, void *row, int32_t k1, int32_t k2)
{
    const int32_t keys[2] = {k1, k2};
    for (int i = 0; i < kind->nkeys && i < 2; i++)
        if (kind->key[i].offset >= 0)
            std::memcpy(static_cast<char *>(row) + kind->key[i].offset, &keys[i], 4);
}

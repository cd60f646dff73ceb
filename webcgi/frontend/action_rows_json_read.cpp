// The event-action readers (rows from the database to JSON) and the PTZ writer that stores
// its own rows. Read failures are not answered as errors: the cleared rows read as empty.
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_rows.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/action_rows_db.h"

namespace {

// Limits a count reported by the database to the 64-row arrays used here: -1 gives 0 and 70 gives
// 64.
int rows_to_use(int count)
{
    return count < 0 ? 0 : count > MAX_EVENT_ROWS ? MAX_EVENT_ROWS : count;
}

// The count is one past the last stored row, so gaps are included: with rows 0 and 2 stored it is
// 3, and element 1 shows whatever the caller preset, which is zeros. The caller owns the returned
// array.
json_object *white_rows_json(const white_led_param *rows, int count)
{
    json_object *arr = json_object_new_array();
    for (int i = 0; i < rows_to_use(count); i++) {
        json_object *o = json_object_new_object();
        json_object_object_add(o, "chnid", json_object_new_int(rows[i].chnid));
        json_object_object_add(o, "mode", json_object_new_int(rows[i].mode));
        json_object_object_add(o, "time", json_object_new_int(rows[i].time));
        // The array takes over the reference to o, so o must not be released here.
        json_object_array_add(arr, o);
    }
    return arr;
}

event_table_key table_key(int id, const char *table)
{
    event_table_key key;
    // Clearing the whole key leaves no undefined bytes behind the table name.
    std::memset(&key, 0, sizeof key);
    key.id = id;
    qv_copy_text(key.table, table);
    return key;
}

} // namespace

json_object *get_white_params_json_object(int id, const char *table)
{
    white_led_param rows[MAX_EVENT_ROWS] = {};
    event_table_key key = table_key(id, table);
    int count = 0;
    // The result is not checked: rows and count start at zero, so a refused table name gives an
    // empty array.
    read_whiteled_params(qvpath::kDatabase, rows, &key, &count);
    return white_rows_json(rows, count);
}

json_object *get_pcnt_white_params_json_object(int group_id)
{
    white_led_param rows[MAX_EVENT_ROWS] = {};
    int count = 0;
    // Rows come from the group table, but the JSON form is the same as for an event source.
    read_peoplecnt_wled_params(qvpath::kDatabase, rows, group_id, &count);
    return white_rows_json(rows, count);
}

json_object *get_warning_light_params_json_object(int id, const char *table)
{
    warning_light_param rows[MAX_EVENT_ROWS] = {};
    event_table_key key = table_key(id, table);
    int count = 0;
    // The key's table must be a warning-light table, otherwise the count stays 0 and the array is
    // empty.
    read_warning_light_params(qvpath::kDatabase, rows, &key, &count);
    json_object *arr = json_object_new_array();
    for (int i = 0; i < rows_to_use(count); i++) {
        json_object *o = json_object_new_object();
        json_object_object_add(o, "chnid", json_object_new_int(rows[i].chnid));
        json_object_object_add(o, "time", json_object_new_int(rows[i].time));
        json_object_array_add(arr, o);
    }
    return arr;
}

json_object *get_http_params_json_object(int chn_id, const char *table)
{
    http_notification_param row;
    std::memset(&row, 0, sizeof row);
    read_http_notification_params(qvpath::kDatabase, &row, table, chn_id);
    json_object *o = json_object_new_object();
    // Taken from the argument and not from the row, so the answer names the right channel even
    // when the read failed.
    json_object_object_add(o, "chnId", json_object_new_int(chn_id));
    // The length is bounded by the field size, so a url that fills its field without a NUL is not
    // read past its end.
    json_object_object_add(o, "url", json_object_new_string_len(
        row.url, static_cast<int>(qv_field_len(row.url, sizeof row.url))));
    json_object_object_add(o, "username", json_object_new_string_len(
        row.username, static_cast<int>(qv_field_len(row.username, sizeof row.username))));
    // A stored credential is never sent back; the setting keeps it when none comes in.
    json_object_object_add(o, "password", json_object_new_string(""));
    return o;
}

int set_ptz_params_by_json(int chn_id, int type, json_object *arr)
{
    if (!arr)
        return 0;
    event_ptz_param rows[MAX_EVENT_ROWS];
    // Conversion comes before any write, so a chn_id outside 0..63 leaves the stored rows alone.
    // Group ids pass through the same check.
    if (get_ptz_params_by_json(chn_id, type, arr, rows) != 0)
        return 0;
    // For people counting chn_id is a group id and the rows go to the group table; other types are
    // stored under type and source.
    int rc = type == EVENT_PTZ_PEOPLECNT
                 ? write_peoplecnt_ptz_params_ex(qvpath::kDatabase, rows, chn_id)
                 : write_ptz_params_all(qvpath::kDatabase, rows, type, chn_id);
    // Turns the database convention of 0 for success into this function's 1 for stored.
    return rc == 0 ? 1 : 0;
}

// Takes type before chn_id, the reverse of set_ptz_params_by_json. Both are int, so swapped
// arguments would compile unnoticed.
json_object *get_ptz_params_json_object(int type, int chn_id)
{
    event_ptz_param rows[MAX_EVENT_ROWS] = {};
    int count = 0;
    if (type == EVENT_PTZ_PEOPLECNT)
        read_peoplecnt_ptz_params(qvpath::kDatabase, rows, chn_id, &count);
    else
        read_ptz_params(qvpath::kDatabase, rows, type, chn_id, &count);
    json_object *arr = json_object_new_array();
    for (int i = 0; i < rows_to_use(count); i++) {
        const event_ptz_param &r = rows[i];
        // Unused rows are left out, so positions in the answer can differ from stored row numbers:
        // with rows 0 and 2 in use, row 2 becomes element 1.
        if (r.acto_ptz_channel <= 0)
            continue;
        json_object *o = json_object_new_object();
        json_object_object_add(o, "acto_ptz_channel", json_object_new_int(r.acto_ptz_channel));
        json_object_object_add(o, "acto_ptz_type", json_object_new_int(r.acto_ptz_type));
        json_object_object_add(o, "acto_ptz_preset", json_object_new_int(r.acto_ptz_preset));
        json_object_object_add(o, "acto_ptz_patrol", json_object_new_int(r.acto_ptz_patrol));
        json_object_array_add(arr, o);
    }
    return arr;
}

int get_audio_file_id_mask()
{
    audio_file_item rows[QVDB_AUDIO_FILES];
    // Cleared first so that a read that fills nothing yields a mask of 0.
    std::memset(rows, 0, sizeof rows);
    read_alarm_audio_file(qvpath::kDatabase, rows);
    int mask = 0;
    // The bit is the row's position, not a field of the row: rows 0 and 3 enabled give 1 + 8 = 9.
    // An enable value other than 1 counts as off.
    for (int i = 0; i < QVDB_AUDIO_FILES; i++)
        if (rows[i].enable == 1)
            mask |= 1 << i;
    return mask;
}

// The writers of the event-action rows: JSON in, rows out, no database.
#include "webcgi/frontend/action_rows_json.h"

#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/json.h"

namespace {

// A number of a row: absent (or null) reads as 0. Anything but a JSON integer in int32
// makes the reader false; the converters then keep json-c's reading of it, the savers
// check first (check_event_action_values) and refuse.
bool element_int(json_object *arr, size_t i, int32_t *out)
{
    json_object *v = qv_json_array_get(arr, i);
    *out = 0;
    if (!v || cgi_json_int_in(v, INT32_MIN, INT32_MAX, out) == 0)
        return true;
    *out = json_object_get_int(v);
    return false;
}

bool key_int(json_object *obj, const char *key, int32_t *out)
{
    if (cgi_json_opt_int(obj, key, out) == 0)
        return true;
    *out = qv_json_get_int(obj, key);
    return false;
}

// Reads the named members of el, from an object by key or from an array by position;
// every member is filled, false when one was of the wrong type.
template <size_t N>
bool row_ints(json_object *el, bool objects, const char *const (&keys)[N], int32_t (&out)[N])
{
    bool ok = true;
    for (size_t k = 0; k < N; k++)
        ok &= objects ? key_int(el, keys[k], &out[k]) : element_int(el, k, &out[k]);
    return ok;
}

// The pages send the row lists either as objects or as bare arrays; the form is chosen
// once per list by whether its JSON text names "chnid".
bool rows_are_objects(json_object *arr)
{
    const char *text = json_object_to_json_string_ext(arr, JSON_C_TO_STRING_PLAIN);
    return text && std::strstr(text, "chnid");
}

// A key is present even when its value is null (which then reads as an empty list or
// text); only an absent key makes a writer refuse.
bool key_present(json_object *obj, const char *key, json_object **value)
{
    *value = nullptr;
    return json_object_is_type(obj, json_type_object) && json_object_object_get_ex(obj, key, value);
}

bool valid_source(int id) { return id >= 0 && id < MAX_EVENT_SOURCES; }

// Starts a writer of a 64 by 64 row block: false on a null argument, an id outside 0..63
// or an absent key; else clears the block and sets the owner of source id's first row,
// also for an empty list, so the caller knows whose rows to replace.
template <class Row>
bool begin_block(int id, Row rows[][MAX_EVENT_ROWS], json_object *obj, const char *key, json_object **arr)
{
    if (!rows || !obj || !key || !valid_source(id) || !key_present(obj, key, arr))
        return false;
    std::memset(rows, 0, sizeof(Row) * MAX_EVENT_SOURCES * MAX_EVENT_ROWS);
    rows[id][0].id = id;
    return true;
}

// Fills at most 64 rows from arr, up to its first missing element, each by set from the
// values of keys; false when a value was of the wrong type.
template <class Row, size_t N, class Set>
bool rows_from_json(json_object *arr, const char *const (&keys)[N], Row *rows, Set set)
{
    bool objects = rows_are_objects(arr), ok = true;
    for (size_t i = 0; i < MAX_EVENT_ROWS; i++) {
        json_object *el = qv_json_array_get(arr, i);
        if (!el)
            break;
        int32_t v[N];
        ok &= row_ints(el, objects, keys, v);
        set(rows[i], v);
    }
    return ok;
}

bool white_rows_from_json(int id, white_led_param *rows, json_object *arr)
{
    static const char *const keys[] = {"chnid", "mode", "time"};
    return rows_from_json(arr, keys, rows, [id](white_led_param &r, const int32_t *v) {
        r.id = id;
        r.chnid = v[0];
        r.mode = v[1];
        r.time = v[2];
    });
}

bool warning_rows_from_json(int id, warning_light_param *rows, json_object *arr)
{
    static const char *const keys[] = {"chnid", "time"};
    return rows_from_json(arr, keys, rows, [id](warning_light_param &r, const int32_t *v) {
        r.id = id;
        r.chnid = v[0];
        r.time = v[1];
    });
}

bool ptz_rows_from_json(int chn_id, event_ptz_param *rows, json_object *arr)
{
    static const char *const keys[] = {"acto_ptz_channel", "acto_ptz_type", "acto_ptz_preset",
                                       "acto_ptz_patrol", "acto_ptz_pattern"};
    size_t n = qv_json_array_len(arr);
    if (n > MAX_EVENT_ROWS)
        n = MAX_EVENT_ROWS;
    bool ok = true;
    for (size_t i = 0; i < n; i++) {
        int32_t v[5];
        ok &= row_ints(qv_json_array_get(arr, i), true, keys, v);
        event_ptz_param &r = rows[i];
        r.chn_id = chn_id;
        r.acto_ptz_channel = v[0];
        r.acto_ptz_type = v[1];
        r.acto_ptz_preset = v[2];
        r.acto_ptz_patrol = v[3];
        r.acto_ptz_pattern = v[4];
    }
    return ok;
}

} // namespace

chn_mask get_copy_flag_by_json(json_object *obj, const char *array_key, const char *count_key)
{
    if (!obj || !array_key || !count_key)
        return 0;
    json_object *jcount, *arr;
    if (!key_present(obj, count_key, &jcount) || !key_present(obj, array_key, &arr))
        return 0;
    int count = json_object_get_int(jcount);
    if (count <= 0)
        return 0;
    // The count comes from the request: never loop past the array itself.
    size_t n = qv_json_array_len(arr);
    if (static_cast<size_t>(count) < n)
        n = static_cast<size_t>(count);
    chn_mask mask = 0;
    for (size_t i = 0; i < n; i++) {
        json_object *el = qv_json_array_get(arr, i);
        if (!el)
            continue;
        int v = json_object_get_int(el);
        if (v >= 0 && v <= 63)
            mask |= 1ULL << v;
    }
    return mask;
}

json_object *get_event_chn_alarmout_object(const char *first, const char *second)
{
    json_object *arr = json_object_new_array();
    json_object_array_add(arr, json_object_new_string(first ? first : ""));
    json_object_array_add(arr, json_object_new_string(second ? second : ""));
    return arr;
}

int get_event_chn_alarmout_by_object(int id, json_object *obj, const char *key,
                                     tri_chn_alarm_item out[2])
{
    if (!obj || !key || !out)
        return -1;
    json_object *arr;
    if (!key_present(obj, key, &arr))
        return -1;
    for (int i = 0; i < 2; i++) {
        json_object *el = qv_json_array_get(arr, i);
        if (!el)
            continue;
        const char *text = qv_json_text(el);
        out[i].id = id;
        out[i].index = i;
        qv_copy_text(out[i].text, text);
    }
    return 0;
}

int get_white_params_by_json(int id, white_led_param rows[MAX_EVENT_SOURCES][MAX_EVENT_ROWS],
                             json_object *obj, const char *key)
{
    json_object *arr;
    if (!begin_block(id, rows, obj, key, &arr))
        return -1;
    white_rows_from_json(id, rows[id], arr);
    return 0;
}

int get_pcnt_white_params_by_json(int group_id, white_led_param out[MAX_EVENT_ROWS],
                                  json_object *obj, const char *key)
{
    if (!out || !obj || !key)
        return -1;
    json_object *arr;
    if (!key_present(obj, key, &arr))
        return -1;
    white_rows_from_json(group_id, out, arr);
    return 0;
}

int get_warning_light_params_by_json(int id,
                                     warning_light_param rows[MAX_EVENT_SOURCES][MAX_EVENT_ROWS],
                                     json_object *obj, const char *key)
{
    json_object *arr;
    if (!begin_block(id, rows, obj, key, &arr))
        return -1;
    warning_rows_from_json(id, rows[id], arr);
    return 0;
}

int get_http_params_by_json(int chn_id, http_notification_param *out, json_object *obj,
                            const char *key)
{
    if (!out || !obj || !key)
        return -1;
    json_object *params;
    if (!key_present(obj, key, &params))
        return -1;
    std::memset(out, 0, sizeof *out);
    out->id = chn_id;
    // Plain text: a url's percent signs are kept as sent.
    qv_copy_text(out->url, qv_json_get_string(params, "url"));
    qv_copy_text(out->username, qv_json_get_string(params, "username"));
    qv_copy_text(out->password, qv_json_get_string(params, "password"));
    return 0;
}

int get_ptz_params_by_json(int chn_id, int type, json_object *arr,
                           event_ptz_param out[MAX_EVENT_ROWS])
{
    (void)type;
    if (!valid_source(chn_id) || !arr || !out)
        return -1;
    event_ptz_param rows[MAX_EVENT_ROWS] = {};
    rows[0].chn_id = chn_id;
    ptz_rows_from_json(chn_id, rows, arr);
    std::memcpy(out, rows, sizeof rows);
    return 0;
}

int check_event_action_values(json_object *dialog, const char *white_key, const char *warning_key,
                               const char *ptz_key)
{
    json_object *arr;
    white_led_param white[MAX_EVENT_ROWS];
    warning_light_param warning[MAX_EVENT_ROWS];
    event_ptz_param ptz[MAX_EVENT_ROWS];
    if (white_key && key_present(dialog, white_key, &arr) && !white_rows_from_json(0, white, arr))
        return -1;
    if (warning_key && key_present(dialog, warning_key, &arr) && !warning_rows_from_json(0, warning, arr))
        return -1;
    if (ptz_key && key_present(dialog, ptz_key, &arr) && !ptz_rows_from_json(0, ptz, arr))
        return -1;
    return 0;
}

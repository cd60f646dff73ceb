// The writers of the event-action rows: JSON in, rows out, no database.
#include "webcgi/frontend/event_action.h"

#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/json.h"

namespace {

int element_int(json_object *arr, size_t i)
{
    return json_object_get_int(qv_json_array_get(arr, i));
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

// Fills at most 64 white-LED rows of owner id from arr, up to its first missing element.
void white_rows_from_json(int id, white_led_param *rows, json_object *arr)
{
    bool objects = rows_are_objects(arr);
    for (size_t i = 0; i < MAX_EVENT_ROWS; i++) {
        json_object *el = qv_json_array_get(arr, i);
        if (!el)
            break;
        white_led_param &r = rows[i];
        r.id = id;
        if (objects) {
            r.chnid = qv_json_get_int(el, "chnid");
            r.mode = qv_json_get_int(el, "mode");
            r.time = qv_json_get_int(el, "time");
        } else {
            r.chnid = element_int(el, 0);
            r.mode = element_int(el, 1);
            r.time = element_int(el, 2);
        }
    }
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
        const char *text = json_object_get_string(el);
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
    bool objects = rows_are_objects(arr);
    for (size_t i = 0; i < MAX_EVENT_ROWS; i++) {
        json_object *el = qv_json_array_get(arr, i);
        if (!el)
            break;
        warning_light_param &r = rows[id][i];
        r.id = id;
        if (objects) {
            r.chnid = qv_json_get_int(el, "chnid");
            r.time = qv_json_get_int(el, "time");
        } else {
            r.chnid = element_int(el, 0);
            r.time = element_int(el, 1);
        }
    }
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
    size_t n = qv_json_array_len(arr);
    if (n > MAX_EVENT_ROWS)
        n = MAX_EVENT_ROWS;
    for (size_t i = 0; i < n; i++) {
        json_object *el = qv_json_array_get(arr, i);
        event_ptz_param &r = rows[i];
        r.chn_id = chn_id;
        r.acto_ptz_channel = qv_json_get_int(el, "acto_ptz_channel");
        r.acto_ptz_type = qv_json_get_int(el, "acto_ptz_type");
        r.acto_ptz_preset = qv_json_get_int(el, "acto_ptz_preset");
        r.acto_ptz_patrol = qv_json_get_int(el, "acto_ptz_patrol");
        r.acto_ptz_pattern = qv_json_get_int(el, "acto_ptz_pattern");
    }
    std::memcpy(out, rows, sizeof rows);
    return 0;
}

#pragma once
// JSON converters of the event-action rows (action_rows.h) and of the alarm audio files. The
// "_by_json" writers fill rows that the caller stores (set_ptz_params_by_json stores its
// own); the "_json_object" readers read rows from the configuration database and build JSON.

#include <json-c/json.h>

#include "webcgi/frontend/action_rows.h"

// Copy targets: bit v for each of the first obj[count_key] elements v of obj[array_key]
// that is 0..63 (the loop stops at the array's end). 0 on a null argument, an absent key
// or a count of 0 or less.
chn_mask get_copy_flag_by_json(json_object *obj, const char *array_key, const char *count_key);

// A new array [first, second] (null texts as "").
json_object *get_event_chn_alarmout_object(const char *first, const char *second);

// out[i] = {id, i, text of obj[key][i] cut to 64 characters} for i = 0 and 1 where the
// element exists; a missing element leaves out[i] as it was. -1 on a null argument or an
// absent key, else 0.
int get_event_chn_alarmout_by_object(int id, json_object *obj, const char *key,
                                     tri_chn_alarm_item out[2]);

// White-LED rows of source id in table as a new array of {"chnid", "mode", "time"}.
json_object *get_white_params_json_object(int id, const char *table);

// Clears the whole block, presets rows[id][0].id and fills rows[id][i] from obj[key]:
// objects {"chnid", "mode", "time"} when the array's text names "chnid", else arrays
// [chnid, mode, time]; at most 64, up to the first missing element. -1 and rows untouched
// on a null argument, an absent key or id outside 0..63, else 0.
int get_white_params_by_json(int id, white_led_param rows[MAX_EVENT_SOURCES][MAX_EVENT_ROWS],
                             json_object *obj, const char *key);

// The same pair for a people-counting group; the writer neither clears out nor presets a row.
json_object *get_pcnt_white_params_json_object(int group_id);
int get_pcnt_white_params_by_json(int group_id, white_led_param out[MAX_EVENT_ROWS],
                                  json_object *obj, const char *key);

// Warning-light rows as {"chnid", "time"}; the writer as the white-LED one, with objects
// {"chnid", "time"} or arrays [chnid, time].
json_object *get_warning_light_params_json_object(int id, const char *table);
int get_warning_light_params_by_json(int id,
                                     warning_light_param rows[MAX_EVENT_SOURCES][MAX_EVENT_ROWS],
                                     json_object *obj, const char *key);

// {"chnId", "url", "username", "password"} of the row of chn_id in table. The stored
// password is never answered: "password" is always "".
json_object *get_http_params_json_object(int chn_id, const char *table);

// Clears out, sets its id and copies "url", "username" and "password" of obj[key], cut to
// 512, 96 and 64 characters. -1 and out untouched on a null argument or an absent key,
// else 0. An absent or empty "password" stays empty here; the database writer then keeps
// the stored one.
int get_http_params_by_json(int chn_id, http_notification_param *out, json_object *obj,
                            const char *key);

// Fills the 64 rows of source chn_id from the objects of arr (at most 64): -1 when chn_id
// is outside 0..63 or arr or out is null, else 0. type does not change the conversion.
int get_ptz_params_by_json(int chn_id, int type, json_object *arr,
                           event_ptz_param out[MAX_EVENT_ROWS]);

// 0 when every row value of the white-LED, warning-light and PTZ lists under the keys given
// (a null key is skipped) is absent, null or a JSON integer in int32, else -1: a save checks
// this first so that a wrong-typed value refuses it whole.
int check_event_action_values(json_object *dialog, const char *white_key, const char *warning_key,
                               const char *ptz_key);

// Converts arr and replaces the source's stored PTZ rows. 1 when stored, else 0 (also for
// a null arr, when nothing is stored).
int set_ptz_params_by_json(int chn_id, int type, json_object *arr);

// The stored PTZ rows of the source whose PTZ channel is above 0, as a new array of
// {"acto_ptz_channel", "acto_ptz_type", "acto_ptz_preset", "acto_ptz_patrol"}.
json_object *get_ptz_params_json_object(int type, int chn_id);

// Bit i set for each of the 10 alarm audio files whose row is enabled ("audioIdMask").
int get_audio_file_id_mask();

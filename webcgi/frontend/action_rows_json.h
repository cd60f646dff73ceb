#pragma once
// Channel sets and the event-action rows that every event source shares (copy masks,
// camera alarm-output triggers, white LED, warning light, HTTP notification, PTZ actions,
// alarm audio files), with their JSON converters. The "_by_json" writers fill rows that
// the caller stores (set_ptz_params_by_json stores its own); the "_json_object" readers
// read rows from the configuration database and build JSON.

#include <json-c/json.h>

#include <cstdint>

#include "common/record.h"

#define MAX_EVENT_SOURCES 64
#define MAX_EVENT_ROWS 64

// Channel set: bit n for channel n (0..63).
using chn_mask = uint64_t;

// Payload of the change notices that carry a channel mask.
struct event_chn_mask {
    uint64_t mask;
};
QV_RECORD(event_chn_mask, 8);
QV_OFFSET(event_chn_mask, mask, 0);

// Channel set as text: character n is '1' or '0' for channel n, then a NUL.
#define CHN_MASK_TEXT_SIZE 65
typedef char chn_mask_text[CHN_MASK_TEXT_SIZE];
static_assert(sizeof(chn_mask_text) == 65, "chn_mask_text size");

// A list of channel numbers and its length.
struct chn_list {
    int32_t channel[64];
    int32_t count;
};
QV_RECORD(chn_list, 260);
QV_OFFSET(chn_list, channel, 0);
QV_OFFSET(chn_list, count, 256);

// One of an event source's two camera alarm-output trigger texts ("triChnAlarms").
struct tri_chn_alarm_item {
    int32_t id;     // owner: the event source
    int32_t index;  // 0 or 1
    char text[65];
    uint8_t reserved[3];
};
QV_RECORD(tri_chn_alarm_item, 76);
QV_OFFSET(tri_chn_alarm_item, id, 0);
QV_OFFSET(tri_chn_alarm_item, index, 4);
QV_OFFSET(tri_chn_alarm_item, text, 8);
QV_OFFSET(tri_chn_alarm_item, reserved, 73);

struct white_led_param {
    int32_t id;  // owner: the event source
    int32_t chnid;
    int32_t mode;
    int32_t time;
};
QV_RECORD(white_led_param, 16);
QV_OFFSET(white_led_param, id, 0);
QV_OFFSET(white_led_param, chnid, 4);
QV_OFFSET(white_led_param, mode, 8);
QV_OFFSET(white_led_param, time, 12);

struct warning_light_param {
    int32_t id;  // owner: the event source
    int32_t chnid;
    int32_t reserved0;  // kept 0 by this system
    int32_t reserved1;
    int32_t time;
    int32_t reserved2;
};
QV_RECORD(warning_light_param, 24);
QV_OFFSET(warning_light_param, id, 0);
QV_OFFSET(warning_light_param, chnid, 4);
QV_OFFSET(warning_light_param, reserved0, 8);
QV_OFFSET(warning_light_param, reserved1, 12);
QV_OFFSET(warning_light_param, time, 16);
QV_OFFSET(warning_light_param, reserved2, 20);

// Selects one source's rows in one table of the white-LED and warning-light operations.
struct event_table_key {
    int32_t id;
    char table[64];
};
QV_RECORD(event_table_key, 68);
QV_OFFSET(event_table_key, id, 0);
QV_OFFSET(event_table_key, table, 4);

struct http_notification_param {
    int32_t id;
    char url[513];
    char username[97];
    char password[65];
    uint8_t reserved;
};
QV_RECORD(http_notification_param, 680);
QV_OFFSET(http_notification_param, id, 0);
QV_OFFSET(http_notification_param, url, 4);
QV_OFFSET(http_notification_param, username, 517);
QV_OFFSET(http_notification_param, password, 614);
QV_OFFSET(http_notification_param, reserved, 679);

struct event_ptz_param {
    int32_t chn_id;            // the event source's channel or id
    int32_t acto_ptz_channel;  // the PTZ camera to move; 0 = row unused
    int32_t reserved;
    int32_t acto_ptz_type;     // 1 preset, 2 patrol, 3 pattern
    int32_t acto_ptz_preset;
    int32_t acto_ptz_patrol;
    int32_t acto_ptz_pattern;
};
QV_RECORD(event_ptz_param, 28);
QV_OFFSET(event_ptz_param, chn_id, 0);
QV_OFFSET(event_ptz_param, acto_ptz_channel, 4);
QV_OFFSET(event_ptz_param, reserved, 8);
QV_OFFSET(event_ptz_param, acto_ptz_type, 12);
QV_OFFSET(event_ptz_param, acto_ptz_preset, 16);
QV_OFFSET(event_ptz_param, acto_ptz_patrol, 20);
QV_OFFSET(event_ptz_param, acto_ptz_pattern, 24);

// Whose PTZ action rows are meant. Camera alarm inputs use the value that the database's
// converse_chn_alarmid_to_event_in gives for the alarm index.
enum event_ptz_type {
    EVENT_PTZ_ALARM_IN = 0,
    EVENT_PTZ_MOTION = 1,
    EVENT_PTZ_VIDEO_LOSS = 2,
    EVENT_PTZ_SMART_EVENT = 5,     // + analytics kind 0..8
    EVENT_PTZ_ANPR = 15,           // + licence-plate list mode 0..2
    EVENT_PTZ_PEOPLECNT = 20,      // rows kept in the people-counting table
    EVENT_PTZ_POS = 21,
    EVENT_PTZ_REGIONAL_PCNT = 22,  // + region 0..3
    EVENT_PTZ_FACE = 26,
};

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

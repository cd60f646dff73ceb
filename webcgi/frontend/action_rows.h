#pragma once
// Channel sets and the event-action rows that every event source shares (copy masks,
// camera alarm-output triggers, white LED, warning light, HTTP notification, PTZ actions).
// Apart from their converters, so that the database operations below the JSON readers can
// name them without including the readers.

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

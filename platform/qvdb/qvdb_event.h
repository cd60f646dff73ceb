#pragma once
// Event-action rows of the analytics events and the week schedules that every event
// source keeps under a table name and a source number. Every operation takes the database
// path first and returns 0 on success, -1 on failure (a key out of range or a table name
// that is not a schedule table included).

#include <cstdint>

#include "common/record.h"

// The week schedule record (common/week_schedule.h); the library moves its bytes whole.
struct week_schedule;
inline constexpr uint32_t QVDB_WEEK_SCHEDULE_SIZE = 27712;

#define QVDB_SMART_EVENT_KINDS 9

// One event source's action fields: analytics events, plate modes, regional counting, POS,
// face and camera alarm inputs.
struct event_action_info {
    int32_t chnid;
    int32_t enable;
    uint64_t tri_mask;            // bit n: channel n, rebuilt from triChannels
    char triChannels[65];
    uint8_t reserved0[3];
    int32_t triAlarms;
    int32_t interval;
    int32_t email_interval;
    char triChnAlarms[2][65];
    uint8_t reserved1[2];
    int32_t reserved2;
    int32_t ptz_interval;
    int32_t alarmout_interval;
    int32_t white_interval;
    int32_t warning_light_interval;
    int32_t email_pic_enable;
    char tri_channels_pic[65];
    uint8_t reserved3[3];
    int32_t audioId;
    int32_t http_notification_interval;
    uint8_t reserved4[8];
};
QV_RECORD(event_action_info, 336);
QV_OFFSET(event_action_info, enable, 4);
QV_OFFSET(event_action_info, tri_mask, 8);
QV_OFFSET(event_action_info, triChannels, 16);
QV_OFFSET(event_action_info, triAlarms, 84);
QV_OFFSET(event_action_info, interval, 88);
QV_OFFSET(event_action_info, email_interval, 92);
QV_OFFSET(event_action_info, triChnAlarms, 96);
QV_OFFSET(event_action_info, reserved2, 228);
QV_OFFSET(event_action_info, ptz_interval, 232);
QV_OFFSET(event_action_info, alarmout_interval, 236);
QV_OFFSET(event_action_info, white_interval, 240);
QV_OFFSET(event_action_info, warning_light_interval, 244);
QV_OFFSET(event_action_info, email_pic_enable, 248);
QV_OFFSET(event_action_info, tri_channels_pic, 252);
QV_OFFSET(event_action_info, audioId, 320);
QV_OFFSET(event_action_info, http_notification_interval, 324);
QV_OFFSET(event_action_info, reserved4, 328);
static_assert(offsetof(event_action_info, triChnAlarms[1]) == 161, "second alarm-output text");

// Analytics kind 0..8 of channel 0..63: a row never written reads as zeros with its chnid.
int read_smart_event(const char *db, event_action_info *row, int chnid, int kind);
// Stored under row->chnid and kind.
int write_smart_event(const char *db, const event_action_info *row, int kind);

int read_smart_event_effective_schedule(const char *db, week_schedule *out, int chnid, int kind);
int read_smart_event_audible_schedule(const char *db, week_schedule *out, int chnid, int kind);
int read_smart_event_mail_schedule(const char *db, week_schedule *out, int chnid, int kind);
int read_smart_event_ptz_schedule(const char *db, week_schedule *out, int chnid, int kind);
int write_smart_event_effective_schedule(const char *db, const week_schedule *s, int chnid, int kind);
int write_smart_event_audible_schedule(const char *db, const week_schedule *s, int chnid, int kind);
int write_smart_event_mail_schedule(const char *db, const week_schedule *s, int chnid, int kind);
int write_smart_event_ptz_schedule(const char *db, const week_schedule *s, int chnid, int kind);

// The schedule of source id (0..63) in a schedule table; a schedule never written reads
// as the empty one.
int read_event_table_schedule(const char *db, week_schedule *out, const char *table, int id);
int write_event_table_schedule(const char *db, const week_schedule *s, const char *table, int id);
// Stores s as the schedule of every source in mask (bits outside 0..63 skipped).
int copy_event_table_schedules(const char *db, const week_schedule *s, const char *table,
                               uint64_t mask);

int read_http_notification_schedule(const char *db, week_schedule *out, const char *table, int id);
int write_http_notification_schedule(const char *db, const week_schedule *s, const char *table,
                                     int id);
int copy_http_notification_schedules(const char *db, const week_schedule *s, const char *table,
                                     uint64_t mask);

#pragma once
// Alarm terminals: the recorder's 16 alarm inputs (with their actions) and 4 alarm outputs,
// the names of the cameras' alarm inputs (4 per channel) and outputs (2 per channel), the
// disarming settings, and the schedules of all of them. Every operation takes the database
// path first and returns 0 on success, -1 on failure (a key out of range included).

#include <cstddef>
#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_event.h"

#define QVDB_ALARM_INPUTS 16
#define QVDB_ALARM_OUTPUTS 4
#define QVDB_CHN_ALARM_INPUTS 4
#define QVDB_CHN_ALARM_OUTPUTS 2
#define QVDB_ALARM_CHANNELS 64

// One recorder alarm input with its action fields. The reserved bytes belong to the core
// service and survive every read-modify-write.
struct alarm_in_info {
    int32_t id;
    int32_t enable;
    char name[256];
    int32_t type;
    int32_t reserved0;
    uint64_t tri_mask;  // bit n: channel n, rebuilt from triChannels
    int32_t triAlarms;
    int32_t interval;
    char triChannels[65];
    uint8_t reserved1[23];
    int32_t email_enable;
    int32_t email_interval;
    char triSnapshot[65];
    uint8_t reserved2[7];
    char triChnAlarms[2][65];
    uint8_t reserved3[6];
    int32_t ptz_interval;
    int32_t alarmout_interval;
    int32_t white_interval;
    int32_t warning_light_interval;
    int32_t http_notification_interval;
    int32_t email_pic_enable;
    char tri_channels_pic[65];
    uint8_t reserved4[263];
    int32_t audioId;
    int32_t reserved5;
};
QV_RECORD(alarm_in_info, 952);
QV_OFFSET(alarm_in_info, enable, 4);
QV_OFFSET(alarm_in_info, name, 8);
QV_OFFSET(alarm_in_info, type, 264);
QV_OFFSET(alarm_in_info, reserved0, 268);
QV_OFFSET(alarm_in_info, tri_mask, 272);
QV_OFFSET(alarm_in_info, triAlarms, 280);
QV_OFFSET(alarm_in_info, interval, 284);
QV_OFFSET(alarm_in_info, triChannels, 288);
QV_OFFSET(alarm_in_info, reserved1, 353);
QV_OFFSET(alarm_in_info, email_enable, 376);
QV_OFFSET(alarm_in_info, email_interval, 380);
QV_OFFSET(alarm_in_info, triSnapshot, 384);
QV_OFFSET(alarm_in_info, reserved2, 449);
QV_OFFSET(alarm_in_info, triChnAlarms, 456);
QV_OFFSET(alarm_in_info, reserved3, 586);
QV_OFFSET(alarm_in_info, ptz_interval, 592);
QV_OFFSET(alarm_in_info, alarmout_interval, 596);
QV_OFFSET(alarm_in_info, white_interval, 600);
QV_OFFSET(alarm_in_info, warning_light_interval, 604);
QV_OFFSET(alarm_in_info, http_notification_interval, 608);
QV_OFFSET(alarm_in_info, email_pic_enable, 612);
QV_OFFSET(alarm_in_info, tri_channels_pic, 616);
QV_OFFSET(alarm_in_info, reserved4, 681);
QV_OFFSET(alarm_in_info, audioId, 944);
QV_OFFSET(alarm_in_info, reserved5, 948);
static_assert(offsetof(alarm_in_info, triChnAlarms[1]) == 521, "second alarm-output text");

struct alarm_out_info {
    int32_t id;
    char name[256];
    int32_t type;
    int32_t enable;
    int32_t durationTime;
};
QV_RECORD(alarm_out_info, 272);
QV_OFFSET(alarm_out_info, name, 4);
QV_OFFSET(alarm_out_info, type, 260);
QV_OFFSET(alarm_out_info, enable, 264);
QV_OFFSET(alarm_out_info, durationTime, 268);

struct alarm_chn_in_name {
    int32_t chnid;
    int32_t alarm_id;
    char name[64];
};
QV_RECORD(alarm_chn_in_name, 72);
QV_OFFSET(alarm_chn_in_name, alarm_id, 4);
QV_OFFSET(alarm_chn_in_name, name, 8);

struct alarm_chn_out_name {
    int32_t chnid;
    int32_t alarm_id;
    int32_t delayTime;
    char name[64];
};
QV_RECORD(alarm_chn_out_name, 76);
QV_OFFSET(alarm_chn_out_name, alarm_id, 4);
QV_OFFSET(alarm_chn_out_name, delayTime, 8);
QV_OFFSET(alarm_chn_out_name, name, 12);

struct disarming_info {
    int32_t reserved0;
    int32_t linkageAction;
    int32_t disarmActionMask;
    int32_t reserved1;
};
QV_RECORD(disarming_info, 16);
QV_OFFSET(disarming_info, linkageAction, 4);
QV_OFFSET(disarming_info, disarmActionMask, 8);
QV_OFFSET(disarming_info, reserved1, 12);

// One camera alarm terminal: channel 0..63 and its alarm index.
struct alarm_chn_key {
    int32_t chnid;
    int32_t alarm_id;
};
QV_RECORD(alarm_chn_key, 8);
QV_OFFSET(alarm_chn_key, alarm_id, 4);

// Row kinds and schedule tables (entries of the kind table and the table whitelist).
#define QVDB_KIND_ALARM_IN "alarm_in"
#define QVDB_KIND_ALARM_OUT "alarm_out"
#define QVDB_KIND_ALARM_CHN_IN_NAME "alarm_chn_in_name"
#define QVDB_KIND_ALARM_CHN_OUT_NAME "alarm_chn_out_name"
#define QVDB_KIND_DISARMING "disarming"
#define QVDB_KIND_ALARM_CHN_IN_EVENT "alarm_chn_in_event"
#define QVDB_ALARMIN_EFFECTIVE_SCHE "alarmin_effective_sche"
#define QVDB_ALARMIN_AUDIBLE_SCHE "alarmin_audible_sche"
#define QVDB_ALARMIN_EMAIL_SCHE "alarmin_email_sche"
#define QVDB_ALARMIN_PTZ_SCHE "alarmin_ptz_sche"
#define QVDB_ALARM_IN_SCHE "alarm_in_sche"
#define QVDB_ALARM_OUT_SCHE "alarm_out_effective_sche"
#define QVDB_ALARM_CHNIN_EFFECTIVE_SCHE "alarm_chnIn%d_effective_sche"
#define QVDB_ALARM_CHNIN_AUDIBLE_SCHE "alarm_chnIn%d_audible_sche"
#define QVDB_ALARM_CHNIN_MAIL_SCHE "alarm_chnIn%d_mail_sche"
#define QVDB_ALARM_CHNIN_PTZ_SCHE "alarm_chnIn%d_ptz_sche"
#define QVDB_ALARM_CHNOUT_EFFECTIVE_SCHE "alarm_chnOut%d_effective_sche"

// Recorder inputs 0..15: an input never written reads as zeros with its id.
int read_alarm_in(const char *db, alarm_in_info *row, int id);
int write_alarm_in(const char *db, const alarm_in_info *row);  // under row->id
// Row i is input i; *count = 16.
int read_alarm_ins(const char *db, alarm_in_info rows[QVDB_ALARM_INPUTS], int *count);
// Stores rows[n] for every input n of mask (bits outside 0..n-1 skipped).
int write_alarm_ins(const char *db, const alarm_in_info *rows, int n, uint64_t mask);

int read_alarm_out(const char *db, alarm_out_info *row, int id);
int write_alarm_out(const char *db, const alarm_out_info *row);
int read_alarm_outs(const char *db, alarm_out_info rows[QVDB_ALARM_OUTPUTS], int *count);
int write_alarm_outs(const char *db, const alarm_out_info *rows, int n, uint64_t mask);

int read_disarming(const char *db, disarming_info *d);
int write_disarming(const char *db, const disarming_info *d);

int read_alarm_chnIn_event_name(const char *db, alarm_chn_in_name *row, const alarm_chn_key *key);
int write_alarm_chnIn_event_name(const char *db, const alarm_chn_in_name *row);
// Row n is channel n's name of alarm index alarm_id (n < 64).
int read_alarm_chnIn_event_names(const char *db, alarm_chn_in_name rows[QVDB_ALARM_CHANNELS], int n, int alarm_id);
int read_alarm_chnOut_event_name(const char *db, alarm_chn_out_name *row, const alarm_chn_key *key);
int write_alarm_chnOut_event_name(const char *db, const alarm_chn_out_name *row);
int read_alarm_chnOut_event_names(const char *db, alarm_chn_out_name rows[QVDB_ALARM_CHANNELS], int n, int alarm_id);
// Stores row n (its own alarm index) for every channel n of mask.
int write_alarm_chnOut_event_names(const char *db, const alarm_chn_out_name rows[QVDB_ALARM_CHANNELS], int n,
                                   uint64_t mask);

// Action row of a camera alarm input.
int read_alarm_chnIn_event(const char *db, event_action_info *row, const alarm_chn_key *key);
int write_alarm_chnIn_event(const char *db, const event_action_info *row, const alarm_chn_key *key);
int copy_alarm_chnIn_events(const char *db, const event_action_info *row, int alarm_id, uint64_t mask);

// Schedules. Recorder inputs: the four action schedules and the input schedule; outputs:
// the effective schedule. Copies store s for every input or output of mask.
#define QVDB_ALARM_SCHEDULE_DECL(NAME)                                                                            \
    int read_##NAME(const char *db, week_schedule *out, int id);                                                  \
    int write_##NAME(const char *db, const week_schedule *s, int id);
QVDB_ALARM_SCHEDULE_DECL(alarmin_effective_schedule)
QVDB_ALARM_SCHEDULE_DECL(alarmin_audible_schedule)
QVDB_ALARM_SCHEDULE_DECL(alarmin_email_schedule)
QVDB_ALARM_SCHEDULE_DECL(alarmin_ptz_schedule)
QVDB_ALARM_SCHEDULE_DECL(alarm_in_schedule)
QVDB_ALARM_SCHEDULE_DECL(alarm_out_schedule)
#undef QVDB_ALARM_SCHEDULE_DECL
int copy_alarmin_effective_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_alarmin_audible_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_alarmin_email_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_alarmin_ptz_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_alarm_out_schedules(const char *db, const week_schedule *s, uint64_t mask);

// Camera alarm terminals: schedules under {channel, alarm index}; copies to the same alarm
// index of every channel of mask.
#define QVDB_CHN_SCHEDULE_DECL(NAME)                                                                              \
    int read_##NAME(const char *db, week_schedule *out, const alarm_chn_key *key);                                \
    int write_##NAME(const char *db, const week_schedule *s, const alarm_chn_key *key);
QVDB_CHN_SCHEDULE_DECL(alarm_chnIn_effective_schedule)
QVDB_CHN_SCHEDULE_DECL(alarm_chnIn_audible_schedule)
QVDB_CHN_SCHEDULE_DECL(alarm_chnIn_mail_schedule)
QVDB_CHN_SCHEDULE_DECL(alarm_chnIn_ptz_schedule)
QVDB_CHN_SCHEDULE_DECL(alarm_chnOut_effective_schedule)
#undef QVDB_CHN_SCHEDULE_DECL
int copy_alarm_chnIn_effective_schedules(const char *db, const week_schedule *s, int alarm_id, uint64_t mask);
int copy_alarm_chnIn_audible_schedules(const char *db, const week_schedule *s, int alarm_id, uint64_t mask);
int copy_alarm_chnIn_mail_schedules(const char *db, const week_schedule *s, int alarm_id, uint64_t mask);
int copy_alarm_chnIn_ptz_schedules(const char *db, const week_schedule *s, int alarm_id, uint64_t mask);
int copy_alarm_chnOut_effective_schedules(const char *db, const week_schedule *s, const alarm_chn_key *key,
                                          uint64_t mask);

#pragma once
// Motion detection rows (one per channel 0..63) and the motion source's four schedules.
// Every operation takes the database path first and returns 0 on success, -1 on failure.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_event.h"

#define QVDB_MOTION_CHANNELS 64

struct motion_info {
    int32_t chnid;
    int32_t enable;
    int32_t sensitivity;
    int32_t reserved0;
    uint64_t tri_mask;            // bit n: channel n, rebuilt from triChannels
    int32_t triAlarms;
    char motionTable[368];
    int32_t interval;
    int32_t enableQV;
    char triChannels[65];
    uint8_t reserved1[3];
    int32_t email_enable;
    int32_t email_interval;
    char triChnAlarms[2][65];
    uint8_t reserved2[2];
    int32_t reserved3;            // kept as read
    int32_t ptz_interval;
    int32_t alarmout_interval;
    int32_t white_interval;
    int32_t warning_light_interval;
    int32_t email_pic_enable;
    char tri_channels_pic[65];
    uint8_t reserved4[3];
    int32_t audioId;
    int32_t http_notification_interval;
};
QV_RECORD(motion_info, 712);
QV_OFFSET(motion_info, enable, 4);
QV_OFFSET(motion_info, sensitivity, 8);
QV_OFFSET(motion_info, tri_mask, 16);
QV_OFFSET(motion_info, triAlarms, 24);
QV_OFFSET(motion_info, motionTable, 28);
QV_OFFSET(motion_info, interval, 396);
QV_OFFSET(motion_info, enableQV, 400);
QV_OFFSET(motion_info, triChannels, 404);
QV_OFFSET(motion_info, email_enable, 472);
QV_OFFSET(motion_info, email_interval, 476);
QV_OFFSET(motion_info, triChnAlarms, 480);
QV_OFFSET(motion_info, reserved3, 612);
QV_OFFSET(motion_info, ptz_interval, 616);
QV_OFFSET(motion_info, alarmout_interval, 620);
QV_OFFSET(motion_info, white_interval, 624);
QV_OFFSET(motion_info, warning_light_interval, 628);
QV_OFFSET(motion_info, email_pic_enable, 632);
QV_OFFSET(motion_info, tri_channels_pic, 636);
QV_OFFSET(motion_info, audioId, 704);
QV_OFFSET(motion_info, http_notification_interval, 708);
static_assert(offsetof(motion_info, triChnAlarms[1]) == 545, "second alarm-output text");

// A channel never written reads as zeros with its chnid.
int read_motion(const char *db, motion_info *row, int chn);
// Row i of rows (room for 64) is channel i; *count = 64.
int read_motions(const char *db, motion_info rows[QVDB_MOTION_CHANNELS], int *count);
// Stored under row->chnid.
int write_motion(const char *db, const motion_info *row);
// Stores row for every channel of mask, chnid set to each.
int copy_motions(const char *db, const motion_info *row, uint64_t mask);

int read_motion_effective_schedule(const char *db, week_schedule *out, int chn);
int read_motion_audible_schedule(const char *db, week_schedule *out, int chn);
int read_motion_email_schedule(const char *db, week_schedule *out, int chn);
int read_motion_ptz_schedule(const char *db, week_schedule *out, int chn);
int write_motion_effective_schedule(const char *db, const week_schedule *s, int chn);
int write_motion_audible_schedule(const char *db, const week_schedule *s, int chn);
int write_motion_email_schedule(const char *db, const week_schedule *s, int chn);
int write_motion_ptz_schedule(const char *db, const week_schedule *s, int chn);
int copy_motion_effective_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_motion_audible_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_motion_email_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_motion_ptz_schedules(const char *db, const week_schedule *s, uint64_t mask);
// The schedule of the older schedule pages: the audible one, which they read back.
int write_motion_schedule(const char *db, const week_schedule *s, int chn);

// Table names of the motion schedules (entries of the table whitelist).
#define QVDB_MOTION_EFFECTIVE_SCHE "motion_effective_sche"
#define QVDB_MOTION_AUDIBLE_SCHE "motion_audible_sche"
#define QVDB_MOTION_EMAIL_SCHE "motion_email_sche"
#define QVDB_MOTION_PTZ_SCHE "motion_ptz_sche"

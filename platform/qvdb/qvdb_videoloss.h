#pragma once
// Video-loss rows (one per channel 0..63) and the video-loss source's three action
// schedules. Every operation takes the database path first and returns 0 on success, -1 on
// failure (a channel out of range included).

#include <cstddef>
#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_event.h"

#define QVDB_VIDEO_LOSS_CHANNELS 64

// One channel's video-loss event. The word at 156 belongs to the core service and survives
// every read-modify-write.
struct video_lost_info {
    int32_t id;
    int32_t enable;
    int32_t tri_alarms;
    int32_t interval;
    int32_t email_enable;
    int32_t email_interval;
    char tri_chn_alarms[2][65];
    uint8_t reserved0[2];
    int32_t reserved1;
    int32_t ptz_interval;
    int32_t alarmout_interval;
    int32_t white_interval;
    int32_t warning_light_interval;
    int32_t audio_id;
    int32_t http_notification_interval;
};
QV_RECORD(video_lost_info, 184);
QV_OFFSET(video_lost_info, enable, 4);
QV_OFFSET(video_lost_info, tri_alarms, 8);
QV_OFFSET(video_lost_info, interval, 12);
QV_OFFSET(video_lost_info, email_enable, 16);
QV_OFFSET(video_lost_info, email_interval, 20);
QV_OFFSET(video_lost_info, tri_chn_alarms, 24);
QV_OFFSET(video_lost_info, reserved0, 154);
QV_OFFSET(video_lost_info, reserved1, 156);
QV_OFFSET(video_lost_info, ptz_interval, 160);
QV_OFFSET(video_lost_info, alarmout_interval, 164);
QV_OFFSET(video_lost_info, white_interval, 168);
QV_OFFSET(video_lost_info, warning_light_interval, 172);
QV_OFFSET(video_lost_info, audio_id, 176);
QV_OFFSET(video_lost_info, http_notification_interval, 180);
static_assert(offsetof(video_lost_info, tri_chn_alarms[1]) == 89, "second alarm-output text");

// A channel never written reads as zeros with its id.
int read_video_lost(const char *db, video_lost_info *row, int chn);
// Stored under row->id.
int write_video_lost(const char *db, const video_lost_info *row);
// Row i of rows (room for 64) is channel i; *count = 64.
int read_video_losts(const char *db, video_lost_info rows[QVDB_VIDEO_LOSS_CHANNELS], int *count);
// Stores rows[n] for every bit n of mask (n < n_rows), in one transaction.
int write_video_losts(const char *db, const video_lost_info *rows, int n_rows, uint64_t mask);

int read_videoloss_audible_schedule(const char *db, week_schedule *out, int chn);
int read_videoloss_email_schedule(const char *db, week_schedule *out, int chn);
int read_videoloss_ptz_schedule(const char *db, week_schedule *out, int chn);
int copy_videoloss_audible_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_videoloss_email_schedules(const char *db, const week_schedule *s, uint64_t mask);
int copy_videoloss_ptz_schedules(const char *db, const week_schedule *s, uint64_t mask);
// The schedule of the single-channel page: the audible one, which that page reads back.
int write_video_loss_schedule(const char *db, const week_schedule *s, int chn);
int write_videoloss_audible_schedule(const char *db, const week_schedule *s, int chn);

// Table names of the video-loss schedules (entries of the table whitelist).
#define QVDB_VIDEOLOSS_AUDIBLE_SCHE "videoloss_audible_sche"
#define QVDB_VIDEOLOSS_EMAIL_SCHE "videoloss_email_sche"
#define QVDB_VIDEOLOSS_PTZ_SCHE "videoloss_ptz_sche"

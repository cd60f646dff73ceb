#pragma once
// The video module's event pages: exception settings, video loss, single PTZ action rows,
// alarm-input copy pages and snapshots. Their request codes, records and shared helpers.

#include <json-c/json.h>

#include <cstdint>

#include "common/record.h"
#include "webcgi/frontend/schedule.h"

#define REQ_SNAPSHOT_PARAM_CHANGED 1311
#define REQ_SNAPSHOT_SCHEDULE_CHANGED 1312
#define REQ_SNAPSHOT_BATCH_CTRL 1313
#define REQ_VIDEO_LOSS_CHANGED 1402
#define REQ_VIDEO_LOSS_MASK_CHANGED 1414
#define REQ_EXCEPTION_CHANGED 2104
#define REQ_EXCEPTION_HTTP_CHANGED 3394

#define OP_LOG_SUB_SETTINGS_VIDEO 204
#define OP_LOG_PARAM_VIDEO_LOSS 908
#define OP_LOG_PARAM_BATCH 909

// Starts (start 1) or stops (start 0) snapshots on the channels n whose chn[n] is 1.
struct snapshot_batch_ctrl {
    int32_t start;
    int32_t chn[64];
};
QV_RECORD(snapshot_batch_ctrl, 260);
QV_OFFSET(snapshot_batch_ctrl, chn, 4);

// Clears s and fills periods 0..11 of days 0..7 from obj[key] (texts cut to 31 characters;
// missing days, periods or elements read as empty). Nothing when an argument is null.
void fill_schedule_by_json(json_object *obj, const char *key, week_schedule *s);

// The numbers a page lists: the first min(count, length) entries of an array, entries that
// are not integers in 0..max skipped; ids keeps them in order (at most 64), mask as a set.
struct event_list {
    int32_t ids[64];
    int32_t count;
    uint64_t mask;
};
// -1 when the count key is present but not an integer; otherwise 0 and *out filled.
int read_event_list(json_object *req, const char *array_key, const char *count_key, int max, event_list *out);


// A bare decimal number as a reader page's text: 0 and *n set, else -1.
int event_page_number(const char *data, int32_t *n);

// Which numbers a schedule reader page answers: any (a number the store does not hold
// answers the empty schedule) or channels 0..63 only (others get no answer).
enum class schedule_numbers { any, channels };

// A reader page: the schedule that read gives for the number in data, in the pages' form.
// A text that is not a decimal number gets no answer.
void get_event_schedule(const char *data, int (*read)(const char *, week_schedule *, int), schedule_numbers numbers);

// The PTZ rows of source cam (of type) given to every other source of listed, with the
// schedule copied by copy_sched to all of listed: one transaction.
int copy_event_ptz_setup(int type, int cam, uint64_t listed, const week_schedule *s,
                         int (*copy_sched)(const char *, const week_schedule *, uint64_t));

// Exceptions.
void on_get_exception(char *data);
void on_set_exception(char *data);
// Name of exception kind 0..13 into out (size bytes); "" for a kind without one.
void get_exception_name(int kind, char *out, int size);

// Video loss.
void on_get_videolost_info(char *data);
void on_get_videolost_schedule(char *data);
void on_set_videolost_info(char *data);
void on_set_videolost_schedule(char *data);
void on_set_videolost_audible_sche(char *data);
void on_set_videolost_email_sche(char *data);
void on_set_videolost_others(char *data);
void on_get_videolost_email_sche(char *data);
void on_set_videoloss_ptz_sche(char *data);
void on_get_videoloss_ptz_sche(char *data);
int check_videolost_info(json_object *obj);
int check_videolost_schedule(json_object *obj);

// Single PTZ action rows.
void on_set_ptz_params(char *data);
void on_get_ptz_params(char *data);
void on_delete_ptz_params(char *data);
void on_update_ptz_params(char *data);
void on_delete_ptz_params_batch(char *data);

// Alarm-input copy pages.
void on_set_alarmin_audible_sche(char *data);
void on_set_alarmin_email_sche(char *data);
void on_set_alarm_others(char *data);
void on_get_alarmin_email_sche(char *data);
void on_get_alarmin_audible_sche(char *data);
void on_set_alarmin_ptz_sche(char *data);
void on_get_alarmin_ptz_sche(char *data);
void on_set_alarmin_effective_sche(char *data);
void on_get_alarmin_effective_sche(char *data);

// Snapshots.
void on_get_snapshot_schedule(char *data);
void on_set_snapshot_schedule(char *data);
void on_get_snapshot_setting_params(char *data);
void on_set_snapshot_setting_params(char *data);
void on_set_snapshot_batch_setting(char *data);

#pragma once
// Week schedules: the database's fixed record and its two JSON forms. The recorder-side
// form carries an action type per period; the camera-side form (relayed to cameras) does
// not. These converters touch no database; callers read and write the record.

#include <json-c/json.h>

#include <cstdint>

#include "common/record.h"

#define MAX_PLAN_NUM_PER_DAY 48
#define MAX_DAY_NUM_IN_WEEK 8
// Periods per day exchanged with the pages.
#define SCHEDULE_JSON_PLANS 12
// Days and periods the camera-side input reads.
#define SCHEDULE_IPC_DAYS 7
#define SCHEDULE_IPC_PLANS 10

// One period of a day.
struct schedule_plan {
    char start_time[32];
    char end_time[32];
    int32_t action_type;
    int32_t reserved;
};
QV_RECORD(schedule_plan, 72);
QV_OFFSET(schedule_plan, start_time, 0);
QV_OFFSET(schedule_plan, end_time, 32);
QV_OFFSET(schedule_plan, action_type, 64);
QV_OFFSET(schedule_plan, reserved, 68);

struct day_schedule {
    schedule_plan schedule_item[MAX_PLAN_NUM_PER_DAY];
    // Recorder-side record schedules: whole-day enable. Camera-side form: 1 when the day
    // carries periods.
    int32_t wholeday_enable;
    int32_t wholeday_action_type;
};
QV_RECORD(day_schedule, 3464);
QV_OFFSET(day_schedule, schedule_item, 0);
QV_OFFSET(day_schedule, wholeday_enable, 3456);
QV_OFFSET(day_schedule, wholeday_action_type, 3460);

struct week_schedule {
    day_schedule schedule_day[MAX_DAY_NUM_IN_WEEK];
};
QV_RECORD(week_schedule, 27712);
static_assert(alignof(week_schedule) == 4, "week_schedule alignment");

// Recorder side: a new array of 8 day arrays of 12 {"startTime", "endTime", "actionType"}
// (periods 0..11, empty ones included). Null for a null record.
json_object *get_schedule_json_object(const week_schedule *s);

// Recorder side: obj[key] = 8 day arrays of 12 [start, end, action type]. -1 and out
// untouched when an argument is null, key is absent or its value is not an array (so the
// caller skips its write and the stored schedule survives). Otherwise clears out, fills
// periods 0..11 of days 0..7 (texts cut to 31 characters; missing days, periods or
// elements read as empty) and returns 0.
int get_schedule_by_json(json_object *obj, const char *key, week_schedule *out);

// Camera side: a new array of 8 day arrays of 12 {"startTime", "endTime"}; a day whose
// filled flag is 0 gives empty texts.
json_object *get_schedule_json_object_ipc(const week_schedule *s);

// Camera side: obj[key] = at least 7 day arrays of at least 10 [start, end]. -1 and out
// untouched as get_schedule_by_json. Otherwise clears out, fills periods 0..9 of days
// 0..6, marks days 0..6 filled (day 7 stays empty) and returns 0.
int get_schedule_by_json_ipc(json_object *obj, const char *key, week_schedule *out);

// The names the alarm-input, motion and video-loss handlers call; same behaviour.
json_object *get_schedule_json_object_ex(const week_schedule *s);
int get_schedule_by_json_ex(json_object *obj, const char *key, week_schedule *out);

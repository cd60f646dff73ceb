#pragma once
// Week schedules: the two JSON forms of the database's fixed record (common/week_schedule.h).
// The recorder-side form carries an action type per period; the camera-side form (relayed
// to cameras) does not. These converters touch no database; callers read and write the
// record.

#include <json-c/json.h>

#include <cstdint>

#include "common/week_schedule.h"

// Periods per day exchanged with the pages.
#define SCHEDULE_JSON_PLANS 12
// Days and periods the camera-side input reads.
#define SCHEDULE_IPC_DAYS 7
#define SCHEDULE_IPC_PLANS 10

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

#pragma once
// The week schedule as the database stores it: 8 days of 48 periods. A stored record:
// names and layout are fixed.

#include <cstdint>

#include "common/record.h"

#define MAX_PLAN_NUM_PER_DAY 48
#define MAX_DAY_NUM_IN_WEEK 8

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

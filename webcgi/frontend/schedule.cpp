#include "webcgi/frontend/schedule.h"

#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/json.h"

namespace {

// Text of element i of arr as json-c gives it (a number reads as its digits); "" when
// there is no such element or it holds a NUL.
const char *element_text(json_object *arr, size_t i) { return qv_json_text(qv_json_array_get(arr, i)); }

int element_int(json_object *arr, size_t i)
{
    return json_object_get_int(qv_json_array_get(arr, i));
}

// A record field that may lack its NUL (rows come from the database as stored).
json_object *field_string(const char *field, size_t size)
{
    return json_object_new_string_len(field, static_cast<int>(qv_field_len(field, size)));
}

json_object *schedule_to_json(const week_schedule *s, bool action_types, bool only_filled)
{
    if (!s)
        return nullptr;
    json_object *week = json_object_new_array();
    for (int d = 0; d < MAX_DAY_NUM_IN_WEEK; d++) {
        const day_schedule &day = s->schedule_day[d];
        // The camera-side form shows a day only when it was marked as carrying periods.
        bool empty = only_filled && day.wholeday_enable == 0;
        json_object *jday = json_object_new_array();
        for (int i = 0; i < SCHEDULE_JSON_PLANS; i++) {
            const schedule_plan &p = day.schedule_item[i];
            json_object *jp = json_object_new_object();
            if (empty) {
                json_object_object_add(jp, "startTime", json_object_new_string(""));
                json_object_object_add(jp, "endTime", json_object_new_string(""));
            } else {
                json_object_object_add(jp, "startTime", field_string(p.start_time, sizeof p.start_time));
                json_object_object_add(jp, "endTime", field_string(p.end_time, sizeof p.end_time));
            }
            if (action_types)
                json_object_object_add(jp, "actionType", json_object_new_int(p.action_type));
            json_object_array_add(jday, jp);
        }
        json_object_array_add(week, jday);
    }
    return week;
}

// The value under key when it is an array, else null. A value of another type must not
// clear the stored schedule, so the callers refuse it before touching out.
json_object *schedule_array(json_object *obj, const char *key)
{
    if (!obj || !key)
        return nullptr;
    json_object *arr = qv_json_get(obj, key);
    return json_object_is_type(arr, json_type_array) ? arr : nullptr;
}

// Clears out and fills periods 0..plans-1 of days 0..days-1 from obj[key][d][i] = [start,
// end, action type]. Short input leaves the rest empty; elements of the wrong type read as
// empty. The camera-side form has no action types and marks every day it reads as filled.
int schedule_from_json(json_object *obj, const char *key, week_schedule *out, int days, int plans,
                       bool action_types)
{
    json_object *week = schedule_array(obj, key);
    if (!week || !out)
        return -1;
    std::memset(out, 0, sizeof *out);
    for (int d = 0; d < days; d++) {
        json_object *jday = qv_json_array_get(week, static_cast<size_t>(d));
        day_schedule &day = out->schedule_day[d];
        for (int i = 0; i < plans; i++) {
            json_object *jp = qv_json_array_get(jday, static_cast<size_t>(i));
            schedule_plan &p = day.schedule_item[i];
            qv_copy_text(p.start_time, element_text(jp, 0));
            qv_copy_text(p.end_time, element_text(jp, 1));
            if (action_types)
                p.action_type = element_int(jp, 2);
        }
        if (!action_types)
            day.wholeday_enable = 1;
    }
    return 0;
}

} // namespace

json_object *get_schedule_json_object(const week_schedule *s)
{
    return schedule_to_json(s, true, false);
}

int get_schedule_by_json(json_object *obj, const char *key, week_schedule *out)
{
    return schedule_from_json(obj, key, out, MAX_DAY_NUM_IN_WEEK, SCHEDULE_JSON_PLANS, true);
}

json_object *get_schedule_json_object_ipc(const week_schedule *s)
{
    return schedule_to_json(s, false, true);
}

int get_schedule_by_json_ipc(json_object *obj, const char *key, week_schedule *out)
{
    return schedule_from_json(obj, key, out, SCHEDULE_IPC_DAYS, SCHEDULE_IPC_PLANS, false);
}

json_object *get_schedule_json_object_ex(const week_schedule *s)
{
    return get_schedule_json_object(s);
}

int get_schedule_by_json_ex(json_object *obj, const char *key, week_schedule *out)
{
    return get_schedule_by_json(obj, key, out);
}

// The nine effective schedules of a channel's camera events: when an event of each kind
// counts at all. Stored in the configuration database only; the core service is not told.

#include <cstring>
#include <memory>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_event.h"
#include "platform/qvdb/qvdb_motion.h"
#include "webcgi/camera/events/camera_events.h"
#include "webcgi/frontend/handler.h"

namespace {

constexpr int kKinds = 9;

// Kind 0 is motion; kinds 1..8 are the analytics kinds 0..7.
const char *const kKindKeys[kKinds] = {
    "schedule_motion",          "schedule_region_entrance", "schedule_region_exit",
    "schedule_advanced_motion", "schedule_tamper_detection", "schedule_line_crossing",
    "schedule_loitering",       "schedule_human_detection", "schedule_people_counting",
};

int read_kind(week_schedule *s, int chn, int kind)
{
    return kind == 0 ? read_motion_effective_schedule(qvpath::kDatabase, s, chn)
                     : read_smart_event_effective_schedule(qvpath::kDatabase, s, chn, kind - 1);
}

int write_kind(const week_schedule *s, int chn, int kind)
{
    return kind == 0 ? write_motion_effective_schedule(qvpath::kDatabase, s, chn)
                     : write_smart_event_effective_schedule(qvpath::kDatabase, s, chn, kind - 1);
}

struct store_job {
    json_object *req;
    int chn;
    int first;
    int last;
};

// Kinds whose key is absent keep their stored schedule; the plans beyond the twelve the
// pages show are cleared with the rest.
int store_kinds(void *ctx)
{
    const store_job &j = *static_cast<const store_job *>(ctx);
    auto s = std::make_unique<week_schedule>();
    for (int kind = j.first; kind <= j.last; kind++)
        if (get_schedule_by_json(j.req, kKindKeys[kind], s.get()) == 0 && write_kind(s.get(), j.chn, kind) != 0)
            return -1;
    return 0;
}

// The pages show a plan that was never set as "00:00" to "00:00".
json_object *effective_json(const week_schedule &s)
{
    json_object *days = json_object_new_array();
    for (int d = 0; days && d < MAX_DAY_NUM_IN_WEEK; d++) {
        json_object *plans = json_object_new_array();
        for (int p = 0; plans && p < SCHEDULE_JSON_PLANS; p++) {
            const schedule_plan &plan = s.schedule_day[d].schedule_item[p];
            bool empty = plan.start_time[0] == '\0';
            json_object *o = json_object_new_object();
            if (empty) {
                cgi_put_str(o, "startTime", "00:00");
                cgi_put_str(o, "endTime", "00:00");
            } else {
                cgi_put_text(o, "startTime", plan.start_time);
                cgi_put_text(o, "endTime", plan.end_time);
            }
            cgi_put_int(o, "actionType", empty ? 0 : plan.action_type);
            json_object_array_add(plans, o);
        }
        json_object_array_add(days, plans);
    }
    return days;
}

} // namespace

void on_get_event_effective_schedules(char *data)
{
    int chn = -1;
    {
        JsonPtr req = cgi_web_json(data);
        if (!req)
            return;
        chn = cgi_web_channel(req.get(), "channel");
    }
    if (chn < 0)
        return;
    JsonPtr obj(json_object_new_object());
    auto s = std::make_unique<week_schedule>();
    for (int kind = 0; obj && kind < kKinds; kind++) {
        std::memset(s.get(), 0, sizeof *s);
        read_kind(s.get(), chn, kind);
        json_object_object_add(obj.get(), kKindKeys[kind], effective_json(*s));
    }
    cgi_answer_json(obj.get());
}

void on_set_event_effective_schedules(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    int chn = cgi_web_channel(req.get(), "channel");
    if (chn < 0)
        return;
    // Bounded before the loop: only kinds 0..8 exist, and a huge range must not spin.
    int32_t start = 0, end = 0;
    if (cgi_json_int_in(qv_json_get(req.get(), "start"), INT32_MIN, INT32_MAX, &start) != 0)
        start = 0;
    if (cgi_json_int_in(qv_json_get(req.get(), "end"), INT32_MIN, INT32_MAX, &end) != 0)
        end = 0;
    start = start < 0 ? 0 : (start > kKinds - 1 ? kKinds : start);
    end = end > kKinds - 1 ? kKinds - 1 : end;
    int rc = 0;
    if (start <= end) {
        store_job job{req.get(), chn, start, end};
        rc = qvdb_transaction(qvpath::kDatabase, store_kinds, &job);
    }
    if (rc != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    else
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

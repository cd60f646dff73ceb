// Arbitrary JSON text into every JSON-to-row converter. Beyond not crashing, checks that a
// refused input leaves the rows untouched, that stored texts end inside their fields and
// that a recorder-side schedule survives record -> JSON -> record unchanged.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/qvdb/qvdb.h"

#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/schedule.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

template <size_t N>
void check_text(const char (&field)[N])
{
    check(std::memchr(field, '\0', N) != nullptr);
}

// The page's reply form of an answered schedule: objects back to [start, end, action].
json_object *as_input(json_object *week)
{
    json_object *in = json_object_new_array();
    for (size_t d = 0; d < json_object_array_length(week); d++) {
        json_object *day = json_object_array_get_idx(week, d), *jday = json_object_new_array();
        for (size_t i = 0; i < json_object_array_length(day); i++) {
            json_object *p = json_object_array_get_idx(day, i), *a = json_object_new_array();
            for (const char *k : {"startTime", "endTime", "actionType"})
                json_object_array_add(a, json_object_get(json_object_object_get(p, k)));
            json_object_array_add(jday, a);
        }
        json_object_array_add(in, jday);
    }
    return in;
}

struct Rows {
    week_schedule sched, sched2;
    tri_chn_alarm_item tri[2];
    white_led_param white[MAX_EVENT_SOURCES][MAX_EVENT_ROWS];
    white_led_param group_white[MAX_EVENT_ROWS];
    warning_light_param warning[MAX_EVENT_SOURCES][MAX_EVENT_ROWS];
    http_notification_param http;
    event_ptz_param ptz[MAX_EVENT_ROWS];
};

void schedules(json_object *obj, Rows *r)
{
    std::memset(&r->sched, 0xA5, sizeof r->sched);
    if (get_schedule_by_json(obj, "schedule", &r->sched) == 0) {
        for (const auto &day : r->sched.schedule_day)
            for (const auto &p : day.schedule_item) {
                check_text(p.start_time);
                check_text(p.end_time);
            }
        JsonPtr out(get_schedule_json_object(&r->sched));
        JsonPtr again(json_object_new_object());
        json_object_object_add(again.get(), "schedule", as_input(out.get()));
        check(get_schedule_by_json(again.get(), "schedule", &r->sched2) == 0);
        check(std::memcmp(&r->sched, &r->sched2, sizeof r->sched) == 0);
    } else {
        unsigned char pattern[sizeof r->sched];
        std::memset(pattern, 0xA5, sizeof pattern);
        check(std::memcmp(&r->sched, pattern, sizeof pattern) == 0);
    }
    // The copy pages' reader: whatever the input, a cleared record with periods 0..11 only.
    std::memset(&r->sched, 0xA5, sizeof r->sched);
    fill_schedule_by_json(obj, "schedule", &r->sched);
    for (const auto &day : r->sched.schedule_day) {
        check(day.wholeday_enable == 0 && day.wholeday_action_type == 0);
        for (int i = 0; i < MAX_PLAN_NUM_PER_DAY; i++) {
            const schedule_plan &p = day.schedule_item[i];
            check_text(p.start_time);
            check_text(p.end_time);
            check(p.reserved == 0);
            check(i < SCHEDULE_JSON_PLANS || (p.start_time[0] == '\0' && p.end_time[0] == '\0' && p.action_type == 0));
        }
    }
    if (get_schedule_by_json_ipc(obj, "effective", &r->sched) == 0) {
        JsonPtr out(get_schedule_json_object_ipc(&r->sched));
        check(json_object_array_length(out.get()) == MAX_DAY_NUM_IN_WEEK);
    }
}

// set_ptz_params_by_json stores into the device's database: give the process a root of
// its own first (removed at exit).
void use_temporary_root()
{
    static std::string root;
    if (!root.empty() || std::getenv("QV_SIM_ROOT"))
        return;
    char tmpl[] = "/tmp/qv.XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    root = tmpl;
    setenv("QV_SIM_ROOT", tmpl, 1);
    std::atexit([] {
        qvdb_close_all();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
}

void actions(json_object *obj, int id, Rows *r, bool store)
{
    chn_mask mask = get_copy_flag_by_json(obj, "copyChn", "copyCnt");
    (void)mask;
    if (get_event_chn_alarmout_by_object(id, obj, "triChnAlarms", r->tri) == 0)
        for (const auto &t : r->tri)
            check_text(t.text);
    if (get_white_params_by_json(id, r->white, obj, "whiteInfo") == 0)
        check(id >= 0 && id < MAX_EVENT_SOURCES && r->white[id][0].id == id);
    get_pcnt_white_params_by_json(id, r->group_white, obj, "whiteInfo");
    get_warning_light_params_by_json(id, r->warning, obj, "warningLightInfo");
    if (get_http_params_by_json(id, &r->http, obj, "httpParams") == 0) {
        check_text(r->http.url);
        check_text(r->http.username);
        check_text(r->http.password);
    }
    get_ptz_params_by_json(id, EVENT_PTZ_MOTION, qv_json_get(obj, "ptzParams"), r->ptz);
    // Callers also hand over whatever value they took from the request.
    get_ptz_params_by_json(id, EVENT_PTZ_MOTION, obj, r->ptz);
    // Each store is a synced transaction: only a share of the inputs reach the database.
    if (store) {
        int rc = set_ptz_params_by_json(id, id & 1 ? EVENT_PTZ_PEOPLECNT : EVENT_PTZ_MOTION,
                                        qv_json_get(obj, "ptzParams"));
        check(rc == 0 || (id >= 0 && id < MAX_EVENT_SOURCES));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the source id, out-of-range ones included.
    int id = static_cast<int8_t>(data[0]);
    JsonPtr obj;
    json_tokener *tok = json_tokener_new();
    obj.reset(json_tokener_parse_ex(tok, reinterpret_cast<const char *>(data + 1),
                                    static_cast<int>(size - 1)));
    json_tokener_free(tok);
    if (!obj)
        return 0;
    use_temporary_root();
    static Rows *rows = new Rows();
    schedules(obj.get(), rows);
    actions(obj.get(), id, rows, (data[0] & 0x70) == 0);
    return 0;
}

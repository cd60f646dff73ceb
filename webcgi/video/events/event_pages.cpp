// Helpers the event pages share: the schedule reader of the copy pages, the lists of
// channels or inputs they apply to, and the copy of a source's PTZ setup.

#include "webcgi/video/events/event_pages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "webcgi/frontend/action_rows_db.h"
#include "webcgi/frontend/handler.h"

// The value is read as an array of days, each an array of periods, each a [start, end, type]
// triple: [[["08:00","18:00",1]]] fills only period 0 of day 0.
void fill_schedule_by_json(json_object *obj, const char *key, week_schedule *s)
{
    if (!obj || !key || !s)
        return;
    std::memset(s, 0, sizeof *s);
    json_object *days = qv_json_get(obj, key);
    for (size_t d = 0; d < MAX_DAY_NUM_IN_WEEK; d++) {
        json_object *day = qv_json_array_get(days, d);
        for (size_t i = 0; i < SCHEDULE_JSON_PLANS; i++) {
            json_object *plan = qv_json_array_get(day, i);
            schedule_plan &p = s->schedule_day[d].schedule_item[i];
            json_object *start = qv_json_array_get(plan, 0);
            json_object *end = qv_json_array_get(plan, 1);
            if (qv_json_is_text(start))
                qv_copy_text(p.start_time, qv_json_text(start));
            if (qv_json_is_text(end))
                qv_copy_text(p.end_time, qv_json_text(end));
            int32_t type = 0;
            if (cgi_json_int_in(qv_json_array_get(plan, 2), INT32_MIN, INT32_MAX, &type) == 0)
                p.action_type = type;
        }
    }
}

// cnt limits the array positions looked at, not the numbers accepted: with max 15, cnt 3 and [2,
// 99, 2, 5], the 99 is skipped and 5 is never reached. ids becomes 2, 2 while mask is 0x4, so a
// duplicate stays in ids but counts once in mask.
int read_event_list(json_object *req, const char *array_key, const char *count_key, int max, event_list *out)
{
    std::memset(out, 0, sizeof *out);
    int32_t cnt = 0;
    if (cgi_json_opt_int(req, count_key, &cnt) != 0)
        return -1;
    json_object *arr = qv_json_get(req, array_key);
    size_t len = qv_json_array_len(arr);
    // cnt > 0 has to be tested before the cast, which would turn a negative count into a huge one.
    for (size_t i = 0; cnt > 0 && i < len && i < static_cast<size_t>(cnt); i++) {
        int32_t n = 0;
        if (cgi_json_int_in(qv_json_array_get(arr, i), 0, max, &n) != 0)
            continue;
        // The shift is defined only for n up to 63, so callers must not pass a larger max.
        out->mask |= 1ULL << n;
        if (out->count < 64)
            out->ids[out->count++] = n;
    }
    return 0;
}

int event_page_number(const char *data, int32_t *n)
{
    if (!data || !*data)
        return -1;
    // strtol reports overflow only through errno, so an old value must be cleared first. end ==
    // data catches text without digits, *end catches a tail as in "12a"; a sign or leading blanks
    // still pass.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(data, &end, 10);
    if (errno != 0 || end == data || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return -1;
    *n = static_cast<int32_t>(v);
    return 0;
}

void get_event_schedule(const char *data, int (*read)(const char *, week_schedule *, int), schedule_numbers numbers)
{
    int32_t n = 0;
    if (event_page_number(data, &n) != 0 || (numbers == schedule_numbers::channels && (n < 0 || n > 63)))
        return;
    auto s = std::make_unique<week_schedule>();
    std::memset(s.get(), 0, sizeof *s);
    // The result is not checked: whatever s holds afterwards is answered, which is why it starts
    // out zeroed.
    read(qvpath::kDatabase, s.get(), n);
    JsonPtr out(get_schedule_json_object(s.get()));
    if (cgi_answer_json(out.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
}

namespace {

struct PtzSetup {
    int type;
    int cam;
    uint64_t listed;
    const week_schedule *s;
    int (*copy_sched)(const char *, const week_schedule *, uint64_t);
};

// Transaction body: reads the source's rows once, then reuses that array for each target. Any
// failure returns non-zero, so the schedule is copied only after every row set was written.
int ptz_setup_copy(void *ctx)
{
    const PtzSetup &c = *static_cast<const PtzSetup *>(ctx);
    auto rows = std::make_unique<event_ptz_param[]>(MAX_EVENT_ROWS);
    std::memset(rows.get(), 0, sizeof(event_ptz_param) * MAX_EVENT_ROWS);
    int count = 0;
    if (read_ptz_params(qvpath::kDatabase, rows.get(), c.type, c.cam, &count) != 0)
        return -1;
    for (int n = 0; n < 64; n++) {
        // The source already has these rows, but it still gets the schedule if listed: cam 2 with
        // inputs 1, 2 and 3 listed writes rows to 1 and 3 and the schedule to all three.
        if (!((c.listed >> n) & 1) || n == c.cam)
            continue;
        // Slots in use are relabelled for this target, overwriting the previous target's number;
        // empty slots stay as read.
        for (int i = 0; i < MAX_EVENT_ROWS; i++)
            if (rows[i].acto_ptz_channel > 0)
                rows[i].chn_id = n;
        if (write_ptz_params_all(qvpath::kDatabase, rows.get(), c.type, n) != 0)
            return -1;
    }
    return c.copy_sched(qvpath::kDatabase, c.s, c.listed);
}

} // namespace

int copy_event_ptz_setup(int type, int cam, uint64_t listed, const week_schedule *s,
                         int (*copy_sched)(const char *, const week_schedule *, uint64_t))
{
    PtzSetup c = {type, cam, listed, s, copy_sched};
    return qvdb_transaction(qvpath::kDatabase, ptz_setup_copy, &c);
}

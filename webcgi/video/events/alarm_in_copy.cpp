// Alarm-input copy pages: one piece of an input's actions (audible or e-mail schedule with
// its enable and interval, trigger channels or alarm outputs, PTZ setup) applied to a list
// of inputs, one input's effective schedule, and the readers of an input's schedules. Every
// change is announced with notice 1404 (one input) or 1415 (an input mask).

#include <cstring>
#include <memory>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_alarm.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_handlers.h"
#include "webcgi/alarm/alarm_records.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/handler.h"

namespace {

const char *const kDb = qvpath::kDatabase;
constexpr int kLastInput = QVDB_ALARM_INPUTS - 1;

void answer_ok() { cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"); }

// The values a copy page puts into every listed input's row.
struct alarm_copy {
    int32_t enable;
    int32_t interval;
    int32_t type;         // "/6127": 0 trigger channels, else alarm outputs
    int32_t tri_alarms;
    uint64_t tri_mask;
    char text[65];        // triSnapshot or triChannels
};

struct AlarmCopy {
    alarm_in_info *rows;
    uint64_t write_mask;
    uint64_t listed;
    const week_schedule *s;
    int (*copy_sched)(const char *, const week_schedule *, uint64_t);
};

int alarm_copy_write(void *ctx)
{
    const AlarmCopy &c = *static_cast<const AlarmCopy *>(ctx);
    if (c.write_mask && write_alarm_ins(kDb, c.rows, QVDB_ALARM_INPUTS, c.write_mask) != 0)
        return -1;
    return c.copy_sched(kDb, c.s, c.listed);
}

// Reads every input's row, lets apply change the listed ones (it returns whether the row
// must be written), stores rows and schedule in one transaction and sends notice 1415.
// Returns -1 (and answers the error) when the store refused.
int apply_to_inputs(const event_list &list, const alarm_copy &v, bool (*apply)(alarm_in_info *, const alarm_copy &),
                    const week_schedule *s, int (*copy_sched)(const char *, const week_schedule *, uint64_t))
{
    alarm_in_info rows[QVDB_ALARM_INPUTS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    read_alarm_ins(kDb, rows, &count);
    uint64_t write_mask = 0;
    for (int n = 0; n < QVDB_ALARM_INPUTS; n++)
        if (((list.mask >> n) & 1) && apply(&rows[n], v))
            write_mask |= 1ULL << n;
    AlarmCopy c = {rows, write_mask, list.mask, s, copy_sched};
    if (qvdb_transaction(kDb, alarm_copy_write, &c) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return -1;
    }
    cgi_core_notify_chn_mask(on_video_ipc_callback, REQ_ALARM_IN_MASK_CHANGED, list.mask);
    return 0;
}

bool apply_audible(alarm_in_info *row, const alarm_copy &v)
{
    if (row->enable == v.enable && row->interval == v.interval)
        return false;
    row->enable = v.enable;
    row->interval = v.interval;
    return true;
}

bool apply_email(alarm_in_info *row, const alarm_copy &v)
{
    row->email_enable = v.enable;
    row->email_interval = v.interval;
    std::memcpy(row->triSnapshot, v.text, sizeof row->triSnapshot);
    return true;
}

bool apply_others(alarm_in_info *row, const alarm_copy &v)
{
    if (v.type == 0) {
        row->tri_mask = v.tri_mask;
        std::memcpy(row->triChannels, v.text, sizeof row->triChannels);
    } else {
        row->triAlarms = v.tri_alarms;
    }
    return true;
}

// A text request value: absent gives "", anything but a text is refused.
template <size_t N>
int opt_text(json_object *req, const char *key, char (&out)[N])
{
    json_object *v = qv_json_get(req, key);
    if (v && !qv_json_is_text(v))
        return -1;
    cgi_web_get_text(req, key, out);
    return 0;
}

// "/6125" and "/6126": the schedule with enable, interval and, under text_key, a text.
void set_schedule_copy(char *data, bool (*apply)(alarm_in_info *, const alarm_copy &),
                       int (*copy_sched)(const char *, const week_schedule *, uint64_t), const char *text_key)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    alarm_copy v;
    std::memset(&v, 0, sizeof v);
    event_list list;
    if (cgi_json_opt_int(req.get(), "enable", &v.enable) != 0 || cgi_json_opt_int(req.get(), "interval", &v.interval) != 0 ||
        (text_key && opt_text(req.get(), text_key, v.text) != 0) ||
        read_event_list(req.get(), "chnid", "cnt", kLastInput, &list) != 0)
        return;
    auto ws = std::make_unique<week_schedule>();
    fill_schedule_by_json(req.get(), "schedule", ws.get());
    if (apply_to_inputs(list, v, apply, ws.get(), copy_sched) == 0)
        answer_ok();
}

// "camId" of "/6127", "/6167" and "/6170": an input 0..15, else -1.
int read_input(json_object *req)
{
    int32_t cam = 0;
    if (cgi_json_opt_int(req, "camId", &cam) != 0 || cam < 0 || cam > kLastInput)
        return -1;
    return cam;
}


} // namespace

void on_set_alarmin_audible_sche(char *data)
{
    set_schedule_copy(data, apply_audible, copy_alarmin_audible_schedules, nullptr);
}

void on_set_alarmin_email_sche(char *data) { set_schedule_copy(data, apply_email, copy_alarmin_email_schedules, "triSnapshot"); }

void on_set_alarm_others(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    const int cam = read_input(req.get());
    if (cam < 0) {
        // An unknown input's empty schedule would overwrite every listed input's.
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    alarm_copy v;
    std::memset(&v, 0, sizeof v);
    event_list list;
    if (cgi_json_opt_int(req.get(), "type", &v.type) != 0 || read_event_list(req.get(), "chnid", "cnt", kLastInput, &list) != 0)
        return;
    if (v.type == 0) {
        if (opt_text(req.get(), "triChannels", v.text) != 0)
            return;
        v.tri_mask = video_mask_from_text(v.text, sizeof v.text);
    } else if (cgi_json_opt_int(req.get(), "triAlarms", &v.tri_alarms) != 0) {
        return;
    }
    auto ws = std::make_unique<week_schedule>();
    std::memset(ws.get(), 0, sizeof *ws);
    read_alarmin_effective_schedule(kDb, ws.get(), cam);
    if (apply_to_inputs(list, v, apply_others, ws.get(), copy_alarmin_effective_schedules) != 0)
        return;
    send_batch_log_info(4, OP_LOG_SUB_SETTINGS_VIDEO, OP_LOG_PARAM_BATCH, list.mask);
    answer_ok();
}

void on_set_alarmin_ptz_sche(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    const int cam = read_input(req.get());
    event_list list;
    if (cam < 0 || read_event_list(req.get(), "chnid", "cnt", kLastInput, &list) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    auto ws = std::make_unique<week_schedule>();
    fill_schedule_by_json(req.get(), "schedule", ws.get());
    if (copy_event_ptz_setup(EVENT_PTZ_ALARM_IN, cam, list.mask, ws.get(), copy_alarmin_ptz_schedules) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_notify_chn_mask(on_video_ipc_callback, REQ_ALARM_IN_MASK_CHANGED, list.mask);
    answer_ok();
}

void on_set_alarmin_effective_sche(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    const int32_t cam = read_input(req.get());
    if (cam < 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    auto ws = std::make_unique<week_schedule>();
    fill_schedule_by_json(req.get(), "schedule", ws.get());
    if (write_alarmin_effective_schedule(kDb, ws.get(), cam) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_notify(on_video_ipc_callback, REQ_ALARM_IN_CHANGED, &cam, static_cast<int>(sizeof cam));
    answer_ok();
}

void on_get_alarmin_email_sche(char *data) { get_event_schedule(data, read_alarmin_email_schedule, schedule_numbers::any); }
void on_get_alarmin_audible_sche(char *data) { get_event_schedule(data, read_alarmin_audible_schedule, schedule_numbers::channels); }
void on_get_alarmin_ptz_sche(char *data) { get_event_schedule(data, read_alarmin_ptz_schedule, schedule_numbers::any); }
void on_get_alarmin_effective_sche(char *data) { get_event_schedule(data, read_alarmin_effective_schedule, schedule_numbers::any); }

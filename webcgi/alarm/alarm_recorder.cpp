// The recorder's own alarm terminals without the action object: outputs (list, one, edit
// with copy, manual switch) and inputs (list, one with its input schedule, three editors).
// The editors and the switch are the module's only pages that log.

#include <climits>
#include <cstring>
#include <memory>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvstd/qvstd_mask.h"
#include "webcgi/alarm/alarm.h"
#include "webcgi/alarm/alarm_handlers.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/schedule.h"

using namespace alarm_page;

namespace {

// Reads the recorder's terminal rows into zeroed records and turns them into JSON, or lays a
// request's fields over a stored row and writes it back. Each editor runs its reads and writes as
// one qvdb_transaction, whose callback (edit_output or edit_input) gets the request through a
// context struct. Notices and log records are sent after the transaction has returned 0, so the
// core service hears of stored changes alone. The manual switch writes no row and just passes its
// state on.
const char *const kDb = qvpath::kDatabase;

// The batch record of the output editor: the edited output's channel field and the mask
// of every output it changed.
struct alarm_batch_log {
    op_log_info log;
    uint64_t chn_mask;
};
// The record is sent as raw bytes, so its layout is fixed: the 8-byte mask at 672 ends exactly at
// 680.
QV_RECORD(alarm_batch_log, 680);
QV_OFFSET(alarm_batch_log, chn_mask, 672);

// Operation-log record of a recorder terminal; number is the input's or output's id as
// the request gave it (stored + 1, wrapping like the 32-bit field it lands in).
void log_terminal(int param_type, int32_t number)
{
    op_log_info rec;
    std::memset(&rec, 0, sizeof rec);
    cgi_op_log_prepare(&rec, OP_LOG_SUB_SETTINGS, param_type, -1);
    // Input 0 is logged as 1. The sum is unsigned because a signed INT32_MAX + 1 would be
    // undefined. It comes after the prepare call, which was given -1 as channel.
    rec.chnid = static_cast<int32_t>(static_cast<uint32_t>(number) + 1u);
    cgi_op_log_send(on_alarm_ipc_callback, &rec);
}

void notify_id(int code, int32_t id) { cgi_core_notify(on_alarm_ipc_callback, code, &id, static_cast<int>(sizeof id)); }

void put_output(json_object *o, const alarm_out_info &row)
{
    cgi_put_int(o, "id", row.id);
    cgi_put_text(o, "name", row.name);
    cgi_put_int(o, "type", row.type);
    cgi_put_int(o, "enable", row.enable);
    cgi_put_int(o, "durationTime", row.durationTime);
}

// Holds the keys that the list and the single page share. "interval" and "triSnapshot" are added
// by the single page itself.
void put_input(json_object *o, const alarm_in_info &row)
{
    cgi_put_int(o, "id", row.id);
    cgi_put_int(o, "enable", row.enable);
    cgi_put_text(o, "name", row.name);
    cgi_put_int(o, "type", row.type);
    cgi_put_text(o, "triChannels", row.triChannels);
    cgi_put_int(o, "triAlarms", row.triAlarms);
}

// The trigger-channel text was replaced: the mask follows it.
void set_tri_channels(alarm_in_info *row, const char *text)
{
    qv_copy_text(row->triChannels, text);
    // Computed from the stored field and not from the argument, so mask and text agree whatever
    // the copy kept.
    row->tri_mask = get_channel_mask(row->triChannels);
}

// A text key present as a text replaces its field; an absent one keeps the stored value.
template <size_t N>
bool take_text(json_object *obj, const char *key, char (&field)[N])
{
    // The array reference carries the field's size N to the copy, which a plain char pointer would
    // lose. The result tells edit_output whether the row needs writing.
    json_object *v = qv_json_get(obj, key);
    if (!qv_json_is_text(v))
        return false;
    qv_copy_text(field, qv_json_text(v));
    return true;
}

// ---- Output editor ----

struct output_edit {
    // Borrowed: the page's JsonPtr owns the request and outlives the transaction.
    json_object *req;
    int32_t id;
    uint64_t mask;  // outputs the copy changed
};

// Runs inside the transaction: the output's schedule first, then its row, then the copies, which
// take over what the first two steps left stored. Every failed read or write returns -1.
int edit_output(void *ctx)
{
    output_edit &e = *static_cast<output_edit *>(ctx);
    auto ws = std::make_unique<week_schedule>();
    // When no schedule can be taken from "dialog", the stored one stays and the edit goes on. Only
    // a failed write ends it.
    if (get_schedule_by_json_ex(qv_json_get(e.req, "dialog"), "effective", ws.get()) == 0 &&
        write_alarm_out_schedule(kDb, ws.get(), e.id) != 0)
        return -1;

    alarm_out_info row;
    std::memset(&row, 0, sizeof row);
    if (read_alarm_out(kDb, &row, e.id) != 0)
        return -1;
    // write_alarm_out gets no separate id, so the row has to carry it.
    row.id = e.id;
    bool changed = take_text(e.req, "name", row.name);
    // The |= evaluates its right side every time. With || the fields after the first one found
    // would not be read.
    changed |= get_int(e.req, "enable", INT32_MIN, INT32_MAX, &row.enable) == 0;
    changed |= get_int(e.req, "type", INT32_MIN, INT32_MAX, &row.type) == 0;
    changed |= get_int(e.req, "durationTime", INT32_MIN, INT32_MAX, &row.durationTime) == 0;
    // A request without any of the four fields skips this write but can still copy the stored
    // settings to other outputs.
    if (changed && write_alarm_out(kDb, &row) != 0)
        return -1;

    e.mask = copy_targets(e.req, "copyChn", "copyCnt", QVDB_ALARM_OUTPUTS - 1, e.id);
    if (!e.mask)
        return 0;
    alarm_out_info rows[QVDB_ALARM_OUTPUTS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    if (read_alarm_outs(kDb, rows, &count) != 0)
        return -1;
    for (int n = 0; n < QVDB_ALARM_OUTPUTS; n++)
        if (e.mask & (1ULL << n)) {
            // The name is left out, so each target keeps its own.
            rows[n].enable = row.enable;
            rows[n].type = row.type;
            rows[n].durationTime = row.durationTime;
        }
    // The request may have brought no schedule, so the buffer is cleared and the edited output's
    // stored schedule is read back for the targets.
    std::memset(ws.get(), 0, sizeof *ws);
    if (write_alarm_outs(kDb, rows, QVDB_ALARM_OUTPUTS, e.mask) != 0 ||
        read_alarm_out_schedule(kDb, ws.get(), e.id) != 0 || copy_alarm_out_schedules(kDb, ws.get(), e.mask) != 0)
        return -1;
    return 0;
}

// ---- Input editors ----

// The fields that the whole-input and trigger editors set from a checked "alarm" object.
void take_checked_input(json_object *alarm, alarm_in_info *row)
{
    // Reads the numbers unchecked, so it relies on check_alarm_input_info having passed. "enable"
    // is left to the caller, because the trigger editor must not change it.
    row->id = qv_json_get_int(alarm, "id");
    take_text(alarm, "name", row->name);
    row->type = qv_json_get_int(alarm, "type");
    set_tri_channels(row, qv_json_get_string(alarm, "triChannels"));
    row->triAlarms = qv_json_get_int(alarm, "triAlarms");
    row->interval = qv_json_get_int(alarm, "interval");
}

// The input schedule of the whole-input editor: 8 days of 12 [start, end], every range
// with action type 6 whatever the page sent.
void input_schedule(json_object *days, week_schedule *ws)
{
    // Ranges the page leaves out stay as empty texts from this clearing.
    std::memset(ws, 0, sizeof *ws);
    for (size_t d = 0; d < MAX_DAY_NUM_IN_WEEK; d++) {
        // The loops follow the record's size, not the array's length, so surplus days or ranges
        // are ignored. Position decides the place: days[1][0] fills
        // schedule_day[1].schedule_item[0].
        json_object *day = qv_json_array_get(days, d);
        for (size_t p = 0; p < SCHEDULE_JSON_PLANS; p++) {
            json_object *range = qv_json_array_get(day, p);
            schedule_plan &plan = ws->schedule_day[d].schedule_item[p];
            json_object *start = qv_json_array_get(range, 0), *end = qv_json_array_get(range, 1);
            if (qv_json_is_text(start))
                qv_copy_text(plan.start_time, qv_json_text(start));
            if (qv_json_is_text(end))
                qv_copy_text(plan.end_time, qv_json_text(end));
            plan.action_type = 6;
        }
    }
}

struct input_edit {
    json_object *alarm;
    json_object *schedule;  // null: the stored input schedule stays
    // A plain function pointer, so the pages' lambdas cannot capture and must find what they need
    // in this struct.
    int (*apply)(input_edit &e, alarm_in_info *row);
    int32_t id;
};

int edit_input(void *ctx)
{
    input_edit &e = *static_cast<input_edit *>(ctx);
    alarm_in_info row;
    std::memset(&row, 0, sizeof row);
    // The stored row is read before apply changes it, so fields an editor does not touch are
    // written back as they were.
    if (read_alarm_in(kDb, &row, e.id) != 0 || e.apply(e, &row) != 0)
        return -1;
    // Set after apply, so the row written is the one that was read, whatever apply put into id.
    row.id = e.id;
    if (write_alarm_in(kDb, &row) != 0)
        return -1;
    if (!e.schedule)
        return 0;
    auto ws = std::make_unique<week_schedule>();
    input_schedule(e.schedule, ws.get());
    return write_alarm_in_schedule(kDb, ws.get(), e.id);
}

// Stores an input edit, then notifies, logs and answers; a refused write answers the text
// error and sends nothing.
void finish_input_edit(input_edit &e)
{
    if (qvdb_transaction(kDb, edit_input, &e) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    notify_id(REQ_ALARM_IN_CHANGED, e.id);
    log_terminal(OP_LOG_PARAM_ALARM_IN, e.id);
    answer_ok();
}

// The result points into req and must not be used after the request is released. Null stands for a
// missing object as well as a refused one.
json_object *checked_alarm(json_object *req)
{
    json_object *alarm = qv_json_get(req, "alarm");
    return check_alarm_input_info(alarm) == 0 ? alarm : nullptr;
}

} // namespace

void on_get_alarm_outputs(char *)
{
    auto rows = std::make_unique<alarm_out_info[]>(QVDB_ALARM_OUTPUTS);
    std::memset(rows.get(), 0, sizeof(alarm_out_info) * QVDB_ALARM_OUTPUTS);
    int count = 0;
    read_alarm_outs(kDb, rows.get(), &count);
    json_object *list = json_object_new_array();
    // The array's size bounds the loop as well as count, and without a list nothing is built.
    for (int i = 0; list && i < count && i < QVDB_ALARM_OUTPUTS; i++) {
        json_object *o = json_object_new_object();
        put_output(o, rows[i]);
        json_object_array_add(list, o);
    }
    cgi_answer_json(list);
    // The list owns the objects added to it, so this one call releases them all.
    json_object_put(list);
}

void on_get_alarm_output(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t id = 0;
    // Testing < 0 lets a request without "alarmId" show output 0. The editor below requires the
    // key.
    if (!req || get_int(req.get(), "alarmId", 0, QVDB_ALARM_OUTPUTS - 1, &id) < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    req.reset();
    alarm_out_info row;
    std::memset(&row, 0, sizeof row);
    read_alarm_out(kDb, &row, id);
    auto ws = std::make_unique<week_schedule>();
    std::memset(ws.get(), 0, sizeof *ws);
    read_alarm_out_schedule(kDb, ws.get(), id);
    JsonPtr obj(json_object_new_object());
    put_output(obj.get(), row);
    if (obj)
        json_object_object_add(obj.get(), "effective", get_schedule_json_object_ex(ws.get()));
    cgi_answer_json(obj.get());
}

void on_set_alarm_output(char *data)
{
    JsonPtr req = cgi_web_json(data);
    output_edit e{req.get(), 0, 0};
    // All checks come before the transaction, so a wrong type writes nothing. "copyCnt" is among
    // them because copy_targets would take a non-integer count for no copying.
    if (!req || get_int(req.get(), "alarmId", 0, QVDB_ALARM_OUTPUTS - 1, &e.id) != 0 ||
        !ints_or_absent(req.get(), {"enable", "type", "durationTime", "copyCnt"}) ||
        qvdb_transaction(kDb, edit_output, &e) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    notify_id(REQ_ALARM_OUT_CHANGED, e.id);
    // The mask leaves out the edited output, so that one is not notified twice.
    for (int n = 0; n < QVDB_ALARM_OUTPUTS; n++)
        if (e.mask & (1ULL << n))
            notify_id(REQ_ALARM_OUT_CHANGED, n);

    alarm_batch_log rec;
    std::memset(&rec, 0, sizeof rec);
    cgi_op_log_prepare(&rec.log, OP_LOG_SUB_SETTINGS, OP_LOG_PARAM_ALARM_OUT, e.id);
    // The log names the edited output too: id 0 with copy mask 6 gives 7.
    rec.chn_mask = e.mask | (1ULL << e.id);
    cgi_core_notify(on_alarm_ipc_callback, REQ_OP_LOG_BATCH_ADD, &rec, static_cast<int>(sizeof rec));
    answer_ok();
}

void on_set_alarm_output_state(char *data)
{
    JsonPtr req = cgi_web_object(data);
    alarm_output_state st;
    std::memset(&st, 0, sizeof st);
    // An absent "id" or "enable" passes and stays 0 from the clearing. A non-integer ends the
    // request without an answer.
    if (!req || get_int(req.get(), "id", INT32_MIN, INT32_MAX, &st.id) < 0 ||
        get_int(req.get(), "enable", INT32_MIN, INT32_MAX, &st.state) < 0)
        return;
    cgi_core_notify(on_alarm_ipc_callback, REQ_ALARM_OUT_STATE_SET, &st, static_cast<int>(sizeof st));
    log_terminal(OP_LOG_PARAM_ALARM_OUT, st.id);
    answer_ok();
}

void on_get_alarm_inputs(char *)
{
    auto rows = std::make_unique<alarm_in_info[]>(QVDB_ALARM_INPUTS);
    std::memset(rows.get(), 0, sizeof(alarm_in_info) * QVDB_ALARM_INPUTS);
    int count = 0;
    read_alarm_ins(kDb, rows.get(), &count);
    json_object *list = json_object_new_array();
    for (int i = 0; list && i < count && i < QVDB_ALARM_INPUTS; i++) {
        json_object *o = json_object_new_object();
        put_input(o, rows[i]);
        json_object_array_add(list, o);
    }
    cgi_answer_json(list);
    json_object_put(list);
}

void on_get_alarm_input(char *data)
{
    // A bare decimal input number; anything else names no input and gets no answer.
    int id = 0;
    // The parsed number still has to be checked against the number of inputs before it picks a
    // row.
    if (cgi_web_channel_text(data, &id) != 0 || id >= QVDB_ALARM_INPUTS)
        return;
    alarm_in_info row;
    std::memset(&row, 0, sizeof row);
    read_alarm_in(kDb, &row, id);
    auto ws = std::make_unique<week_schedule>();
    std::memset(ws.get(), 0, sizeof *ws);
    read_alarm_in_schedule(kDb, ws.get(), id);

    JsonPtr obj(json_object_new_object());
    json_object *alarm = json_object_new_object();
    put_input(alarm, row);
    cgi_put_int(alarm, "interval", row.interval);
    cgi_put_text(alarm, "triSnapshot", row.triSnapshot);
    if (obj) {
        json_object_object_add(obj.get(), "alarm", alarm);
        json_object_object_add(obj.get(), "schedule", get_schedule_json_object_ex(ws.get()));
    } else {
        // Without obj nothing has taken over the alarm object, so it is released here.
        json_object_put(alarm);
    }
    cgi_answer_json(obj.get());
}

void on_set_alarm_input(char *data)
{
    JsonPtr req = cgi_web_json(data);
    json_object *alarm = checked_alarm(req.get());
    if (!alarm)
        return;
    json_object *schedule = qv_json_get(req.get(), "schedule");
    // A "schedule" that is absent or not an array becomes null, which makes edit_input keep the
    // stored one.
    input_edit e{alarm, json_object_is_type(schedule, json_type_array) ? schedule : nullptr,
                 [](input_edit &ed, alarm_in_info *row) {
                     take_checked_input(ed.alarm, row);
                     row->enable = qv_json_get_int(ed.alarm, "enable");
                     return 0;
                 },
                 qv_json_get_int(alarm, "id")};
    finish_input_edit(e);
}

void on_set_alarm_input_basic(char *data)
{
    JsonPtr req = cgi_web_json(data);
    json_object *alarm = qv_json_get(req.get(), "alarm");
    int32_t id = 0;
    // This page names its input by "camId", and a request without it edits input 0.
    if (!alarm || get_int(alarm, "camId", 0, QVDB_ALARM_INPUTS - 1, &id) < 0)
        return;
    int32_t probe;
    // The probed values are dropped: the test is there to refuse non-integers before the lambda
    // reads both keys unchecked.
    if (get_int(alarm, "type", INT32_MIN, INT32_MAX, &probe) < 0 ||
        get_int(alarm, "enable", INT32_MIN, INT32_MAX, &probe) < 0)
        return;
    input_edit e{alarm, nullptr,
                 [](input_edit &ed, alarm_in_info *row) {
                     // An absent name keeps the stored one, whereas type and enable are assigned
                     // either way. The trigger fields and the interval are not touched.
                     take_text(ed.alarm, "name", row->name);
                     row->type = qv_json_get_int(ed.alarm, "type");
                     row->enable = qv_json_get_int(ed.alarm, "enable");
                     return 0;
                 },
                 id};
    finish_input_edit(e);
}

void on_set_alarm_input_action(char *data)
{
    JsonPtr req = cgi_web_json(data);
    json_object *alarm = checked_alarm(req.get());
    if (!alarm)
        return;
    // "enable" is checked but stays as stored.
    input_edit e{alarm, nullptr,
                 [](input_edit &ed, alarm_in_info *row) {
                     take_checked_input(ed.alarm, row);
                     return 0;
                 },
                 qv_json_get_int(alarm, "id")};
    finish_input_edit(e);
}

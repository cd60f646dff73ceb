// Holidays and the weekly record schedule of each channel, which a SET copies to a set of
// channels together with their record mode.

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_record.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/record/record.h"
#include "webcgi/record/record_handlers.h"
#include "webcgi/record/record_records.h"

namespace {

// Serves the holiday rows and the week schedule of each channel to the web pages and stores what
// they send back. A GET reads the database into zeroed records and turns them into JSON. A SET
// decodes the request before writing, and only after a successful write notifies the core service,
// sends the operation log and answers success. One field table drives the checking, decoding and
// encoding of holidays. A schedule SET gathers its channels in the two bit masks of a
// schedule_change, which store_schedule_change writes inside one transaction.
constexpr const char *kDb = qvpath::kDatabase;

// The holiday row as the pages send and receive it, in the answer's key order.
constexpr cgi_field kHolidayFieldList[] = {
    CGI_FIELD(holiday_info, id, "id", CGI_FIELD_REQUIRED, 0, QV_HOLIDAYS - 1),
    CGI_FIELD(holiday_info, enable, "enable", CGI_FIELD_REQUIRED, 0, 1),
    CGI_TEXT(holiday_info, name, "name", 0),
    CGI_FIELD(holiday_info, type, "type", CGI_FIELD_REQUIRED, 0, INT32_MAX),
    CGI_FIELD(holiday_info, startYear, "startYear", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, startMon, "startMon", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, startMDay, "startMDay", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, startMWeek, "startMWeek", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, startWDay, "startWDay", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, endYear, "endYear", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, endMon, "endMon", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, endMDay, "endMDay", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, endMWeek, "endMWeek", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(holiday_info, endWDay, "endWDay", 0, INT32_MIN, INT32_MAX),
};
// Checking, decoding and encoding all walk this one table, so a field added to the list above
// takes part in all three at once.
constexpr cgi_field_map kHolidayFields = cgi_fields(kHolidayFieldList, sizeof(holiday_info));

// An optional integer of a request: absent (or null) gives 0; a value that is not an
// integer refuses the request (-1).
int optional_int(json_object *v, int32_t *out)
{
    *out = 0;
    return v ? cgi_json_int_in(v, INT32_MIN, INT32_MAX, out) : 0;
}

// A text element of a period; anything but a JSON text reads as empty.
void copy_period_text(char (&field)[32], json_object *v)
{
    // The type test matters because json_object_get_string also renders values that are not texts:
    // the number 8 would otherwise be stored as "8".
    qv_copy_text(field, qv_json_is_text(v) ? json_object_get_string(v) : "");
}

// The schedule of a SET: 8 days of up to 48 periods [start, end, action type]. Missing
// days, periods and elements read as empty; -1 when a number is not an integer.
int schedule_from_json(json_object *days, week_schedule *week)
{
    // Periods and days that the request lacks are not written at all, so the caller must hand in a
    // zeroed week. After -1 the week may be half filled and must not be stored.
    for (int d = 0; d < MAX_DAY_NUM_IN_WEEK; d++) {
        json_object *day = qv_json_array_get(days, static_cast<size_t>(d));
        day_schedule &out = week->schedule_day[d];
        int32_t whole, whole_type;
        if (optional_int(qv_json_get(day, "wholedayEnable"), &whole) != 0 ||
            optional_int(qv_json_get(day, "wholedayActionType"), &whole_type) != 0)
            return -1;
        // With the switch at 0 the type is dropped as well: enable 0 with type 3 leaves both
        // fields 0. A type that is not an integer has already refused the request by then,
        // whatever the switch says.
        if (whole != 0) {
            out.wholeday_enable = whole;
            out.wholeday_action_type = whole_type;
        }
        json_object *plans = qv_json_get(day, "plans");
        // Periods past the 48th are ignored rather than refused, and the bound keeps i inside
        // schedule_item.
        size_t n = std::min(qv_json_array_len(plans), static_cast<size_t>(MAX_PLAN_NUM_PER_DAY));
        for (size_t i = 0; i < n; i++) {
            json_object *p = qv_json_array_get(plans, i);
            schedule_plan &plan = out.schedule_item[i];
            // The period ["08:00", "12:00", 2] gives these two texts and action type 2; ["08:00"]
            // alone gives an empty end and type 0.
            copy_period_text(plan.start_time, qv_json_array_get(p, 0));
            copy_period_text(plan.end_time, qv_json_array_get(p, 1));
            if (optional_int(qv_json_array_get(p, 2), &plan.action_type) != 0)
                return -1;
        }
    }
    return 0;
}

// The caller owns the returned array; null means that memory ran out. Periods leave as objects
// with named keys, while a SET brings them as plain arrays, so a change to one form has to be made
// separately in the other.
json_object *schedule_to_json(const week_schedule &week)
{
    json_object *days = json_object_new_array();
    for (int d = 0; days && d < MAX_DAY_NUM_IN_WEEK; d++) {
        const day_schedule &day = week.schedule_day[d];
        json_object *o = json_object_new_object();
        json_object *plans = json_object_new_array();
        if (!o || !plans) {
            // Neither object is attached to days yet, so each needs its own release; days releases
            // the earlier days it already holds.
            json_object_put(o);
            json_object_put(plans);
            json_object_put(days);
            return nullptr;
        }
        cgi_put_int(o, "wholedayEnable", day.wholeday_enable);
        cgi_put_int(o, "wholedayActionType", day.wholeday_action_type);
        // Every slot of the day is sent, the unused ones with empty texts, so the position in
        // "plans" equals the slot number.
        for (const schedule_plan &plan : day.schedule_item) {
            json_object *p = json_object_new_object();
            cgi_put_text(p, "startTime", plan.start_time);
            cgi_put_text(p, "endTime", plan.end_time);
            cgi_put_int(p, "actionType", plan.action_type);
            if (p)
                json_object_array_add(plans, p);
        }
        // From here o owns plans, and on the next line days takes over o.
        json_object_object_add(o, "plans", plans);
        json_object_array_add(days, o);
    }
    return days;
}

// What a schedule SET stores: the schedule for every listed channel and the record mode
// for those whose mode differs, together.
struct schedule_change {
    // Bit n of a mask stands for channel n. mode_mask is a subset of schedule_mask, since a
    // channel enters it only after it was listed and found to have another mode.
    record_schedule schedule;
    uint64_t schedule_mask;
    uint64_t mode_mask;
    int32_t mode;
};

int store_schedule_change(void *ctx)
{
    const schedule_change *c = static_cast<const schedule_change *>(ctx);
    // Returning -1 here skips the mode update and reports the failure to qvdb_transaction.
    if (copy_record_schedules(kDb, &c->schedule, c->schedule_mask) != 0)
        return -1;
    return copy_table_column_int(kDb, "record", "mode", c->mode, c->mode_mask, "id");
}

} // namespace

int check_holiday_info(json_object *obj)
{
    return cgi_fields_check(kHolidayFields, obj);
}

int check_record_info(json_object *obj)
{
    // Only "cnt" is judged at this point; on_set_record_info refuses a bad mode or schedule while
    // decoding them.
    return cgi_json_int_in(qv_json_get(obj, "cnt"), INT32_MIN, INT32_MAX, nullptr);
}

void on_get_holiday_info(char *)
{
    holiday_info rows[QV_HOLIDAYS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    if (read_holidays(kDb, rows, &count) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    record_answer_list("holidays", cgi_json_record_list<holiday_info>(rows, count,
                                                                       [](json_object *o, const holiday_info &r) {
                                                                           cgi_fields_to_json(kHolidayFields, &r, o);
                                                                       }));
}

void on_set_holiday_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    holiday_info row;
    std::memset(&row, 0, sizeof row);
    // The whole row is replaced: a key left out stores 0 (or the empty name).
    if (!req || cgi_fields_from_json(kHolidayFields, req.get(), &row) != 0)
        return;
    if (write_holiday(kDb, &row) != 0) {
        cgi_answer_stored(-1);
        return;
    }
    cgi_core_notify(on_record_ipc_callback, REQ_HOLIDAY_CHANGED, nullptr, 0);
    cgi_send_op_log(on_record_ipc_callback, RECORD_LOG_SUB_CHANGE, RECORD_LOG_PARAM_HOLIDAY, row.id);
    cgi_answer_stored(0);
}

void on_get_record_info(char *data)
{
    int chn;
    if (cgi_web_channel_text(data, &chn) != 0)
        return;
    record_param rec;
    static record_schedule sched;
    std::memset(&rec, 0, sizeof rec);
    // The buffer is static and still holds the channel of the previous call, so it is cleared
    // before each read.
    std::memset(&sched, 0, sizeof sched);
    if (read_record(kDb, &rec, chn) != 0 || read_record_schedule(kDb, &sched, chn) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    JsonPtr obj(json_object_new_object());
    json_object *days = schedule_to_json(sched.week);
    if (!obj || !days) {
        // days has no owner until it is added to obj, so it is released by hand when obj could not
        // be made.
        json_object_put(days);
        return;
    }
    cgi_put_int(obj.get(), "id", rec.id);
    json_object_object_add(obj.get(), "schedule", days);
    cgi_answer_json(obj.get());
}

void on_set_record_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_record_info);
    if (!req)
        return;
    json_object *o = req.get();
    static schedule_change change;
    std::memset(&change, 0, sizeof change);
    int32_t cnt = qv_json_get_int(o, "cnt");
    // Both parts are decoded before the database is touched, so a malformed schedule changes
    // nothing.
    if (optional_int(qv_json_get(o, "recordplanmode"), &change.mode) != 0 ||
        schedule_from_json(qv_json_get(o, "schedule"), &change.schedule.week) != 0)
        return;

    record_param rows[RECORD_MAX_CHANNELS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    if (read_records(kDb, rows, &count) != 0) {
        cgi_answer_stored(-1);
        return;
    }
    // At most min("cnt", "chnid" length) entries: a count beyond the list names no channel.
    json_object *chnids = qv_json_get(o, "chnid");
    // A negative "cnt" is raised to 0 before the cast; as a size_t, -1 would become a huge number
    // and the list length alone would decide.
    size_t n = std::min(qv_json_array_len(chnids), static_cast<size_t>(std::max(cnt, 0)));
    int32_t last = 0;
    for (size_t i = 0; i < n; i++) {
        int32_t chn;
        if (cgi_json_int_in(qv_json_array_get(chnids, i), INT32_MIN, INT32_MAX, &chn) != 0)
            continue;
        // Taken before the range test, because the log below wants this value even when it names
        // no channel. With "cnt" 3 and "chnid" [2, 5, 70], last ends as 70 while schedule_mask is
        // 4 + 32 = 36.
        last = chn;
        if (chn < 0 || chn >= RECORD_MAX_CHANNELS)
            continue;
        // The 64-bit constant is needed for channels from 31 up, where shifting a plain int would
        // overflow. A channel listed twice sets the same bit again and does no harm.
        change.schedule_mask |= 1ULL << chn;
        if (rows[chn].mode != change.mode)
            change.mode_mask |= 1ULL << chn;
    }
    if (qvdb_transaction(kDb, store_schedule_change, &change) != 0) {
        cgi_answer_stored(-1);
        return;
    }

    // Both messages wait for the transaction, so the core service is not told of a change that
    // failed to be stored.
    cgi_core_notify_chn_mask(on_record_ipc_callback, REQ_RECORD_MODE_MASK_CHANGED, change.mode_mask);
    cgi_core_notify_chn_mask(on_record_ipc_callback, REQ_RECORD_SCHEDULE_MASK_CHANGED, change.schedule_mask);
    // The log names the last channel entry read, in range or not.
    op_log_info rec;
    cgi_op_log_prepare(&rec, RECORD_LOG_SUB_CHANGE, RECORD_LOG_PARAM_SCHEDULE, -1);
    // Adding as unsigned avoids signed overflow when last is the largest int32. Channel 5 is
    // logged as 6, and a request without a readable entry as 1.
    rec.chnid = static_cast<int32_t>(static_cast<uint32_t>(last) + 1u);
    cgi_op_log_send(on_record_ipc_callback, &rec);
    cgi_answer_stored(0);
}

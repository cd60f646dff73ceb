// Video-loss pages: a channel's alarm outputs, enable and audible schedule, and the copy
// of one setting to a list of channels. Every change is announced with notice 1402 (one
// channel) or 1414 (a channel mask), sent without waiting.

#include <cstring>
#include <memory>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_videoloss.h"
#include "webcgi/video/video.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/handler.h"

namespace {

// Serves the video-loss settings: one row per channel plus separate audible, email and PTZ
// schedules. The single-channel pages read the row, change only their own fields and write it
// back; the copy pages read the whole table and work out which listed rows differ. Where a row and
// a schedule change together, a context struct carries both through a void pointer into one
// qvdb_transaction, so they are kept or dropped as a unit. Notices go out only after the store has
// succeeded.
const char *const kDb = qvpath::kDatabase;

// cgi_web_json applies these rules through the check functions below before a handler uses the
// object, so the handlers take camId as a channel without testing it again.
constexpr cgi_key_rule kVideoLostInfoRules[] = {
    {"camId", CGI_KEY_INT, 0, 63},
    {"enable", CGI_KEY_INT, 0, 2},
    {"triAlarms", CGI_KEY_INT, 0, INT32_MAX},
    {"interval", CGI_KEY_INT, 0, INT32_MAX},
};
constexpr cgi_key_rule kVideoLostScheduleRules[] = {{"camId", CGI_KEY_INT, 0, 63}};

void answer_ok() { cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"); }

void video_loss_changed(int32_t chn)
{
    cgi_core_notify(on_video_ipc_callback, REQ_VIDEO_LOSS_CHANGED, &chn, static_cast<int>(sizeof chn));
}


// "/6121" and "/6122": which row fields a copy page compares and sets.
struct copy_page {
    // Pointers to members let one set_copy_page serve both pages: given
    // &video_lost_info::email_enable, row.*page.enable is the row's email_enable.
    int32_t video_lost_info::*enable;
    int32_t video_lost_info::*interval;
    int (*copy_sched)(const char *, const week_schedule *, uint64_t);
};

// What copy_write needs, passed as the transaction's context. It owns nothing: the rows and the
// schedule belong to set_copy_page and must outlive the transaction. The changed mask is a subset
// of listed.
struct CopyWrite {
    const video_lost_info *rows;
    uint64_t changed;
    uint64_t listed;
    const week_schedule *s;
    int (*copy_sched)(const char *, const week_schedule *, uint64_t);
};

// The schedule goes to every listed channel but rows only to changed ones, since schedules are not
// compared beforehand. A schedule failure returns before the rows are touched.
int copy_write(void *ctx)
{
    const CopyWrite &w = *static_cast<const CopyWrite *>(ctx);
    if (w.copy_sched(kDb, w.s, w.listed) != 0)
        return -1;
    return write_video_losts(kDb, w.rows, QVDB_VIDEO_LOSS_CHANNELS, w.changed);
}

void set_copy_page(char *data, const copy_page &page)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t enable = 0, interval = 0;
    event_list list;
    if (cgi_json_opt_int(req.get(), "enable", &enable) != 0 || cgi_json_opt_int(req.get(), "interval", &interval) != 0 ||
        read_event_list(req.get(), "chnid", "cnt", 63, &list) != 0)
        return;
    auto ws = std::make_unique<week_schedule>();
    fill_schedule_by_json(req.get(), "schedule", ws.get());
    // Sized for the whole table so that the index is the channel number, and zeroed so that rows
    // the read leaves out compare as 0.
    auto rows = std::make_unique<video_lost_info[]>(QVDB_VIDEO_LOSS_CHANNELS);
    std::memset(rows.get(), 0, sizeof(video_lost_info) * QVDB_VIDEO_LOSS_CHANNELS);
    int count = 0;
    read_video_losts(kDb, rows.get(), &count);
    uint64_t changed = 0;
    // A row already holding both values is left out of the write. With channels 0 and 3 listed,
    // enable 1, interval 10 and only channel 0 already at 1 and 10, changed ends as 8. The shift
    // needs 1ULL because channels reach 63.
    for (int n = 0; n < 64; n++) {
        video_lost_info &row = rows[n];
        if (!((list.mask >> n) & 1) || (row.*page.enable == enable && row.*page.interval == interval))
            continue;
        changed |= 1ULL << n;
        row.*page.enable = enable;
        row.*page.interval = interval;
    }
    CopyWrite w = {rows.get(), changed, list.mask, ws.get(), page.copy_sched};
    if (qvdb_transaction(kDb, copy_write, &w) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // Announces the listed mask and not changed, because the schedule was written for all of them
    // even where the row stayed the same.
    cgi_core_notify_chn_mask(on_video_ipc_callback, REQ_VIDEO_LOSS_MASK_CHANGED, list.mask);
    answer_ok();
}

} // namespace

int check_videolost_info(json_object *obj) { return cgi_check_keys(obj, kVideoLostInfoRules); }
int check_videolost_schedule(json_object *obj) { return cgi_check_keys(obj, kVideoLostScheduleRules); }

void on_get_videolost_info(char *data)
{
    int chn = 0;
    if (cgi_web_channel_text(data, &chn) != 0)
        return;
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    read_video_lost(kDb, &row, chn);
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "camId", row.id);
    cgi_put_int(obj.get(), "enable", row.enable);
    cgi_put_int(obj.get(), "triAlarms", row.tri_alarms);
    cgi_put_int(obj.get(), "interval", row.interval);
    cgi_answer_json(obj.get());
}

void on_get_videolost_schedule(char *data) { get_event_schedule(data, read_videoloss_audible_schedule, schedule_numbers::channels); }
void on_get_videolost_email_sche(char *data) { get_event_schedule(data, read_videoloss_email_schedule, schedule_numbers::any); }
void on_get_videoloss_ptz_sche(char *data) { get_event_schedule(data, read_videoloss_ptz_schedule, schedule_numbers::any); }

void on_set_videolost_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_videolost_info);
    if (!req)
        return;
    const int chn = qv_json_get_int(req.get(), "camId");
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    // Read before the change so that fields this page does not carry, such as the email values, go
    // back as they were stored.
    read_video_lost(kDb, &row, chn);
    // The enable is checked but kept: the schedule and copy pages set it.
    row.id = chn;
    row.tri_alarms = qv_json_get_int(req.get(), "triAlarms");
    row.interval = qv_json_get_int(req.get(), "interval");
    if (write_video_lost(kDb, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    video_loss_changed(chn);
    cgi_send_op_log(on_video_ipc_callback, OP_LOG_SUB_SETTINGS_VIDEO, OP_LOG_PARAM_VIDEO_LOSS, chn);
    answer_ok();
}

namespace {

struct ScheduleWrite {
    const week_schedule *s;
    const video_lost_info *row;
};

// The channel comes from row->id, so the caller must set it before the transaction starts.
int schedule_write(void *ctx)
{
    const ScheduleWrite &w = *static_cast<const ScheduleWrite *>(ctx);
    if (write_video_loss_schedule(kDb, w.s, w.row->id) != 0)
        return -1;
    return write_video_lost(kDb, w.row);
}

} // namespace

void on_set_videolost_schedule(char *data)
{
    JsonPtr req = cgi_web_json(data, check_videolost_schedule);
    int32_t enable = 0;
    if (!req || cgi_json_opt_int(req.get(), "enable", &enable) != 0)
        return;
    const int chn = qv_json_get_int(req.get(), "camId");
    auto ws = std::make_unique<week_schedule>();
    fill_schedule_by_json(req.get(), "schedule", ws.get());
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    // The stored interval and alarm outputs are kept: only the id and the enable are replaced
    // before the write.
    read_video_lost(kDb, &row, chn);
    row.id = chn;
    row.enable = enable;
    ScheduleWrite w = {ws.get(), &row};
    if (qvdb_transaction(kDb, schedule_write, &w) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    video_loss_changed(chn);
    answer_ok();
}

void on_set_videolost_audible_sche(char *data)
{
    set_copy_page(data, {&video_lost_info::enable, &video_lost_info::interval, copy_videoloss_audible_schedules});
}

void on_set_videolost_email_sche(char *data)
{
    set_copy_page(data,
                  {&video_lost_info::email_enable, &video_lost_info::email_interval, copy_videoloss_email_schedules});
}

void on_set_videolost_others(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t tri_alarms = 0;
    event_list list;
    if (cgi_json_opt_int(req.get(), "triAlarms", &tri_alarms) != 0 || read_event_list(req.get(), "chnid", "cnt", 63, &list) != 0)
        return;
    auto rows = std::make_unique<video_lost_info[]>(QVDB_VIDEO_LOSS_CHANNELS);
    std::memset(rows.get(), 0, sizeof(video_lost_info) * QVDB_VIDEO_LOSS_CHANNELS);
    int count = 0;
    read_video_losts(kDb, rows.get(), &count);
    uint64_t changed = 0;
    // Only finds which listed rows differ; the rows are not written back. The column copy below
    // touches tri_alarms alone, so other columns cannot be overwritten from this earlier read.
    for (int n = 0; n < 64; n++)
        if (((list.mask >> n) & 1) && rows[n].tri_alarms != tri_alarms)
            changed |= 1ULL << n;
    if (changed && copy_table_column_int(kDb, "video_loss", "tri_alarms", tri_alarms, changed, "id") != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // The notice takes just the changed channels, as nothing else was stored, while the log entry
    // takes the whole list. When nothing differed the mask is 0 and the page still answers OK.
    cgi_core_notify_chn_mask(on_video_ipc_callback, REQ_VIDEO_LOSS_MASK_CHANGED, changed);
    send_batch_log_info(4, OP_LOG_SUB_SETTINGS_VIDEO, OP_LOG_PARAM_BATCH, list.mask);
    answer_ok();
}

void on_set_videoloss_ptz_sche(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t cam = 0;
    event_list list;
    // cgi_web_object is given no key rules, so the range of camId is tested here before it reaches
    // the PTZ copy.
    if (cgi_json_opt_int(req.get(), "camId", &cam) != 0 || cam < 0 || cam > 63 ||
        read_event_list(req.get(), "chnid", "cnt", 63, &list) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    auto ws = std::make_unique<week_schedule>();
    fill_schedule_by_json(req.get(), "schedule", ws.get());
    if (copy_event_ptz_setup(EVENT_PTZ_VIDEO_LOSS, cam, list.mask, ws.get(), copy_videoloss_ptz_schedules) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_notify_chn_mask(on_video_ipc_callback, REQ_VIDEO_LOSS_MASK_CHANGED, list.mask);
    answer_ok();
}

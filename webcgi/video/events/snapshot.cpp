// Snapshot pages: a channel's snapshot schedule and parameters, their copy to listed
// channels, and starting or stopping snapshots. The core service takes the snapshots; it
// learns of every change through notices 1311 to 1313, sent without waiting. Every page
// answers "CGI ERROR" to a missing or unreadable request.

#include <cstring>
#include <memory>
#include <new>

#include "common/paths.h"
#include "platform/qvdb/qvdb_exception.h"
#include "webcgi/video/video.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/handler.h"

namespace {

// Relays snapshot settings between the web pages, the database and the core service. A get page
// takes one channel number, reads into a zeroed record and answers JSON. A set page parses the
// whole request first, stores it for the listed channels and only then sends the notice, so the
// core service is not told of values the database refused. The batch page stores nothing: it turns
// its two channel lists into flag arrays and sends those.
const char *const kDb = qvpath::kDatabase;

void answer_ok() { cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"); }
void answer_error() { cgi_error_to_webserver(CGI_ANSWER_TEXT); }

// The listed channels as the notices carry them.
chn_list list_of(const event_list &l)
{
    // Zeroed first so that fields the list does not fill go out as 0 and not as stack contents.
    // The copy takes its size from l.ids, so out.channel must be at least that large.
    chn_list out;
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.channel, l.ids, sizeof l.ids);
    out.count = l.count;
    return out;
}

// "/6176": the answer's keys in the page's order.
void put_params(json_object *obj, const snapshot_param &p)
{
    cgi_put_int(obj, "resolution", p.resolution);
    cgi_put_int(obj, "quality", p.quality);
    cgi_put_int(obj, "interval", p.interval);
    cgi_put_int(obj, "interval_unit", p.interval_unit);
    cgi_put_int(obj, "expiration_date", p.expiration_date);
}

} // namespace

void on_get_snapshot_schedule(char *data)
{
    int32_t chn = 0;
    if (event_page_number(data, &chn) != 0) {
        answer_error();
        return;
    }
    // Zeroed before the read, so a read that fills nothing is answered as an all-zero schedule.
    auto rec = std::make_unique<snapshot_schedule>();
    std::memset(rec.get(), 0, sizeof *rec);
    read_snapshot_schedule(kDb, rec.get(), chn);
    auto ws = std::make_unique<week_schedule>();
    std::memcpy(ws.get(), rec->schedule, sizeof *ws);
    JsonPtr out(get_schedule_json_object(ws.get()));
    if (cgi_answer_json(out.get()) != 0)
        answer_error();
}

void on_set_snapshot_schedule(char *data)
{
    JsonPtr req = cgi_web_object(data);
    event_list list;
    if (!req || read_event_list(req.get(), "chnid", "cnt", 63, &list) != 0) {
        answer_error();
        return;
    }
    // Indexed by channel number, not by list position: for ids 2 and 7 only table[2] and table[7]
    // are filled. The other entries stay unset, so the write must be given the id list and keep to
    // it.
    std::unique_ptr<snapshot_schedule[]> table(new (std::nothrow) snapshot_schedule[QVDB_SNAPSHOT_CHANNELS]);
    if (!table) {
        answer_error();
        return;
    }
    auto ws = std::make_unique<week_schedule>();
    fill_schedule_by_json(req.get(), "schedule", ws.get());
    for (int i = 0; i < list.count; i++) {
        snapshot_schedule &rec = table[list.ids[i]];
        std::memset(&rec, 0, sizeof rec);
        std::memcpy(rec.schedule, ws.get(), sizeof *ws);
    }
    if (write_snapshot_schedules(kDb, table.get(), list.ids, list.count) != 0) {
        answer_error();
        return;
    }
    table.reset();
    chn_list chns = list_of(list);
    cgi_core_notify(on_video_ipc_callback, REQ_SNAPSHOT_SCHEDULE_CHANGED, &chns, static_cast<int>(sizeof chns));
    answer_ok();
}

void on_get_snapshot_setting_params(char *data)
{
    int32_t chn = 0;
    if (event_page_number(data, &chn) != 0) {
        answer_error();
        return;
    }
    snapshot_param p;
    std::memset(&p, 0, sizeof p);
    read_snapshot(kDb, &p, chn);
    JsonPtr obj(json_object_new_object());
    put_params(obj.get(), p);
    if (cgi_answer_json(obj.get()) != 0)
        answer_error();
}

void on_set_snapshot_setting_params(char *data)
{
    JsonPtr req = cgi_web_object(data);
    snapshot_param p;
    std::memset(&p, 0, sizeof p);
    event_list list;
    // The first bad key ends the chain, so nothing is stored or sent from a half-read request.
    if (!req || cgi_json_opt_int(req.get(), "quality", &p.quality) != 0 ||
        cgi_json_opt_int(req.get(), "interval", &p.interval) != 0 ||
        cgi_json_opt_int(req.get(), "interval_unit", &p.interval_unit) != 0 ||
        cgi_json_opt_int(req.get(), "expiration_date", &p.expiration_date) != 0 ||
        cgi_json_opt_int(req.get(), "resolution", &p.resolution) != 0 ||
        read_event_list(req.get(), "chnid", "cnt", 63, &list) != 0) {
        answer_error();
        return;
    }
    // An empty mask names no channel, so the store is skipped; the notice and the OK still follow.
    if (list.mask && copy_snapshots(kDb, &p, list.mask) != 0) {
        answer_error();
        return;
    }
    chn_list chns = list_of(list);
    cgi_core_notify(on_video_ipc_callback, REQ_SNAPSHOT_PARAM_CHANGED, &chns, static_cast<int>(sizeof chns));
    answer_ok();
}

void on_set_snapshot_batch_setting(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t start_cnt = 0, stop_cnt = 0;
    event_list start_list, stop_list;
    if (!req || cgi_json_opt_int(req.get(), "snapshotCnt", &start_cnt) != 0 ||
        cgi_json_opt_int(req.get(), "stopCnt", &stop_cnt) != 0 ||
        read_event_list(req.get(), "snapshotChnId", "snapshotCnt", 63, &start_list) != 0 ||
        read_event_list(req.get(), "stopChnId", "stopCnt", 63, &stop_list) != 0) {
        answer_error();
        return;
    }
    snapshot_batch_ctrl start, stop;
    std::memset(&start, 0, sizeof start);
    std::memset(&stop, 0, sizeof stop);
    // Spreads each mask over one word per channel: with channels 0 and 2 listed the mask is 5, so
    // chn[0] and chn[2] become 1 and the rest 0.
    for (int n = 0; n < 64; n++) {
        start.chn[n] = static_cast<int32_t>((start_list.mask >> n) & 1);
        stop.chn[n] = static_cast<int32_t>((stop_list.mask >> n) & 1);
    }
    // The start word tells the two notices apart: 1 here, left 0 in the stop record. The start
    // notice goes first, so a channel in both lists is named for stopping last.
    if (start_cnt > 0) {
        start.start = 1;
        cgi_core_notify(on_video_ipc_callback, REQ_SNAPSHOT_BATCH_CTRL, &start, static_cast<int>(sizeof start));
    }
    if (stop_cnt > 0)
        cgi_core_notify(on_video_ipc_callback, REQ_SNAPSHOT_BATCH_CTRL, &stop, static_cast<int>(sizeof stop));
    answer_ok();
}

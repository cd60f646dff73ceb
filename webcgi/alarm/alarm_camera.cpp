// The cameras' alarm outputs ("/6028", "/6029", answer 8296), the names of every alarm
// terminal ("/6032", "/6034") and the manual camera output switch ("/6033").

#include <climits>
#include <cstring>
#include <memory>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "webcgi/alarm/alarm.h"
#include "webcgi/alarm/alarm_handlers.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/schedule.h"

using namespace alarm_page;

namespace {

// Joins two sources for camera outputs: type and status come from the camera through the core,
// while name, delay and weekly schedule are rows in the database. A get sends a query, and its
// callback merges both sides into one list. A set first stores its rows in one transaction and
// then builds the message that carries the types to the edited and copied channels. The name lists
// are built from the database alone, and the manual switch passes to the core without touching it.
const char *const kDb = qvpath::kDatabase;

// Transaction body with two passes: "dialog" elements carry schedules and name their output by
// "alarmId", while "alarm" elements carry name and delay and belong to the output of their
// position. Any failed read or write ends the edit with -1, which the handler answers as an error.
int edit_camera_outputs(void *ctx)
{
    camera_set_edit &e = *static_cast<camera_set_edit *>(ctx);
    auto ws = std::make_unique<week_schedule>();
    json_object *dialogs = qv_json_get(e.req, "dialog");
    for (size_t i = 0, n = bounded(e.alarm_cnt, QVDB_CHN_ALARM_OUTPUTS, dialogs); i < n; i++) {
        json_object *d = qv_json_array_get(dialogs, i);
        int32_t a = 0;
        if (!json_object_is_type(d, json_type_object) ||
            get_int(d, "alarmId", 0, QVDB_CHN_ALARM_OUTPUTS - 1, &a) < 0)
            continue;
        alarm_chn_key key = {e.chnid, a};
        // The schedule is written just when "effective" parses; otherwise the stored one stays.
        if (get_schedule_by_json(d, "effective", ws.get()) == 0 &&
            write_alarm_chnOut_effective_schedule(kDb, ws.get(), &key) != 0)
            return -1;
        if (!e.copy_mask)
            continue;
        // The copy starts from the stored schedule, not from the request, so a dialog without a
        // usable "effective" still copies what the source output has. Clearing first removes what
        // parsing left in the shared buffer.
        std::memset(ws.get(), 0, sizeof *ws);
        if (read_alarm_chnOut_effective_schedule(kDb, ws.get(), &key) != 0 ||
            copy_alarm_chnOut_effective_schedules(kDb, ws.get(), &key, e.copy_mask) != 0)
            return -1;
    }

    json_object *alarms = qv_json_get(e.req, "alarm");
    for (size_t i = 0, n = bounded(e.alarm_cnt, QVDB_CHN_ALARM_OUTPUTS, alarms); i < n; i++) {
        json_object *el = qv_json_array_get(alarms, i);
        alarm_chn_key key = {e.chnid, static_cast<int32_t>(i)};
        alarm_chn_out_name row;
        std::memset(&row, 0, sizeof row);
        // Name and delay share one row, so it is read before the write; otherwise a request
        // without a name would blank the stored one.
        if (read_alarm_chnOut_event_name(kDb, &row, &key) != 0)
            return -1;
        row.chnid = e.chnid;
        row.alarm_id = key.alarm_id;
        // Unlike the name, the delay is assigned from the element on every pass, so the stored
        // delay does not survive an edit of its output.
        row.delayTime = qv_json_get_int(el, "delayTime");
        // An element without a name keeps the stored one.
        json_object *name = qv_json_get(el, "alarmName");
        if (qv_json_is_text(name))
            qv_copy_text(row.name, qv_json_text(name));
        if (write_alarm_chnOut_event_name(kDb, &row) != 0)
            return -1;
        if (!e.copy_mask)
            continue;
        // The delay goes to the same output of every copy channel; names stay.
        alarm_chn_out_name rows[QVDB_ALARM_CHANNELS];
        // Holds one output's rows for all channels, indexed by channel. They are read first so
        // that each target's own name is written back along with the new delay.
        std::memset(rows, 0, sizeof rows);
        if (read_alarm_chnOut_event_names(kDb, rows, QVDB_ALARM_CHANNELS, key.alarm_id) != 0)
            return -1;
        // With copy_mask 0x5, rows 0 and 2 take the delay. The 64-bit constant is needed because
        // channels run to 63, beyond the width of an int.
        for (int c = 0; c < QVDB_ALARM_CHANNELS; c++)
            if (e.copy_mask & (1ULL << c))
                rows[c].delayTime = row.delayTime;
        if (write_alarm_chnOut_event_names(kDb, rows, QVDB_ALARM_CHANNELS, e.copy_mask) != 0)
            return -1;
    }
    return 0;
}

// The "camera" member of a names answer: 64 arrays of the channel's names in index order.
template <class Row, size_t Indexes>
json_object *camera_names(int (*read)(const char *, Row *, int, int))
{
    // One block of 64 channel rows per terminal index: index 1 of channel 5 lies at 1 * 64 + 5 =
    // 69. The table is read by index but answered by channel, so the loops below walk it the other
    // way round.
    auto rows = std::make_unique<Row[]>(Indexes * QVDB_ALARM_CHANNELS);
    std::memset(rows.get(), 0, sizeof(Row) * Indexes * QVDB_ALARM_CHANNELS);
    // Results are not checked; a block that a read leaves untouched stays zeroed and yields empty
    // names, so the arrays keep their positions.
    for (size_t a = 0; a < Indexes; a++)
        read(kDb, &rows[a * QVDB_ALARM_CHANNELS], QVDB_ALARM_CHANNELS, static_cast<int>(a));
    json_object *camera = json_object_new_array();
    for (int c = 0; camera && c < QVDB_ALARM_CHANNELS; c++) {
        json_object *names = json_object_new_array();
        for (size_t a = 0; names && a < Indexes; a++) {
            const Row &r = rows[a * QVDB_ALARM_CHANNELS + c];
            // The length is limited by the field size, so a name that fills its field needs no
            // terminator.
            json_object_array_add(names, json_object_new_string_len(
                                             r.name, static_cast<int>(qv_field_len(r.name, sizeof r.name))));
        }
        json_object_array_add(camera, names);
    }
    return camera;
}

// Answers {"nvr": the recorder terminals' names, "camera": camera_names}.
template <class NvrRow, class CamRow, size_t NvrMax, size_t Indexes>
void answer_names(int (*read_nvr)(const char *, NvrRow *, int *), int (*read_cam)(const char *, CamRow *, int, int))
{
    // NvrMax must match the table that read_nvr fills, since the reader is given no size. The loop
    // below also limits the returned count by it.
    auto rows = std::make_unique<NvrRow[]>(NvrMax);
    std::memset(rows.get(), 0, sizeof(NvrRow) * NvrMax);
    int count = 0;
    read_nvr(kDb, rows.get(), &count);
    JsonPtr obj(json_object_new_object());
    json_object *nvr = json_object_new_array();
    for (int i = 0; nvr && i < count && i < static_cast<int>(NvrMax); i++)
        json_object_array_add(nvr, json_object_new_string_len(
                                       rows[i].name, static_cast<int>(qv_field_len(rows[i].name, sizeof rows[i].name))));
    // Adding a member hands it over to obj. Without obj the "nvr" array has no owner and is
    // released here, and the camera part is not built at all.
    if (obj) {
        json_object_object_add(obj.get(), "nvr", nvr);
        json_object_object_add(obj.get(), "camera", camera_names<CamRow, Indexes>(read_cam));
    } else {
        json_object_put(nvr);
    }
    cgi_answer_json(obj.get());
}

} // namespace

// Checks the channel and passes the query on; on_get_camera_alarm_output_cb builds the answer when
// the camera's state arrives.
void on_get_camera_alarm_output(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chnid = 0;
    if (!req || get_int(req.get(), "chnid", 0, QVDB_ALARM_CHANNELS - 1, &chnid) < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    req.reset();
    cgi_core_query_channel(on_alarm_ipc_callback, REQ_CAMERA_ALARM_OUT_GET, chnid, CGI_ANSWER_JSON);
}

void on_get_camera_alarm_output_cb(int count, const void *payload)
{
    camera_alarm_out_state rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "chnid", rec.chnid);
    cgi_put_int(obj.get(), "alarmCnt", rec.count);
    json_object *list = json_object_new_array();
    auto ws = std::make_unique<week_schedule>();
    // Both outputs whatever the count; a channel outside 0..63 has no stored rows to show.
    bool stored = rec.chnid >= 0 && rec.chnid < QVDB_ALARM_CHANNELS;
    for (int i = 0; list && i < QVDB_CHN_ALARM_OUTPUTS; i++) {
        alarm_chn_key key = {rec.chnid, i};
        alarm_chn_out_name name;
        std::memset(&name, 0, sizeof name);
        // The buffer serves every output in turn, so it is cleared to keep one output's schedule
        // from showing up under the next.
        std::memset(ws.get(), 0, sizeof *ws);
        if (stored) {
            read_alarm_chnOut_event_name(kDb, &name, &key);
            read_alarm_chnOut_effective_schedule(kDb, ws.get(), &key);
        }
        json_object *el = json_object_new_object();
        cgi_put_int(el, "alarmType", rec.type[i]);
        cgi_put_int(el, "alarmStatus", rec.status[i]);
        cgi_put_text(el, "alarmName", name.name);
        cgi_put_int(el, "delayTime", name.delayTime);
        // The schedule object is created just when there is an element to own it.
        if (el)
            json_object_object_add(el, "effective", get_schedule_json_object(ws.get()));
        json_object_array_add(list, el);
    }
    answer_alarm_list(obj.get(), list);
}

void on_set_camera_alarm_output(char *data)
{
    JsonPtr req = cgi_web_json(data);
    camera_set_edit e;
    // camera_set_request has to succeed first, as it fills the struct that the transaction works
    // on.
    if (!camera_set_request(req.get(), &e) ||
        qvdb_transaction(kDb, edit_camera_outputs, &e) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // Built after the rows are stored, so a failed edit sends nothing to the camera. The message
    // carries the output types; names, delays and schedules stay in the database.
    camera_alarm_out_set set;
    std::memset(&set, 0, sizeof set);
    set.count = e.alarm_cnt;
    json_object *alarms = qv_json_get(req.get(), "alarm");
    for (size_t i = 0, n = bounded(e.alarm_cnt, QVDB_CHN_ALARM_OUTPUTS, alarms); i < n; i++) {
        set.entry[i].alarm_id = static_cast<int32_t>(i);
        set.entry[i].type = qv_json_get_int(qv_json_array_get(alarms, i), "alarmType");
    }
    // The edited channel joins the copy targets: channel 2 copied to channel 4 gives 0x10 | 0x4 =
    // 0x14. The same mask is used for the set and for the change notice.
    set.chn_mask = e.copy_mask | (1ULL << e.chnid);
    finish_camera_set(REQ_CAMERA_ALARM_OUT_SET, &set, static_cast<int>(sizeof set), REQ_CAMERA_ALARM_OUT_MASK_CHANGED, set.chn_mask);
}

// Switches an output by hand. The request goes out without waiting, so "OK" means that it was sent
// on, not that the output has switched; nothing is stored.
void on_set_camera_alarm_output_state(char *data)
{
    JsonPtr req(get_request_tokener_json_object(data));
    camera_alarm_output_state st;
    std::memset(&st, 0, sizeof st);
    if (!req || !json_object_is_type(req.get(), json_type_object) ||
        get_int(req.get(), "chnid", INT32_MIN, INT32_MAX, &st.chnid) < 0 ||
        get_int(req.get(), "alarmId", INT32_MIN, INT32_MAX, &st.alarm_id) < 0 ||
        get_int(req.get(), "state", INT32_MIN, INT32_MAX, &st.state) < 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_notify(on_alarm_ipc_callback, REQ_CAMERA_ALARM_OUT_STATE_SET, &st, static_cast<int>(sizeof st));
    answer_ok();
}

// The row types must fit the two readers, and the sizes set the limits: at most QVDB_ALARM_OUTPUTS
// recorder names, and QVDB_CHN_ALARM_OUTPUTS names per camera channel.
void on_get_all_alarmout_names(char *)
{
    answer_names<alarm_out_info, alarm_chn_out_name, QVDB_ALARM_OUTPUTS, QVDB_CHN_ALARM_OUTPUTS>(
        read_alarm_outs, read_alarm_chnOut_event_names);
}

// Same answer shape as for the outputs, built from the input tables; the request body is not read.
void on_get_all_alarmin_names(char *)
{
    answer_names<alarm_in_info, alarm_chn_in_name, QVDB_ALARM_INPUTS, QVDB_CHN_ALARM_INPUTS>(
        read_alarm_ins, read_alarm_chnIn_event_names);
}

// Alarm inputs with their actions, on the event action model: the recorder's inputs
// ("/6026", "/6027") and the cameras' inputs ("/6024", "/6025", answer 8298). The model
// saves, reads and copies the actions; these pages add what is the inputs' own: name,
// type, disarming, the enable words that an interval switches to 2, the snapshot channels,
// and the copy of a recorder input, which leaves the target's name and channels alone.

#include <climits>
#include <cstring>
#include <memory>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_lookup.h"
#include "platform/qvstd/qvstd_mask.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/alarm/alarm.h"
#include "webcgi/alarm/alarm_handlers.h"
#include "webcgi/frontend/handler.h"

using namespace alarm_page;

namespace {

// Shows and edits alarm-input rows whose action part belongs to the shared action model. A
// recorder input is answered at once from the database, while a camera's inputs are first asked of
// the core, and the callback joins the live state with stored names and actions. Both setters work
// in the same stages: check the request, fill an edit struct, run the edit function on it in one
// qvdb transaction, and send notices once that has succeeded. The edit struct points into the
// request's JSON, so the handler's JsonPtr must live until the transaction has ended.
const char *const kDb = qvpath::kDatabase;

// The recorder input's own answer keys beside the action keys.
constexpr cgi_field kNvrInOwnList[] = {
    CGI_FIELD(alarm_in_info, id, "alarmId", CGI_FIELD_OUT, 0, 0),
    CGI_TEXT(alarm_in_info, name, "name", CGI_FIELD_OUT),
    CGI_FIELD(alarm_in_info, type, "alarmType", CGI_FIELD_OUT, 0, 0),
    CGI_TEXT(alarm_in_info, triSnapshot, "triSnapshot", CGI_FIELD_OUT),
};
constexpr cgi_field_map kNvrInOwnFields = cgi_fields(kNvrInOwnList, sizeof(alarm_in_info));

// "alarmId", "name", "alarmType" and "triSnapshot" are described by kNvrInOwnList above; the other
// keys are left to the action model.
const char *const kNvrInAnswerKeys[] = {
    "alarmId", "name", "alarmType", "enable", "triAlarms", "interval", "email_interval", "email_pic_enable",
    "tri_channels_pic", "ptz_interval", "alarmout_interval", "triChannels", "triSnapshot", "effective", "audible",
    "email", "ptz", "triChnAlarms", "white", "whiteInfo", "white_interval", "warningLight", "warningLightInfo",
    "warning_light_interval", "audioId", "audioIdMask", "ptzParams",
};

// There is no "enable" here: the callback puts the camera's own live value under "alarmEnable",
// next to its type, status and stored name.
const char *const kCameraInAnswerKeys[] = {
    "effective", "audible", "interval", "audioId", "audioIdMask", "email", "email_interval", "email_pic_enable",
    "tri_channels_pic", "ptz", "ptz_interval", "ptzParams", "alarmout_interval", "triAlarms", "triChannels",
    "triChnAlarms", "white", "whiteInfo", "white_interval", "warningLight", "warningLightInfo",
    "warning_light_interval", "http_notification_interval", "httpSche", "httpParams",
};

// The enable key is withheld from the model's saver because the enable word is set in this code,
// after the save, when an "interval" arrives. The same mask is used for checking and for saving,
// so both look at the same keys.
constexpr uint32_t kSaverKeys = kActionAllKeys & ~action_bit(action_key::enable);

// Tests for presence, not for a useful value: the limits admit the whole int32 range and v is
// dropped. An "interval" of 0 therefore counts just like one of 30.
bool has_int(json_object *obj, const char *key)
{
    int32_t v;
    return get_int(obj, key, INT32_MIN, INT32_MAX, &v) == 0;
}

// ---- Recorder input ----

struct nvr_input_edit {
    json_object *req;
    // Null when the request has no "dialog" object; the edit then skips the action save but can
    // still copy.
    json_object *dialog;
    int32_t id;
    // Filled inside the transaction and read again by the handler, which builds the change notice
    // from it.
    uint64_t copy_mask;  // inputs the copy reached
};

// Name, type and, on input 0, the disarming settings, before the actions.
int save_nvr_own_fields(nvr_input_edit &e)
{
    alarm_in_info row;
    std::memset(&row, 0, sizeof row);
    // The stored row is read first because the whole row is written back; fields that the request
    // does not name must come through unchanged.
    if (read_alarm_in(kDb, &row, e.id) != 0)
        return -1;
    bool changed = get_int(e.req, "alarmType", INT32_MIN, INT32_MAX, &row.type) == 0;
    json_object *name = qv_json_get(e.req, "name");
    if (qv_json_is_text(name)) {
        qv_copy_text(row.name, qv_json_text(name));
        changed = true;
    }
    if (e.id == 0) {
        disarming_info d;
        std::memset(&d, 0, sizeof d);
        if (read_disarming(kDb, &d) != 0)
            return -1;
        // The |= form runs both reads in any case; a short-circuiting || would skip
        // "disarmActionMask" once something else had changed.
        changed |= get_int(e.req, "linkageAction", INT32_MIN, INT32_MAX, &d.linkageAction) == 0;
        changed |= get_int(e.req, "disarmActionMask", INT32_MIN, INT32_MAX, &d.disarmActionMask) == 0;
        // The flag is shared with type and name, so a mere rename of input 0 writes the disarming
        // record back too, and a mere disarming change also rewrites the input row below.
        if (changed && write_disarming(kDb, &d) != 0)
            return -1;
    }
    // Set after the read, so the write goes to the requested input whatever id the read left in
    // the row.
    row.id = e.id;
    return changed ? write_alarm_in(kDb, &row) : 0;
}

// What the action saver leaves to the recorder input: the enable words that an interval
// switches to 2 and the snapshot channels.
int save_nvr_extras(nvr_input_edit &e)
{
    alarm_in_info row;
    std::memset(&row, 0, sizeof row);
    // Must run after the model's save: the row is read afresh, so writing it back whole keeps what
    // the saver has just put there.
    if (read_alarm_in(kDb, &row, e.id) != 0)
        return -1;
    bool changed = false;
    // The key's presence decides, not its number: {"interval": 0} also sets enable to 2. The
    // e-mail interval does the same for email_enable.
    if (has_int(e.dialog, "interval")) {
        row.enable = 2;
        changed = true;
    }
    if (has_int(e.dialog, "email_interval")) {
        row.email_enable = 2;
        changed = true;
    }
    json_object *snap = qv_json_get(e.dialog, "triSnapshot");
    if (qv_json_is_text(snap)) {
        qv_copy_text(row.triSnapshot, qv_json_text(snap));
        changed = true;
    }
    row.id = e.id;
    return changed ? write_alarm_in(kDb, &row) : 0;
}

// The model copies every action table and the whole row; a recorder input's copy then
// gives each target back its own row, with only the action fields of the source.
int copy_nvr_input(nvr_input_edit &e)
{
    auto rows = std::make_unique<alarm_in_info[]>(QVDB_ALARM_INPUTS);
    std::memset(rows.get(), 0, sizeof(alarm_in_info) * QVDB_ALARM_INPUTS);
    int count = 0;
    alarm_in_info src;
    std::memset(&src, 0, sizeof src);
    // The order within this condition matters. The targets' rows have to be in memory before
    // event_action_copy overwrites them, and src is read after this edit's own saves, so the
    // copies carry the new values.
    if (read_alarm_ins(kDb, rows.get(), &count) != 0 || read_alarm_in(kDb, &src, e.id) != 0 ||
        event_action_copy(kAlarmInActions, 0, e.id, e.copy_mask) != 0)
        return -1;
    // With copy_mask 0x6, inputs 1 and 2 are rebuilt and the other rows are passed over. A field
    // not assigned in this loop, such as the name or triChannels, keeps the target's value from
    // before the copy; a new action field in the row must be added here to reach the targets.
    for (int n = 0; n < QVDB_ALARM_INPUTS; n++) {
        if (!(e.copy_mask & (1ULL << n)))
            continue;
        alarm_in_info &t = rows[n];
        t.type = src.type;
        t.enable = src.enable;
        t.interval = src.interval;
        t.audioId = src.audioId;
        t.email_pic_enable = src.email_pic_enable;
        t.email_enable = src.email_enable;
        t.email_interval = src.email_interval;
        std::memcpy(t.triSnapshot, src.triSnapshot, sizeof t.triSnapshot);
        t.triAlarms = src.triAlarms;
        t.ptz_interval = src.ptz_interval;
        t.alarmout_interval = src.alarmout_interval;
        t.white_interval = src.white_interval;
        t.http_notification_interval = src.http_notification_interval;
        std::memcpy(t.triChnAlarms, src.triChnAlarms, sizeof t.triChnAlarms);
    }
    return write_alarm_ins(kDb, rows.get(), QVDB_ALARM_INPUTS, e.copy_mask);
}

// Transaction body for one recorder input: own fields, then actions, then the extras that depend
// on the saved row, and the copy last so that it picks up all of them. A nonzero return makes the
// handler answer the error and send no notice.
int edit_nvr_input(void *ctx)
{
    nvr_input_edit &e = *static_cast<nvr_input_edit *>(ctx);
    if (save_nvr_own_fields(e) != 0)
        return -1;
    if (e.dialog) {
        // The model finds the source in the action object.
        json_object_object_add(e.dialog, kAlarmInActions.id_key, json_object_new_int(e.id));
        // The outcome is taken from this variable. Starting at -1 makes a save that reports
        // nothing count as failed.
        int stored = -1;
        event_action_save(kAlarmInActions, 0, e.dialog, 0, kSaverKeys, &stored);
        if (stored != 0 || save_nvr_extras(e) != 0)
            return -1;
    }
    // Outside the dialog branch on purpose of the flow: a request without a "dialog" still copies
    // the actions already stored for this input.
    e.copy_mask = copy_targets(e.req, "copyChn", "copyCnt", QVDB_ALARM_INPUTS - 1, e.id);
    return e.copy_mask ? copy_nvr_input(e) : 0;
}

// ---- Camera inputs ----

// One dialog element: the model saves input a's actions (reading the row it changes);
// an interval switches the row's enable to 2; then input a is copied to the channels.
int save_camera_input(camera_set_edit &e, json_object *dialog, int32_t a)
{
    // For cameras the id is the channel, while the input number a is passed separately. json-c
    // replaces an existing member of that name, so the channel checked in the request wins over
    // one inside the dialog.
    json_object_object_add(dialog, kCameraAlarmInActions.id_key, json_object_new_int(e.chnid));
    int stored = -1;
    event_action_save(kCameraAlarmInActions, a, dialog, 0, kSaverKeys, &stored);
    if (stored != 0)
        return -1;
    alarm_chn_key key = {e.chnid, a};
    if (has_int(dialog, "interval")) {
        event_action_info row;
        std::memset(&row, 0, sizeof row);
        // Read after the model's save, so that changing enable alone does not put older action
        // values back.
        if (read_alarm_chnIn_event(kDb, &row, &key) != 0)
            return -1;
        row.chnid = e.chnid;
        row.enable = 2;
        if (write_alarm_chnIn_event(kDb, &row, &key) != 0)
            return -1;
    }
    // Comes last so that the targets also receive the enable word just written; an empty mask
    // means there is nothing to copy.
    return e.copy_mask ? event_action_copy(kCameraAlarmInActions, a, e.chnid, e.copy_mask) : 0;
}

// Every dialog the edit would save must hold integers where numbers go, before any is stored.
bool camera_dialogs_valid(const camera_set_edit &e)
{
    json_object *dialogs = qv_json_get(e.req, "dialog");
    for (size_t i = 0, n = bounded(e.alarm_cnt, QVDB_CHN_ALARM_INPUTS, dialogs); i < n; i++) {
        json_object *d = qv_json_array_get(dialogs, i);
        // Elements that are not objects pass, since the edit skips them as well. The alarmId is
        // not looked at here, so a bad number refuses the whole request even in a dialog that the
        // edit would skip for its alarmId.
        if (json_object_is_type(d, json_type_object) && !event_action_values_valid(kCameraAlarmInActions, kSaverKeys, d))
            return false;
    }
    return true;
}

// The two arrays are addressed differently: a "dialog" element names its input by "alarmId", while
// the position in "alarm" is the input number, so alarm[2] renames input 2. Actions go to the copy
// channels too, names just to the edited channel.
int edit_camera_inputs(void *ctx)
{
    camera_set_edit &e = *static_cast<camera_set_edit *>(ctx);
    json_object *dialogs = qv_json_get(e.req, "dialog");
    for (size_t i = 0, n = bounded(e.alarm_cnt, QVDB_CHN_ALARM_INPUTS, dialogs); i < n; i++) {
        json_object *d = qv_json_array_get(dialogs, i);
        int32_t a = 0;
        // An element that is no object or has a refused alarmId is passed over without failing the
        // edit.
        if (!json_object_is_type(d, json_type_object) || get_int(d, "alarmId", 0, QVDB_CHN_ALARM_INPUTS - 1, &a) < 0)
            continue;
        if (save_camera_input(e, d, a) != 0)
            return -1;
    }
    json_object *alarms = qv_json_get(e.req, "alarm");
    for (size_t i = 0, n = bounded(e.alarm_cnt, QVDB_CHN_ALARM_INPUTS, alarms); i < n; i++) {
        json_object *name = qv_json_get(qv_json_array_get(alarms, i), "alarmName");
        if (!qv_json_is_text(name))
            continue;  // an element without a name keeps the stored one
        alarm_chn_in_name row;
        // No read is needed before this write, because channel, input number and name are all
        // supplied here.
        std::memset(&row, 0, sizeof row);
        row.chnid = e.chnid;
        row.alarm_id = static_cast<int32_t>(i);
        qv_copy_text(row.name, qv_json_text(name));
        if (write_alarm_chnIn_event_name(kDb, &row) != 0)
            return -1;
    }
    return 0;
}

} // namespace

void on_get_nvr_alarm_input(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t id = 0;
    if (!req || get_int(req.get(), "alarmId", 0, QVDB_ALARM_INPUTS - 1, &id) < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The id has been copied out, so the request can be freed before the answer is built.
    req.reset();
    alarm_in_info row;
    std::memset(&row, 0, sizeof row);
    // The result is not checked: if the read fills nothing, the answer is built from the zeroed
    // row with the requested id.
    read_alarm_in(kDb, &row, id);
    row.id = id;
    JsonPtr obj(json_object_new_object());
    event_action_answer({&kAlarmInActions, 0, id, &row, &kNvrInOwnFields}, kNvrInAnswerKeys, obj.get());
    cgi_answer_json(obj.get());
}

// All number checks come before the transaction, so a malformed request is refused before anything
// is written.
void on_set_nvr_alarm_input(char *data)
{
    JsonPtr req = cgi_web_object(data);
    nvr_input_edit e{req.get(), nullptr, 0, 0};
    if (!req || get_int(req.get(), "alarmId", 0, QVDB_ALARM_INPUTS - 1, &e.id) < 0 ||
        !ints_or_absent(req.get(), {"alarmType", "linkageAction", "disarmActionMask", "copyCnt"})) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    json_object *dialog = qv_json_get(req.get(), "dialog");
    // A "dialog" of another type is treated like a missing one.
    e.dialog = json_object_is_type(dialog, json_type_object) ? dialog : nullptr;
    if ((e.dialog && !event_action_values_valid(kAlarmInActions, kSaverKeys, e.dialog)) ||
        qvdb_transaction(kDb, edit_nvr_input, &e) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // Names the edited input together with the copy targets: input 3 copied to 0 and 1 gives 0x3 |
    // 0x8 = 0xB.
    cgi_core_notify_chn_mask(on_alarm_ipc_callback, REQ_ALARM_IN_MASK_CHANGED, e.copy_mask | (1ULL << e.id));
    answer_ok();
}

// Sends the question to the core and returns; the web answer is built in
// on_get_camera_alarm_input_cb.
void on_get_camera_alarm_input(char *data)
{
    JsonPtr req = cgi_web_json(data);
    camera_alarm_in_state q;
    // Cleared as a whole because the struct is sent as raw bytes, unused fields included.
    std::memset(&q, 0, sizeof q);
    if (!req || get_int(req.get(), "chnid", 0, QVDB_ALARM_CHANNELS - 1, &q.chnid) < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    req.reset();
    q.count = QVDB_CHN_ALARM_INPUTS;
    cgi_core_call(on_alarm_ipc_callback, REQ_CAMERA_ALARM_IN_GET, &q, static_cast<int>(sizeof q), CGI_ANSWER_JSON);
}

void on_get_camera_alarm_input_cb(int count, const void *payload)
{
    camera_alarm_in_state rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "chnid", rec.chnid);
    cgi_put_int(obj.get(), "alarmCnt", rec.count);
    json_object *list = json_object_new_array();
    // The camera names its channel; one outside 0..63 has no stored rows to show.
    bool stored = rec.chnid >= 0 && rec.chnid < QVDB_ALARM_CHANNELS;
    // The count comes from the camera, so the table size limits the loop as well.
    for (int i = 0; list && i < rec.count && i < QVDB_CHN_ALARM_INPUTS; i++) {
        alarm_chn_key key = {rec.chnid, i};
        event_action_info row;
        std::memset(&row, 0, sizeof row);
        alarm_chn_in_name name;
        std::memset(&name, 0, sizeof name);
        name.chnid = rec.chnid;
        // Without stored rows the element still shows the camera's enable, type and status, with
        // an empty name and no action keys.
        if (stored) {
            read_alarm_chnIn_event(kDb, &row, &key);
            read_alarm_chnIn_event_name(kDb, &name, &key);
        }
        json_object *el = json_object_new_object();
        cgi_put_int(el, "alarmEnable", rec.enable[i]);
        cgi_put_int(el, "alarmType", rec.type[i]);
        cgi_put_int(el, "alarmStatus", rec.status[i]);
        cgi_put_text(el, "alarmName", name.name);
        if (stored)
            event_action_answer({&kCameraAlarmInActions, i, rec.chnid, &row, nullptr}, kCameraInAnswerKeys, el);
        json_object_array_add(list, el);
    }
    answer_alarm_list(obj.get(), list);
}

void on_set_camera_alarm_input(char *data)
{
    JsonPtr req = cgi_web_json(data);
    camera_set_edit e;
    // The order is needed: camera_set_request fills e, which the dialog check and the transaction
    // then read.
    if (!camera_set_request(req.get(), &e) || !camera_dialogs_valid(e) ||
        qvdb_transaction(kDb, edit_camera_inputs, &e) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    camera_alarm_in_set set;
    std::memset(&set, 0, sizeof set);
    set.count = e.alarm_cnt;
    json_object *alarms = qv_json_get(req.get(), "alarm");
    for (size_t i = 0, n = bounded(e.alarm_cnt, QVDB_CHN_ALARM_INPUTS, alarms); i < n; i++) {
        json_object *el = qv_json_array_get(alarms, i);
        // Enable and type are not stored by the edit above; they go to the camera in this message,
        // with the array position as input number.
        set.entry[i].enable = qv_json_get_int(el, "alarmEnable");
        set.entry[i].alarm_id = static_cast<int32_t>(i);
        set.entry[i].type = qv_json_get_int(el, "alarmType");
    }
    set.chn_mask = e.copy_mask | (1ULL << e.chnid);
    finish_camera_set(REQ_CAMERA_ALARM_IN_SET, &set, static_cast<int>(sizeof set), REQ_CAMERA_ALARM_IN_MASK_CHANGED, set.chn_mask);
}

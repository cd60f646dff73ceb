// People counting: the nine groups' settings, each group's event actions, and the
// automatic backups of the counting reports.

#include <cstring>
#include <memory>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camevents.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/camera/events/camera_events.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/frontend/action_rows_db.h"

namespace {

// Serves the people-counting pages: database rows become JSON answers, and JSON requests become
// rows before the core service is told. The settings and backup setters load the stored rows, lay
// the request over them, write the whole set and only then call the core, so it hears of no change
// that failed to store. A group's actions are kept apart from its settings: they go through the
// shared action model plus a separate set of white-LED rows, in one transaction. A request that
// fails a check gets the JSON error answer.
const char *const kDb = qvpath::kDatabase;

#define R peoplecnt_group
// The index of a row decides its group, so groupid is marked CGI_FIELD_OUT, and
// on_cgi_set_peoplecnt_settings puts the index back into each row before the write.
const cgi_field kGroupFields[] = {
    CGI_FIELD(R, groupid, "groupid", CGI_FIELD_OUT, 0, 8),
    CGI_FIELD(R, enable, "enable", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, stays, "stays", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, liveview_auto_reset, "liveview_auto_reset", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, auto_day, "auto_day", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, liveview_font_size, "liveview_font_size", 0, INT32_MIN, INT32_MAX),
    CGI_TEXT(R, name, "name", 0),
    CGI_TEXT(R, auto_day_time, "auto_day_time", 0),
    CGI_TEXT(R, tri_channels, "tri_channels", 0),
    CGI_TEXT(R, liveview_green_tips, "liveview_green_tips", 0),
    CGI_TEXT(R, liveview_red_tips, "liveview_red_tips", 0),
};
#undef R
const cgi_field_map kGroupMap = cgi_fields(kGroupFields, sizeof(peoplecnt_group));

#define R report_auto_backup
const cgi_field kBackupFields[] = {
    CGI_FIELD(R, reportType, "reportType", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, enable, "enable", 0, INT32_MIN, INT32_MAX),
    CGI_TEXT(R, triChannels, "triChannels", 0),
    CGI_TEXT(R, triGroups, "triGroups", 0),
    CGI_FIELD(R, stayLengthType, "stayLengthType", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, stayLengthValue, "stayLengthValue", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, backupDay, "backupDay", 0, INT32_MIN, INT32_MAX),
    CGI_TEXT(R, backupTime, "backupTime", 0),
    CGI_FIELD(R, fileFormat, "fileFormat", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, timeRange, "timeRange", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, backupTo, "backupTo", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, lineMask, "lineMask", 0, INT32_MIN, INT32_MAX),
};
#undef R
const cgi_field_map kBackupMap = cgi_fields(kBackupFields, sizeof(report_auto_backup));

// The action object's keys as the group pages read them.
const char *const kActionKeys[] = {
    "chnid",         "triAlarms", "interval", "email_interval", "email_pic_enable", "tri_channels_pic",
    "ptz_interval",  "alarmout_interval", "white_interval", "effective", "audible", "email", "ptz",
    "triChnAlarms",  "white",     "whiteInfo", "audioId", "audioIdMask", "ptzParams",
};
// "ptzParams" must stay the last key, because the short list is made by dropping one from the end.
// The 19 keys above give 18 here, and group_action_json passes 18 or 19 as the length.
constexpr size_t kActionKeysNoPtz = sizeof kActionKeys / sizeof kActionKeys[0] - 1;

// The group of a request's "groupid": 0..8, or -1 (absent, not an integer, out of range).
int request_group(json_object *req)
{
    // With nine groups, 8 is taken and 9 gives -1; a null request gives -1 without a lookup.
    int32_t group = -1;
    return req && cgi_json_int_in(qv_json_get(req, "groupid"), 0, QVDB_PEOPLECNT_GROUPS - 1, &group) == 0 ? group
                                                                                                           : -1;
}

// Builds one group's action object for both readers: the settings handler asks for it with
// ptzParams, the action handler without. The caller owns the result, which is null when json-c
// could not allocate it.
json_object *group_action_json(int group, bool with_ptz)
{
    peoplecnt_event row;
    std::memset(&row, 0, sizeof row);
    read_peoplecnt_event(kDb, &row, group);
    json_object *obj = json_object_new_object();
    action_answer_ctx ctx{&kPeoplecntActions, 0, group, &row, nullptr};
    // "whiteInfo" is among the keys, so the model may put in a value of its own; the add below
    // replaces whatever stands under that key.
    event_action_answer(ctx, kActionKeys, with_ptz ? kActionKeysNoPtz + 1 : kActionKeysNoPtz, obj);
    // The groups' white-LED rows are a set of their own.
    if (obj)
        json_object_object_add(obj, "whiteInfo", get_pcnt_white_params_json_object(group));
    return obj;
}

// Arguments of save_group_action, passed through the transaction's void pointer. The request is
// borrowed: on_cgi_set_peoplecnt_action keeps it alive until the transaction returns.
struct group_action_job {
    json_object *req;
    int group;
};

// The model's parts and the group's white-LED rows, in one transaction: all or none.
int save_group_action(void *ctx)
{
    const group_action_job &j = *static_cast<const group_action_job *>(ctx);
    int stored = -1;
    event_action_save(kPeoplecntActions, 0, j.req, 0, kActionAllKeys, &stored);
    if (stored != 0)
        return -1;
    auto white = std::make_unique<white_led_param[]>(MAX_EVENT_ROWS);
    std::memset(white.get(), 0, sizeof(white_led_param) * MAX_EVENT_ROWS);
    // A nonzero result ends the job as a success and leaves the stored white-LED rows alone, while
    // the parts saved above are kept. The handler has checked the "whiteInfo" values before the
    // transaction began.
    if (get_pcnt_white_params_by_json(j.group, white.get(), j.req, "whiteInfo") != 0)
        return 0;
    return write_peoplecnt_wled_params_all(kDb, white.get(), j.group);
}

} // namespace

// Readies a page's action object for event_action_save; camevent_save_action calls it first. The
// deletes do nothing when a key is absent, and the add replaces a "chnid" the page sent, so the
// model sees the id chosen by the caller.
void camevent_prepare_action(json_object *action, int id)
{
    json_object_object_del(action, "ptzChnId");
    json_object_object_del(action, "ptzType");
    json_object_object_add(action, "chnid", json_object_new_int(id));
}

void on_cgi_get_peoplecnt_settings(char *data)
{
    // Stays 0 when the request or its "action" is absent; a nonzero integer adds each group's
    // action object under "dialog".
    int32_t action = 0;
    {
        JsonPtr req = cgi_web_json(data);
        json_object *v = req ? qv_json_get(req.get(), "action") : nullptr;
        // No request text lists the groups; a text that does not parse is refused.
        if ((!req && data && *data) || (v && cgi_json_int_in(v, INT32_MIN, INT32_MAX, &action) != 0)) {
            cgi_error_to_webserver(CGI_ANSWER_JSON);
            return;
        }
    }
    peoplecnt_group rows[QVDB_PEOPLECNT_GROUPS];
    std::memset(rows, 0, sizeof rows);
    read_peoplecnt_settings(kDb, rows);
    JsonPtr obj = camevent_rows_json(kGroupMap, rows, QVDB_PEOPLECNT_GROUPS, "groups");
    json_object *groups = qv_json_get(obj.get(), "groups");
    // Element i of the answer is taken as group i, so the rows must stay in index order.
    for (int i = 0; action != 0 && i < QVDB_PEOPLECNT_GROUPS; i++) {
        json_object *g = json_object_array_get_idx(groups, static_cast<size_t>(i));
        if (g)
            json_object_object_add(g, "dialog", group_action_json(i, true));
    }
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
}

void on_cgi_set_peoplecnt_settings(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    peoplecnt_group rows[QVDB_PEOPLECNT_GROUPS];
    std::memset(rows, 0, sizeof rows);
    // The write below stores all nine rows, so the stored ones are loaded first: a row the
    // conversion leaves alone goes back unchanged.
    read_peoplecnt_settings(kDb, rows);
    if (camevent_rows_from_json(kGroupMap, req.get(), "groups", rows, QVDB_PEOPLECNT_GROUPS) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // Each row is stored under its index; "groupid" of an element never moves a row.
    for (int i = 0; i < QVDB_PEOPLECNT_GROUPS; i++)
        rows[i].groupid = i;
    if (write_peoplecnt_settings(kDb, rows, QVDB_PEOPLECNT_GROUPS) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    int32_t zero = 0;
    cgi_core_call(on_camera_ipc_callback, REQ_PEOPLECNT_SETTINGS_SET, &zero, static_cast<int>(sizeof zero),
                  CGI_ANSWER_JSON);
}

void on_cgi_get_peoplecnt_action(char *data)
{
    // The temporary JsonPtr lives until the end of this statement, which is long enough for
    // request_group to read from the raw pointer; only the integer is kept.
    int group = request_group(cgi_web_json(data).get());
    if (group < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    JsonPtr obj(group_action_json(group, false));
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
}

void on_cgi_set_peoplecnt_action(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int group = request_group(req.get());
    // The group's white-LED rows are stored after the model's parts: check them first.
    if (group < 0 || !event_action_values_valid(kPeoplecntActions, kActionAllKeys, req.get()) ||
        check_event_action_values(req.get(), "whiteInfo", nullptr, nullptr) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The same two keys go as in camevent_prepare_action, but no "chnid" is added. "groupid" has
    // to stay in the request, since event_action_save is handed no group index.
    json_object_object_del(req.get(), "ptzChnId");
    json_object_object_del(req.get(), "ptzType");
    group_action_job job{req.get(), group};
    if (qvdb_transaction(kDb, save_group_action, &job) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    int32_t msg[2] = {group, -1};
    cgi_core_call(on_camera_ipc_callback, REQ_PEOPLECNT_ACTION_SET, msg, static_cast<int>(sizeof msg),
                  CGI_ANSWER_JSON);
}

void on_cgi_get_report_auto_backup(char *)
{
    report_auto_backup rows[QVDB_REPORT_BACKUPS];
    std::memset(rows, 0, sizeof rows);
    read_peoplecnt_auto_backup(kDb, rows);
    JsonPtr obj = camevent_rows_json(kBackupMap, rows, QVDB_REPORT_BACKUPS, "report");
    // Fixed at 1 in the answer, not read from the stored rows.
    cgi_put_int(obj.get(), "email", 1);
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
}

void on_cgi_set_report_auto_backup(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    report_auto_backup rows[QVDB_REPORT_BACKUPS];
    std::memset(rows, 0, sizeof rows);
    // Loaded first for the same reason as the groups' settings. The read and the write take no row
    // count, so the array must hold QVDB_REPORT_BACKUPS entries.
    read_peoplecnt_auto_backup(kDb, rows);
    if (camevent_rows_from_json(kBackupMap, req.get(), "report", rows, QVDB_REPORT_BACKUPS) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    if (write_peoplecnt_auto_backup(kDb, rows) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_call(on_camera_ipc_callback, REQ_REPORT_AUTO_BACKUP_SET, nullptr, 0, CGI_ANSWER_JSON);
}

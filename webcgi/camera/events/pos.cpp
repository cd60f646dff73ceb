// POS devices: the sixteen devices' settings and the event actions of one of them.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camevents.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/camera/events/camera_events.h"
#include "webcgi/event_actions/action_model.h"

namespace {

// Reads and stores POS device settings together with the event actions of one device. A read
// answers all devices' settings plus the action object of the device asked for. A store runs in a
// transaction, action first and settings last, and the core service is called only once it has
// succeeded. The transaction callbacks get their arguments as job structs behind a void pointer,
// and those structs merely borrow the handler's stack objects and JSON.
const char *const kDb = qvpath::kDatabase;

#define R pos_setting
// The JSON key is the member's own name, spelling included: renaming characterEncodeing in
// pos_setting would change the key the pages use.
#define POS_INT(m) CGI_FIELD(R, m, #m, 0, INT32_MIN, INT32_MAX)
const cgi_field kPosFields[] = {
    CGI_FIELD(R, id, "id", CGI_FIELD_OUT, 0, 15),
    POS_INT(enable),
    CGI_TEXT(R, name, "name", 0),
    POS_INT(protocol),
    POS_INT(connectionMode),
    CGI_TEXT(R, ip, "ip", 0),
    POS_INT(liveviewDisplay),
    POS_INT(displayChannel),
    POS_INT(startX),
    POS_INT(startY),
    POS_INT(areaWidth),
    POS_INT(areaHeight),
    POS_INT(characterEncodeing),
    POS_INT(fontSize),
    POS_INT(fontColor),
    POS_INT(overlayMode),
    POS_INT(displayTime),
    POS_INT(timeout),
    CGI_TEXT(R, privacy1, "privacy1", 0),
    CGI_TEXT(R, privacy2, "privacy2", 0),
    CGI_TEXT(R, privacy3, "privacy3", 0),
    POS_INT(port),
    POS_INT(nvrPort),
    POS_INT(clearTime),
};
#undef POS_INT
#undef R
const cgi_field_map kPosMap = cgi_fields(kPosFields, sizeof(pos_setting));

const char *const kActionKeys[] = {
    "effective", "audible",      "interval", "audioId", "email", "email_interval", "email_pic_enable",
    "tri_channels_pic", "ptz",   "ptz_interval", "ptzParams", "white", "whiteInfo", "white_interval",
    "httpSche",  "httpParams",   "http_notification_interval", "alarmout_interval", "triAlarms",
    "triChannels", "triChnAlarms",
};

// The POS a request's "id" names: 0..15, or -1.
int request_pos(json_object *req)
{
    int32_t id = -1;
    return req && cgi_json_int_in(qv_json_get(req, "id"), 0, QVDB_POS_DEVICES - 1, &id) == 0 ? id : -1;
}

// read and write must serve the same event source as src: save_action stores the parts through src
// and the row through these two.
struct action_job {
    const event_action_source &src;
    json_object *action;
    int id;
    int (*read)(const char *, event_action_info *, int);
    int (*write)(const char *, const event_action_info *);
};

int save_action(void *ctx)
{
    const action_job &j = *static_cast<const action_job *>(ctx);
    int stored = -1;
    // When stored and flag are both 0, the save succeeded without writing the row, so it is read
    // and written back here. A nonzero stored skips this and fails the transaction.
    int flag = event_action_save(j.src, 0, j.action, 0, kActionAllKeys, &stored);
    if (stored == 0 && flag == 0) {
        event_action_info row;
        std::memset(&row, 0, sizeof row);
        j.read(kDb, &row, j.id);
        // If the read fills nothing, chnid is still 0 from the memset; for device 5 the write
        // would then go to device 0.
        row.chnid = j.id;
        stored = j.write(kDb, &row);
    }
    return stored;
}

struct pos_job {
    json_object *action;  // null: the settings alone
    int id;
    const pos_setting *fresh;
};

int save_pos(void *ctx)
{
    const pos_job &j = *static_cast<const pos_job *>(ctx);
    // Runs inside the transaction of on_cgi_set_pos_info, while camevent_save_action opens one of
    // its own. A failed action returns before the settings are written.
    if (j.action && camevent_save_action(kPosActions, j.action, j.id, read_pos_event, write_pos_event) != 0)
        return -1;
    return write_pos_setting(kDb, j.fresh);
}

} // namespace

// The action object of a camera event source is stored whole: its row is written back
// even when no row key came, as the pages expect. One transaction, so that a failed row
// write takes back the parts stored before it.
int camevent_save_action(const event_action_source &src, json_object *action, int id,
                         int (*read)(const char *, event_action_info *, int),
                         int (*write)(const char *, const event_action_info *))
{
    // Changes the caller's JSON object in place, before the transaction starts.
    camevent_prepare_action(action, id);
    action_job job{src, action, id, read, write};
    return qvdb_transaction(kDb, save_action, &job);
}

void on_cgi_get_pos_info(char *data)
{
    int id = request_pos(cgi_web_json(data).get());
    if (id < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    pos_setting rows[QVDB_POS_DEVICES];
    std::memset(rows, 0, sizeof rows);
    read_pos_settings(kDb, rows);
    JsonPtr obj = camevent_rows_json(kPosMap, rows, QVDB_POS_DEVICES, "pos");
    if (!obj) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }

    // The settings above cover all devices, but only the one asked for gets an action object.
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    read_pos_event(kDb, &row, id);
    json_object *action = json_object_new_object();
    event_action_answer(action_answer_ctx{&kPosActions, 0, id, &row, nullptr}, kActionKeys, action);
    // obj takes over action here, so action must not be released separately.
    json_object_object_add(obj.get(), "action", action);
    cgi_answer_json(obj.get());
}

void on_cgi_set_pos_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t id = request_pos(req.get());
    if (id < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // Every key replaces its field: absent numbers store 0, absent texts "".
    pos_setting fresh;
    std::memset(&fresh, 0, sizeof fresh);
    if (cgi_fields_from_json(kPosMap, req.get(), &fresh) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The map marks id CGI_FIELD_OUT, so it is set from the checked request value;
    // write_pos_setting gets no index besides the row.
    fresh.id = id;
    json_object *action = qv_json_get(req.get(), "action");
    // The action and the settings are stored together or not at all.
    pos_job job{action && json_object_is_type(action, json_type_object) ? action : nullptr, id, &fresh};
    if (qvdb_transaction(kDb, save_pos, &job) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_call(on_camera_ipc_callback, REQ_POS_SET, &id, static_cast<int>(sizeof id), CGI_ANSWER_JSON);
}

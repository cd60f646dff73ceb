// OSD of a channel (kept in its OSD row, which also holds the channel's name) and the
// camera's own OSD, read and set through the core service.

#include <cstddef>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/event/OnVideo.h"
#include "webcgi/event/OnVideoHandlers.h"
#include "webcgi/event/OnVideoRecords.h"
#include "webcgi/frontend/handler.h"

namespace {

// The camera OSD members the page reads and sets, main stream then sub stream; a text
// member has its field size, an integer member 0.
struct osd_member {
    const char *key;
    size_t offset;
    size_t text_size;
};
// The member's own name becomes the JSON key, so renaming a member of ipc_osd_config also renames
// the key the page sends and receives. The size 0 marks the entry as an integer for both
// converters below.
#define OSD_INT(f) {#f, offsetof(ipc_osd_config, f), 0}
#define OSD_TEXT(f) {#f, offsetof(ipc_osd_config, f), sizeof(ipc_osd_config::f)}
// Both directions walk this one table, so a member added here is answered and set without further
// code. ch, fontSize, fontSizeSub and type are not in it: on_set_osdconfig fills them itself, and
// the answer to the page leaves them out.
const osd_member kOsdMembers[] = {
    OSD_INT(enable_text),     OSD_TEXT(text_name),     OSD_INT(textpos),     OSD_INT(enable_date),
    OSD_INT(datepos),         OSD_INT(dateformat),     OSD_INT(enable_text_sub), OSD_TEXT(text_name_sub),
    OSD_INT(textpos_sub),     OSD_INT(enable_date_sub), OSD_INT(datepos_sub), OSD_INT(dateformat_sub),
};
#undef OSD_INT
#undef OSD_TEXT

void osd_members_to_json(json_object *o, const ipc_osd_config &rec)
{
    const auto *base = reinterpret_cast<const char *>(&rec);
    for (const osd_member &m : kOsdMembers) {
        if (m.text_size) {
            cgi_put_field(o, m.key, base + m.offset, m.text_size);
        } else {
            // Copied bytewise because base is only a char pointer into the record. An entry of
            // size 0 must therefore name a four-byte integer member, or neighbouring bytes would
            // be read as part of the value.
            int32_t v;
            std::memcpy(&v, base + m.offset, sizeof v);
            cgi_put_int(o, m.key, v);
        }
    }
}

// Sets each listed member, also one the request does not hold, which gets what the getter returns
// for a missing key. That can happen to the _sub members, since check_osdconfig_info does not ask
// for them.
void osd_members_from_json(json_object *o, ipc_osd_config *rec)
{
    auto *base = reinterpret_cast<char *>(rec);
    for (const osd_member &m : kOsdMembers) {
        if (m.text_size) {
            qv_copy_text(base + m.offset, m.text_size, qv_json_get_string(o, m.key));
        } else {
            int32_t v = qv_json_get_int(o, m.key);
            std::memcpy(base + m.offset, &v, sizeof v);
        }
    }
}

// The channel's stored row, for a change that keeps what it does not set. A failed read
// answers the text error (nothing is stored) and gives -1.
int read_osd_for_change(int chn, osd_info *row)
{
    std::memset(row, 0, sizeof *row);
    if (read_osd(qvpath::kDatabase, row, chn) != 0) {
        cgi_answer_stored(-1);
        return -1;
    }
    // Both callers write the row back, so its id is set to the requested channel whatever the read
    // left there.
    row->id = chn;
    return 0;
}

} // namespace

// The camId range 0..63 is the only bound put on the channel before on_set_osd_info uses it as the
// row's key.
int check_osd_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"camId", CGI_KEY_INT, 0, 63},
        {"camName", CGI_KEY_PRESENT, 0, 0},
        {"showName", CGI_KEY_INT, 0, 1},
        {"showDate", CGI_KEY_INT, 0, 1},
        {"showWeek", CGI_KEY_INT, 0, 1},
        {"dateFormat", CGI_KEY_INT, 0, 3},
        {"timeFormat", CGI_KEY_INT, 0, 1},
        {"datePosX", CGI_KEY_DOUBLE, 0, 0},
        {"datePosY", CGI_KEY_DOUBLE, 0, 0},
        {"namePosX", CGI_KEY_DOUBLE, 0, 0},
        {"namePosY", CGI_KEY_DOUBLE, 0, 0},
        {"alpha", CGI_KEY_INT, 0, INT32_MAX},
    };
    return cgi_check_keys(obj, rules);
}

// Asks for the main stream keys and fontSize. on_set_osdconfig also reads the sub stream keys,
// fontSizeSub and type, which a request may leave out.
int check_osdconfig_info(json_object *obj)
{
    static const cgi_key_rule rules[] = {
        {"ch", CGI_KEY_PRESENT, 0, 0},          {"enable_text", CGI_KEY_PRESENT, 0, 0},
        {"text_name", CGI_KEY_PRESENT, 0, 0},   {"textpos", CGI_KEY_PRESENT, 0, 0},
        {"enable_date", CGI_KEY_PRESENT, 0, 0}, {"datepos", CGI_KEY_PRESENT, 0, 0},
        {"dateformat", CGI_KEY_PRESENT, 0, 0},  {"fontSize", CGI_KEY_PRESENT, 0, 0},
    };
    return cgi_check_keys(obj, rules);
}

// Answers from the stored row alone; neither the core service nor the camera is asked.
void on_get_osd_info(char *data)
{
    int chn;
    if (cgi_web_channel_text(data, &chn) != 0)
        return;
    osd_info row;
    std::memset(&row, 0, sizeof row);
    if (read_osd(qvpath::kDatabase, &row, chn) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    cgi_put_int(obj.get(), "camId", row.id);
    cgi_put_text(obj.get(), "camName", row.name);
    cgi_put_int(obj.get(), "showName", row.showName);
    cgi_put_int(obj.get(), "showDate", row.showDate);
    cgi_put_int(obj.get(), "showWeek", row.showWeek);
    cgi_put_int(obj.get(), "dateFormat", row.dateFormat);
    cgi_put_int(obj.get(), "timeFormat", row.timeFormat);
    // The object takes over the new double, so releasing obj releases the value with it.
    json_object_object_add(obj.get(), "datePosX", json_object_new_double(row.datePosX));
    json_object_object_add(obj.get(), "datePosY", json_object_new_double(row.datePosY));
    json_object_object_add(obj.get(), "namePosX", json_object_new_double(row.namePosX));
    json_object_object_add(obj.get(), "namePosY", json_object_new_double(row.namePosY));
    cgi_put_int(obj.get(), "alpha", row.alpha);
    cgi_answer_json(obj.get());
}

// Works as read, change, write, notify, answer. The read comes first because the whole row is
// written back, including what the request does not name.
void on_set_osd_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_osd_info);
    if (!req)
        return;
    json_object *o = req.get();
    int chn = qv_json_get_int(o, "camId");

    // The rest of the row (its reserved word) is kept as stored.
    osd_info row;
    if (read_osd_for_change(chn, &row) != 0)
        return;
    qv_copy_text(row.name, qv_json_get_string(o, "camName"));
    row.showName = qv_json_get_int(o, "showName");
    row.showDate = qv_json_get_int(o, "showDate");
    row.showWeek = qv_json_get_int(o, "showWeek");
    row.dateFormat = qv_json_get_int(o, "dateFormat");
    row.timeFormat = qv_json_get_int(o, "timeFormat");
    row.datePosX = json_object_get_double(qv_json_get(o, "datePosX"));
    row.datePosY = json_object_get_double(qv_json_get(o, "datePosY"));
    row.namePosX = json_object_get_double(qv_json_get(o, "namePosX"));
    row.namePosY = json_object_get_double(qv_json_get(o, "namePosY"));
    row.alpha = qv_json_get_int(o, "alpha");
    // Returning here keeps the core service from being told of a change that was not stored.
    if (write_osd(qvpath::kDatabase, &row) != 0) {
        cgi_answer_stored(-1);
        return;
    }

    osd_change_notice notice = {chn, 1, 0};
    cgi_core_notify(on_video_ipc_callback, REQ_OSD_CHANGED, &notice, static_cast<int>(sizeof notice));
    cgi_answer_stored(0);
}

// Changes the name in the stored row and leaves its other fields as read. Unlike on_set_osd_info
// it sends no change notice.
void OnSetOSDName(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = cgi_web_channel(req.get(), "camId");
    if (chn < 0)
        return;
    // This page keeps names to 31 characters.
    char name[32];
    // The cut happens in this buffer, before the row is touched: a 40-character name reaches
    // row.name as at most 31 characters.
    qv_copy_text(name, qv_json_get_string(req.get(), "camName"));

    osd_info row;
    if (read_osd_for_change(chn, &row) != 0)
        return;
    qv_copy_text(row.name, name);
    cgi_answer_stored(write_osd(qvpath::kDatabase, &row));
}

// Receives the camera's OSD record from the core service and turns it into the page's JSON answer.
void on_get_osdconfig_cb(int count, const void *payload)
{
    ipc_osd_config rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    json_object *o = obj.get();
    if (!o)
        return;
    // A negative ch answers "disconnect" 0 and no OSD members; any other ch answers the members
    // together with "disconnect" 1.
    if (rec.ch < 0) {
        cgi_put_int(o, "disconnect", 0);
    } else {
        osd_members_to_json(o, rec);
        cgi_put_int(o, "disconnect", 1);
    }
    cgi_answer_json_done(o, 1);
}

// Sends the settings to the core service instead of storing them here. The page's answer is
// written later by on_set_osdconfig_cb, as text, which is the answer kind named in the call below.
void on_set_osdconfig(char *data)
{
    JsonPtr req = cgi_web_json(data, check_osdconfig_info);
    int chn = cgi_web_channel(req.get(), "ch");
    if (chn < 0)
        return;
    json_object *o = req.get();

    ipc_osd_config rec;
    // The record is sent as raw bytes of its full size, so clearing it keeps stack contents out of
    // members and padding that are not set below.
    std::memset(&rec, 0, sizeof rec);
    rec.ch = chn;
    osd_members_from_json(o, &rec);
    rec.fontSize = qv_json_get_int(o, "fontSize");
    rec.fontSizeSub = qv_json_get_int(o, "fontSizeSub");
    rec.type = qv_json_get_int(o, "type");
    cgi_core_call(on_video_ipc_callback, REQ_CAMERA_OSD_SET, &rec, static_cast<int>(sizeof rec),
                CGI_ANSWER_TEXT);
}

void on_set_osdconfig_cb(int count, const void *payload)
{
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    // Status 0 answers OK, -1 answers NO_SUPPORT, and any other value, such as -2 or 1, answers
    // ERROR.
    cgi_writeback_webserver(CGI_ANSWER_TEXT, status == 0 ? "OK" : status == -1 ? "NO_SUPPORT" : "ERROR");
    cgi_callback_done(1);
}

// OSD of a channel (kept in its OSD row, which also holds the channel's name) and the
// camera's own OSD, read and set through the core service.

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_handlers.h"
#include "webcgi/video/video_records.h"
#include "webcgi/frontend/handler.h"

namespace {

// The channel's stored row, for a change that keeps what it does not set. A failed read
// answers the text error (nothing is stored) and gives -1.
int read_osd_for_change(int chn, osd_info *row)
{
    std::memset(row, 0, sizeof *row);
    if (read_osd(qvpath::kDatabase, row, chn) != 0) {
        cgi_answer_stored(-1);
        return -1;
    }
    row->id = chn;
    return 0;
}

} // namespace

int check_osd_info(json_object *obj) { return cgi_fields_check(kOsdFields, obj); }

int check_osdconfig_info(json_object *obj) { return cgi_fields_check(kOsdConfigFields, obj); }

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
    cgi_fields_to_json(kOsdFields, &row, obj.get());
    cgi_answer_json(obj.get());
}

void on_set_osd_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_osd_info);
    if (!req)
        return;
    int chn = cgi_web_channel(req.get(), "camId");

    // The rest of the row (its reserved word) is kept as stored.
    osd_info row;
    if (read_osd_for_change(chn, &row) != 0)
        return;
    if (cgi_fields_from_json(kOsdFields, req.get(), &row) != 0)
        return;
    if (write_osd(qvpath::kDatabase, &row) != 0) {
        cgi_answer_stored(-1);
        return;
    }

    osd_change_notice notice = {chn, 1, 0};
    cgi_core_notify(on_video_ipc_callback, REQ_OSD_CHANGED, &notice, static_cast<int>(sizeof notice));
    cgi_answer_stored(0);
}

void OnSetOSDName(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = cgi_web_channel(req.get(), "camId");
    if (chn < 0)
        return;
    // This page keeps names to 31 characters.
    char name[32];
    qv_copy_text(name, qv_json_get_string(req.get(), "camName"));

    osd_info row;
    if (read_osd_for_change(chn, &row) != 0)
        return;
    qv_copy_text(row.name, name);
    cgi_answer_stored(write_osd(qvpath::kDatabase, &row));
}

void on_get_osdconfig_cb(int count, const void *payload)
{
    ipc_osd_config rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    json_object *o = obj.get();
    if (!o)
        return;
    if (rec.ch < 0) {
        cgi_put_int(o, "disconnect", 0);
    } else {
        cgi_fields_to_json(kOsdConfigFields, &rec, o);
        cgi_put_int(o, "disconnect", 1);
    }
    cgi_answer_json_done(o, 1);
}

void on_set_osdconfig(char *data)
{
    JsonPtr req = cgi_web_json(data);
    ipc_osd_config rec;
    std::memset(&rec, 0, sizeof rec);
    if (cgi_fields_from_json(kOsdConfigFields, req.get(), &rec) != 0)
        return;
    cgi_core_call(on_video_ipc_callback, REQ_CAMERA_OSD_SET, &rec, static_cast<int>(sizeof rec), CGI_ANSWER_TEXT);
}

void on_set_osdconfig_cb(int count, const void *payload)
{
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, status == 0 ? "OK" : status == -1 ? "NO_SUPPORT" : "ERROR");
    cgi_callback_done(1);
}

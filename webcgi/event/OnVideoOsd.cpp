// OSD of a channel (kept in its OSD row, which also holds the channel's name) and the
// camera's own OSD, read and set through the core service.

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/event/OnVideo.h"
#include "webcgi/event/OnVideoHandlers.h"
#include "webcgi/event/OnVideoRecords.h"
#include "webcgi/frontend/handler.h"

int check_osd_info(json_object *obj)
{
    static const video_key_rule rules[] = {
        {"camId", VIDEO_KEY_INT, 0, 63},
        {"camName", VIDEO_KEY_PRESENT, 0, 0},
        {"showName", VIDEO_KEY_INT, 0, 1},
        {"showDate", VIDEO_KEY_INT, 0, 1},
        {"showWeek", VIDEO_KEY_INT, 0, 1},
        {"dateFormat", VIDEO_KEY_INT, 0, 3},
        {"timeFormat", VIDEO_KEY_INT, 0, 1},
        {"datePosX", VIDEO_KEY_DOUBLE, 0, 0},
        {"datePosY", VIDEO_KEY_DOUBLE, 0, 0},
        {"namePosX", VIDEO_KEY_DOUBLE, 0, 0},
        {"namePosY", VIDEO_KEY_DOUBLE, 0, 0},
        {"alpha", VIDEO_KEY_INT, 0, INT32_MAX},
    };
    return video_check_keys(obj, rules);
}

int check_osdconfig_info(json_object *obj)
{
    static const video_key_rule rules[] = {
        {"ch", VIDEO_KEY_PRESENT, 0, 0},          {"enable_text", VIDEO_KEY_PRESENT, 0, 0},
        {"text_name", VIDEO_KEY_PRESENT, 0, 0},   {"textpos", VIDEO_KEY_PRESENT, 0, 0},
        {"enable_date", VIDEO_KEY_PRESENT, 0, 0}, {"datepos", VIDEO_KEY_PRESENT, 0, 0},
        {"dateformat", VIDEO_KEY_PRESENT, 0, 0},  {"fontSize", VIDEO_KEY_PRESENT, 0, 0},
    };
    return video_check_keys(obj, rules);
}

void on_get_osd_info(char *data)
{
    int chn;
    if (cgi_request_channel(data, &chn) != 0)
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
    video_json_int(obj.get(), "camId", row.id);
    video_json_text(obj.get(), "camName", row.name);
    video_json_int(obj.get(), "showName", row.showName);
    video_json_int(obj.get(), "showDate", row.showDate);
    video_json_int(obj.get(), "showWeek", row.showWeek);
    video_json_int(obj.get(), "dateFormat", row.dateFormat);
    video_json_int(obj.get(), "timeFormat", row.timeFormat);
    json_object_object_add(obj.get(), "datePosX", json_object_new_double(row.datePosX));
    json_object_object_add(obj.get(), "datePosY", json_object_new_double(row.datePosY));
    json_object_object_add(obj.get(), "namePosX", json_object_new_double(row.namePosX));
    json_object_object_add(obj.get(), "namePosY", json_object_new_double(row.namePosY));
    video_json_int(obj.get(), "alpha", row.alpha);
    cgi_answer_json(obj.get());
}

void on_set_osd_info(char *data)
{
    JsonPtr req = cgi_request_json(data);
    if (!req || check_osd_info(req.get()) != 0)
        return;
    json_object *o = req.get();
    int chn = qv_json_get_int(o, "camId");

    // The rest of the row (its reserved word) is kept as stored.
    osd_info row;
    std::memset(&row, 0, sizeof row);
    if (read_osd(qvpath::kDatabase, &row, chn) != 0) {
        video_answer_stored(-1);
        return;
    }
    row.id = chn;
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
    if (write_osd(qvpath::kDatabase, &row) != 0) {
        video_answer_stored(-1);
        return;
    }

    osd_change_notice notice = {chn, 1, 0};
    cgi_notify(on_video_ipc_callback, REQ_OSD_CHANGED, &notice, static_cast<int>(sizeof notice));
    video_answer_stored(0);
}

void OnSetOSDName(char *data)
{
    JsonPtr req = cgi_request_json(data);
    if (!req)
        return;
    int chn = qv_json_get_int(req.get(), "camId");
    if (chn < 0 || chn >= QV_MAX_CHANNELS)
        return;
    // This page keeps names to 31 characters.
    char name[32];
    qv_copy_text(name, qv_json_get_string(req.get(), "camName"));

    osd_info row;
    std::memset(&row, 0, sizeof row);
    if (read_osd(qvpath::kDatabase, &row, chn) != 0) {
        video_answer_stored(-1);
        return;
    }
    row.id = chn;
    qv_copy_text(row.name, name);
    video_answer_stored(write_osd(qvpath::kDatabase, &row));
}

void on_get_osdconfig(char *data)
{
    JsonPtr req = cgi_request_json(data);
    if (!req)
        return;
    int32_t chn = qv_json_get_int(req.get(), "id");
    if (chn < 0 || chn >= QV_MAX_CHANNELS) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_request(on_video_ipc_callback, REQ_CAMERA_OSD_GET, &chn, static_cast<int>(sizeof chn),
                CGI_ANSWER_TEXT);
}

void on_get_osdconfig_cb(int count, const void *payload)
{
    if (count < 1)
        return;
    ipc_osd_config rec;
    std::memcpy(&rec, payload, sizeof rec);

    JsonPtr obj(json_object_new_object());
    if (!obj) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        cgi_callback_done(1);
        return;
    }
    json_object *o = obj.get();
    if (rec.ch < 0) {
        video_json_int(o, "disconnect", 0);
    } else {
        video_json_int(o, "enable_text", rec.enable_text);
        video_json_text(o, "text_name", rec.text_name);
        video_json_int(o, "textpos", rec.textpos);
        video_json_int(o, "enable_date", rec.enable_date);
        video_json_int(o, "datepos", rec.datepos);
        video_json_int(o, "dateformat", rec.dateformat);
        video_json_int(o, "enable_text_sub", rec.enable_text_sub);
        video_json_text(o, "text_name_sub", rec.text_name_sub);
        video_json_int(o, "textpos_sub", rec.textpos_sub);
        video_json_int(o, "enable_date_sub", rec.enable_date_sub);
        video_json_int(o, "datepos_sub", rec.datepos_sub);
        video_json_int(o, "dateformat_sub", rec.dateformat_sub);
        video_json_int(o, "disconnect", 1);
    }
    cgi_answer_json(o);
    cgi_callback_done(1);
}

void on_set_osdconfig(char *data)
{
    JsonPtr req = cgi_request_json(data);
    if (!req || check_osdconfig_info(req.get()) != 0)
        return;
    json_object *o = req.get();
    int chn = qv_json_get_int(o, "ch");
    if (chn < 0 || chn >= QV_MAX_CHANNELS)
        return;

    ipc_osd_config rec;
    std::memset(&rec, 0, sizeof rec);
    rec.ch = chn;
    rec.enable_text = qv_json_get_int(o, "enable_text");
    qv_copy_text(rec.text_name, qv_json_get_string(o, "text_name"));
    rec.textpos = qv_json_get_int(o, "textpos");
    rec.enable_date = qv_json_get_int(o, "enable_date");
    rec.datepos = qv_json_get_int(o, "datepos");
    rec.dateformat = qv_json_get_int(o, "dateformat");
    rec.fontSize = qv_json_get_int(o, "fontSize");
    rec.enable_text_sub = qv_json_get_int(o, "enable_text_sub");
    qv_copy_text(rec.text_name_sub, qv_json_get_string(o, "text_name_sub"));
    rec.textpos_sub = qv_json_get_int(o, "textpos_sub");
    rec.enable_date_sub = qv_json_get_int(o, "enable_date_sub");
    rec.datepos_sub = qv_json_get_int(o, "datepos_sub");
    rec.dateformat_sub = qv_json_get_int(o, "dateformat_sub");
    rec.fontSizeSub = qv_json_get_int(o, "fontSizeSub");
    rec.type = qv_json_get_int(o, "type");
    cgi_request(on_video_ipc_callback, REQ_CAMERA_OSD_SET, &rec, static_cast<int>(sizeof rec),
                CGI_ANSWER_TEXT);
}

void on_set_osdconfig_cb(int count, const void *payload)
{
    if (count < 1)
        return;
    int32_t status;
    std::memcpy(&status, payload, sizeof status);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, status == 0 ? "OK" : status == -1 ? "NO_SUPPORT" : "ERROR");
    cgi_callback_done(1);
}

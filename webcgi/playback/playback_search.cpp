// Record search: a new search of one channel's time span, further pages of a search
// session, and the answers that list the record sections found.

#include <climits>
#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_playback.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/playback/playback.h"
#include "webcgi/playback/playback_handlers.h"

namespace {

// The camera count of the device row, within the 64 positions of a channel text; -1 when
// the row cannot be read.
int device_camera_count(void)
{
    device_info dev;
    std::memset(&dev, 0, sizeof dev);
    if (db_get_device(qvpath::kDatabase, &dev) != 0)
        return -1;
    if (dev.cameras < 0)
        return 0;
    return dev.cameras > 64 ? 64 : dev.cameras;
}

// Closes an earlier search session before a new one starts; the outcome is not waited for.
void close_search_session(int32_t sid)
{
    playback_sid_list list;
    std::memset(&list, 0, sizeof list);
    list.sid[0] = sid;
    list.count = 1;
    cgi_core_notify(on_stream_callback, REQ_PLAYBACK_CLOSE, &list, static_cast<int>(sizeof list));
    cgi_core_notify(on_stream_callback, REQ_PLAYBACK_STREAM_STOP, &sid, static_cast<int>(sizeof sid));
}

} // namespace

int check_search_record(json_object *req)
{
    static const cgi_key_rule rules[] = {
        {"channelId", CGI_KEY_INT, INT_MIN, INT_MAX},
        {"sid", CGI_KEY_INT, INT_MIN, INT_MAX},
        {"streamType", CGI_KEY_INT, INT_MIN, INT_MAX},
        {"time", CGI_KEY_PRESENT, 0, 0},
        {"endTime", CGI_KEY_PRESENT, 0, 0},
    };
    return cgi_check_keys(req, rules);
}

void on_search_record(char *data)
{
    JsonPtr req = cgi_web_json(data, check_search_record);
    if (!req)
        return;
    int32_t chn = qv_json_get_int(req.get(), "channelId");
    int32_t sid = qv_json_get_int(req.get(), "sid");
    // Recordings of a channel the user may not play back are not searched. A channel out
    // of range searches nothing.
    if (chn >= 0 && chn < 64 && !cgi_user_may_channel(cgi_channel_use::playback, chn))
        return;
    int cameras = device_camera_count();
    if (cameras < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }

    record_search_req rec;
    std::memset(&rec, 0, sizeof rec);
    // A channel out of range leaves a text of "0" only: the search still goes out.
    for (int i = 0; i < cameras; i++)
        rec.chn[i] = i == chn ? '1' : '0';
    rec.one = 1;
    rec.stream = qv_json_get_int(req.get(), "streamType") == 1 ? 1 : 0;
    rec.all_types = -1;
    rec.all_locks = -1;
    cgi_web_get_text(req.get(), "time", rec.start);
    cgi_web_get_text(req.get(), "endTime", rec.end);

    if (sid >= 0)
        close_search_session(sid);
    cgi_core_call(on_stream_callback, REQ_RECORD_SEARCH, &rec, static_cast<int>(sizeof rec), CGI_ANSWER_JSON);
}

void on_search_record_page(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    record_search_page_req rec;
    std::memset(&rec, 0, sizeof rec);
    // Absent keys read as 0; a value that is not an integer is refused.
    if (cgi_json_opt_int(req.get(), "sid", &rec.sid) != 0 || cgi_json_opt_int(req.get(), "page", &rec.page) != 0)
        return;
    cgi_core_call(on_stream_callback, REQ_RECORD_SEARCH_PAGE, &rec, static_cast<int>(sizeof rec), CGI_ANSWER_JSON);
}

void on_search_record_cb(int count, const void *payload)
{
    JsonPtr obj(json_object_new_object());
    if (count < 1) {
        cgi_put_str(obj.get(), "status", "NO MATCHES");
        cgi_answer_json_done(obj.get(), 1);
        return;
    }
    record_search_item first, last;
    cgi_record_at(payload, 0, &first);
    cgi_record_at(payload, count - 1, &last);
    cgi_put_str(obj.get(), "status", "OK");
    cgi_put_int(obj.get(), "camId", last.chn);
    cgi_put_int(obj.get(), "sectionNum", count);
    cgi_put_int(obj.get(), "sid", first.sid);
    json_object *sections =
        cgi_json_record_list<record_search_item>(payload, count, [](json_object *o, const record_search_item &r) {
            cgi_put_text(o, "startTime", r.start);
            cgi_put_text(o, "endTime", r.end);
            cgi_put_int(o, "recordType", r.type);
            cgi_put_int(o, "lock", r.lock);
        });
    if (!obj || !sections) {
        json_object_put(sections);
        return;
    }
    json_object_object_add(obj.get(), "section", sections);
    cgi_answer_json_done(obj.get(), 1);
}

void on_search_day_record_cb(int count, const void *payload)
{
    record_day_map map;
    if (!cgi_first_record(count, payload, &map))
        return;
    JsonPtr obj(json_object_new_object());
    json_object *sections = json_object_new_array();
    if (!obj || !sections) {
        json_object_put(sections);
        return;
    }
    int run = 0;
    char start[PLAYBACK_TIME_TEXT] = "";
    int found = 0;
    for (int m = 0; m < DAY_MINUTES; m++) {
        int t = map.minute_type[m];
        bool last = m == DAY_MINUTES - 1;
        if (run != 0 && (t != run || last)) {
            char end[PLAYBACK_TIME_TEXT] = "";
            minute_of_day_to_string(g_day_map_base, m, end);
            // A run that lasts to the end of the day ends at 24:00:00.
            if (last && t == run && std::strlen(end) >= 16) {
                end[12] = '4';
                end[14] = '0';
                end[15] = '0';
            }
            json_object *o = json_object_new_object();
            cgi_put_str(o, "startTime", start);
            cgi_put_str(o, "endTime", end);
            cgi_put_int(o, "recordType", run);
            if (o)
                json_object_array_add(sections, o);
            found++;
            run = 0;
        }
        if (t != 0 && t != run) {
            run = t;
            start[0] = '\0';
            minute_of_day_to_string(g_day_map_base, m, start);
        }
    }
    cgi_put_str(obj.get(), "status", found > 0 ? "OK" : "NO MATCHES");
    cgi_put_int(obj.get(), "camId", map.chn);
    cgi_put_int(obj.get(), "sectionNum", found);
    json_object_object_add(obj.get(), "section", sections);
    cgi_answer_json_done(obj.get(), 1);
}

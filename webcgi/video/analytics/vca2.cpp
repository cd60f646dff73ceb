// Camera analytics, second form: line crossing and settings pages and their decoders.

#include "webcgi/video/analytics/vca2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_handlers.h"
#include "webcgi/video/analytics/vca_coord.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/handler.h"

namespace {

constexpr unsigned kLineCrossingKind = 4;
constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;

// A channel under key: absent reads 0; present it must be an integer 0..63. -1 otherwise.
int channel_or_zero(json_object *req, const char *key)
{
    int32_t chn = 0;
    // Callers can't tell a wrong type from a number out of range: 64, -5 and a non-integer all
    // give -1. They test only for a negative result.
    if (cgi_json_opt_int(req, key, &chn) != 0 || chn < 0 || chn > 63)
        return -1;
    return chn;
}

// Reads each present key of keys into its place; -1 when one is present but no integer.
struct int_key {
    const char *key;
    // Written only when the key is present, so it must hold its default before the call.
    int32_t *out;
};
// N is deduced from the table, so no count has to be kept beside it. Keys are handled in table
// order up to the first bad one, and those before it are already written. After -1 the caller must
// therefore drop the whole record.
template <size_t N>
int read_ints(json_object *obj, const int_key (&keys)[N])
{
    for (const int_key &k : keys) {
        if (!qv_json_get(obj, k.key))
            continue;
        if (cgi_json_opt_int(obj, k.key, k.out) != 0)
            return -1;
    }
    return 0;
}

// A position key into stream coordinates, each at least 1. A value that is no text counts
// as absent.
void read_position(json_object *obj, int w, int h, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2)
{
    // These zeros stand when no text is found, and the loop below lifts them, so a missing
    // position is stored as 1, 1, 1, 1.
    int p[4] = {0, 0, 0, 0};
    json_object *v = qv_json_get(obj, "position");
    if (qv_json_is_text(v))
        get_line_position_by_string(w, h, qv_json_text(v), p);
    // The minimum is applied to the scaled values: a result of 0, 540, 960, -3 is stored as 1,
    // 540, 960, 1.
    int32_t *dst[4] = {x1, y1, x2, y2};
    for (int i = 0; i < 4; i++)
        *dst[i] = p[i] < 1 ? 1 : p[i];
}

// Reverse of read_position: each end of the line is scaled to the web frame, then all four numbers
// are joined in the form that get_line_position_by_string splits. No minimum of 1 is applied in
// this direction.
void put_position(json_object *obj, int w, int h, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int p[4];
    vca_coord_to_web(w, h, x1, y1, &p[0], &p[1]);
    vca_coord_to_web(w, h, x2, y2, &p[2], &p[3]);
    // A 32-bit value takes at most 11 characters; four of them with three separators and the
    // terminator make 48, so the text always fits.
    char text[64];
    std::snprintf(text, sizeof text, "%d;%d;%d;%d", p[0], p[1], p[2], p[3]);
    cgi_put_str(obj, "position", text);
}

// The key is optional: when it is absent the result is success and out keeps the zeros the set
// handlers put there.
int copy_chn_text(json_object *req, chn_mask_text &out)
{
    json_object *v = qv_json_get(req, "copyChn");
    if (!v)
        return 0;
    if (!qv_json_is_text(v))
        return -1;
    qv_copy_text(out, qv_json_text(v));
    return 0;
}

// Fills the line record from a page's body; -1 when a value has the wrong type.
int fill_lines(json_object *req, ipc_vca_line2 *rec, int *w, int *h)
{
    // The defaults stay when the body names no size. Every position below is scaled with these
    // two, so they must be read before the loop.
    int32_t width = kDefaultWidth, height = kDefaultHeight;
    const int_key top[] = {{"chnid", &rec->chnid},         {"sensitivity", &rec->sensitivity},
                           {"lineType", &rec->line_type}, {"lineScene", &rec->line_scene},
                           {"width", &width},             {"height", &height}};
    if (read_ints(req, top) != 0 || copy_chn_text(req, rec->copy_chn) != 0)
        return -1;
    *w = width;
    *h = height;
    json_object *lines = qv_json_get(req, "line");
    // Each pass writes all four coordinates, so a slot without a usable position ends as ones and
    // not as the zeros of the cleared record.
    for (int i = 0; i < VCA2_LINES; i++) {
        vca2_line &l = rec->line[i];
        json_object *e = qv_json_array_get(lines, i);
        const int_key keys[] = {{"enable", &l.enable}, {"direction", &l.direction}, {"objtype", &l.objtype}};
        if (read_ints(e, keys) != 0)
            return -1;
        read_position(e, width, height, &l.x1, &l.y1, &l.x2, &l.y2);
        // Sub-lines are read for line type 2 alone; for other types they stay zeroed even when the
        // page sent some. This needs line_type from the table read above.
        if (rec->line_type != 2)
            continue;
        // The sub-lines use the key "line" again, one level down. Without it they stay zero; with
        // it all five get coordinates of at least 1.
        json_object *subs = qv_json_get(e, "line");
        if (!subs)
            continue;
        for (int j = 0; j < VCA2_SUB_LINES; j++) {
            vca2_sub_line &s = l.sub[j];
            json_object *se = qv_json_array_get(subs, j);
            const int_key sk[] = {{"direction", &s.direction}};
            if (read_ints(se, sk) != 0)
                return -1;
            read_position(se, width, height, &s.x1, &s.y1, &s.x2, &s.y2);
        }
    }
    return 0;
}

} // namespace

// Cuts the text at each ';' and scales the two points separately. For "100;200;300" the loop reads
// three numbers, finds no further separator and leaves the fourth at 0. Results are not raised to
// 1 here; read_position does that.
int get_line_position_by_string(int width, int height, const char *text, int out[4])
{
    if (!text || !out)
        return -1;
    char buf[64];
    // The split writes terminators into the text, so it works on a copy and the JSON string stays
    // whole.
    qv_copy_text(buf, text);
    int v[4] = {0, 0, 0, 0};
    char *p = buf;
    for (int i = 0; i < 4 && p; i++) {
        char *end = std::strchr(p, ';');
        if (end)
            *end = '\0';
        // strtol stops at the first other character; a piece without digits reads 0.
        long n = std::strtol(p, nullptr, 10);
        // Where long has 64 bits, 3000000000 would not survive the cast; it is held at 2147483647.
        v[i] = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int>(n);
        p = end ? end + 1 : nullptr;
    }
    vca_coord_from_web(width, height, v[0], v[1], &out[0], &out[1]);
    vca_coord_from_web(width, height, v[2], v[3], &out[2], &out[3]);
    return 0;
}

// Only starts the query, with on_video_ipc_callback as its receiver. A missing body is turned into
// channel -1, so it shares the error answer of a bad channel.
void on_get_ipc_vca_line2(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? channel_or_zero(req.get(), "chnid") : -1;
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_query_channel(on_video_ipc_callback, REQ_CAMERA_VCA_LINE2_GET, chn, CGI_ANSWER_JSON);
}

void on_get_ipc_vca_line2_cb(int count, const void *payload)
{
    ipc_vca_line2 rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr owner(json_object_new_object());
    json_object *obj = owner.get();
    cgi_put_int(obj, "chnid", rec.chnid);
    cgi_put_int(obj, "width", rec.width);
    cgi_put_int(obj, "height", rec.height);
    cgi_put_int(obj, "sensitivity", rec.sensitivity);
    json_object *lines = json_object_new_array();
    for (int i = 0; lines && i < VCA2_LINES; i++) {
        const vca2_line &l = rec.line[i];
        json_object *o = json_object_new_object();
        cgi_put_int(o, "enable", l.enable);
        cgi_put_int(o, "objtype", l.objtype);
        cgi_put_int(o, "direction", l.direction);
        // Scaled with the size in this same record, not with the defaults of the set side.
        put_position(o, rec.width, rec.height, l.x1, l.y1, l.x2, l.y2);
        if (o)
            json_object_array_add(lines, o);
    }
    // Adding hands the array over to obj, so it is released by hand only when it could not be
    // added. json_object_put accepts null.
    if (obj && lines)
        json_object_object_add(obj, "line", lines);
    else
        json_object_put(lines);
    cgi_answer_json_done(obj, 1);
}

void on_set_ipc_vca_line2(char *data)
{
    JsonPtr req = cgi_web_json(data);
    ipc_vca_line2 rec;
    // Absent keys leave their fields untouched, so the clear decides what is sent for them,
    // reserved and padding bytes included.
    std::memset(&rec, 0, sizeof rec);
    int w = 0, h = 0;
    if (!req || fill_lines(req.get(), &rec, &w, &h) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // The actions are saved before the camera is asked and stay when it refuses the lines;
    // actions the database did not take stop the page.
    int stored = 0;
    // The channel mask comes from copy_chn, so fill_lines must have run. Without "dialog", stored
    // stays 0 and passes the check below.
    if (json_object *dialog = qv_json_get(req.get(), "dialog"))
        save_vca_dialog_data(kLineCrossingKind, dialog, video_mask_from_text(rec.copy_chn, sizeof rec.copy_chn),
                             &stored);
    if (stored < 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_call(on_video_ipc_callback, REQ_CAMERA_VCA_LINE2_SET, &rec, static_cast<int>(sizeof rec),
                  CGI_ANSWER_TEXT);
}

void on_get_ipc_vca_settings2(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    // The query names its channel "channel", while the set takes "chnid".
    int chn = channel_or_zero(req.get(), "channel");
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_query_channel(on_video_ipc_callback, REQ_CAMERA_VCA_SETTINGS2_GET, chn, CGI_ANSWER_JSON);
}

namespace {

// The record keeps one array per property and the page one object per box. The member pointer lets
// a single loop reach any of the arrays by box number.
struct box_key {
    const char *key;
    int32_t (ipc_vca_settings2::*arr)[VCA2_BOXES];
};
// Used by both the answer and the set, so a key added here is sent and accepted alike.
const box_key kBoxKeys[] = {
    {"minStartX", &ipc_vca_settings2::min_start_x}, {"minStartY", &ipc_vca_settings2::min_start_y},
    {"minWidth", &ipc_vca_settings2::min_width},    {"minHeight", &ipc_vca_settings2::min_height},
    {"maxStartX", &ipc_vca_settings2::max_start_x}, {"maxStartY", &ipc_vca_settings2::max_start_y},
    {"maxWidth", &ipc_vca_settings2::max_width},    {"maxHeight", &ipc_vca_settings2::max_height},
};

} // namespace

void on_get_ipc_vca_settings2_cb(int count, const void *payload)
{
    ipc_vca_settings2 rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr owner(json_object_new_object());
    json_object *obj = owner.get();
    cgi_put_int(obj, "fps", rec.fps);
    cgi_put_int(obj, "mode", rec.mode);
    cgi_put_int(obj, "installation", rec.installation);
    cgi_put_int(obj, "analysis", rec.analysis);
    cgi_put_int(obj, "width", rec.width);
    cgi_put_int(obj, "height", rec.height);
    json_object *boxes = json_object_new_array();
    for (int i = 0; boxes && i < VCA2_BOXES; i++) {
        json_object *o = json_object_new_object();
        // For box 2 and "minWidth" this reads rec.min_width[2]. Box values go out unscaled, unlike
        // line positions.
        for (const box_key &k : kBoxKeys)
            cgi_put_int(o, k.key, (rec.*k.arr)[i]);
        cgi_put_int(o, "width", rec.width);
        cgi_put_int(o, "height", rec.height);
        if (o)
            json_object_array_add(boxes, o);
    }
    if (obj && boxes)
        json_object_object_add(obj, "position", boxes);
    else
        json_object_put(boxes);
    cgi_answer_json_done(obj, 1);
}

void on_set_ipc_vca_settings2(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    ipc_vca_settings2 rec;
    std::memset(&rec, 0, sizeof rec);
    const int_key top[] = {{"chnid", &rec.chnid},
                           {"fps", &rec.fps},
                           {"mode", &rec.mode},
                           {"installation", &rec.installation},
                           {"analysis", &rec.analysis},
                           {"width", &rec.width},
                           {"height", &rec.height}};
    int bad = read_ints(req.get(), top) != 0 || copy_chn_text(req.get(), rec.copy_chn) != 0;
    json_object *boxes = qv_json_get(req.get(), "position");
    for (int i = 0; !bad && i < VCA2_BOXES; i++) {
        json_object *e = qv_json_array_get(boxes, i);
        for (const box_key &k : kBoxKeys) {
            // The target depends on both loops, so a one-entry table is built per key; an absent
            // key leaves the 0 from the clear.
            const int_key one[] = {{k.key, &(rec.*k.arr)[i]}};
            if (read_ints(e, one) != 0)
                bad = 1;
        }
    }
    if (bad) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_call(on_video_ipc_callback, REQ_CAMERA_VCA_SETTINGS2_SET, &rec, static_cast<int>(sizeof rec),
                  CGI_ANSWER_JSON);
}

// Any result other than 0, positive or negative, is answered as a failure.
void on_video_ok_failed_cb(int count, const void *payload)
{
    int32_t result;
    if (!cgi_first_record(count, payload, &result))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, result == 0 ? "OK" : "FAILED");
    cgi_callback_done(1);
}

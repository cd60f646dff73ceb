// Presets, tours and patterns of a PTZ camera, and the query of its presets, tours,
// patterns and run states. Tours of ordinary PTZ channels are also stored; presets,
// patterns and fisheye tours live in the camera only.

#include <climits>
#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "webcgi/ptz/ptz.h"
#include "webcgi/ptz/ptz_handlers.h"
#include "webcgi/ptz/ptz_records.h"
#include "webcgi/frontend/handler.h"

namespace {

// Widths of a preset name: in request 1253, and in the fisheye camera parameter.
constexpr size_t kPresetNameChars = 30;
// Both widths leave out the closing zero, so the buffers are one byte longer. A plain name of 40
// letters goes out as 30 in the record and as 31 in the camera parameter.
constexpr size_t kFisheyeNameChars = 31;

// The common keys of a tour request.
struct tour_request {
    int32_t chn;
    int32_t tour;     // tour number as given
    int32_t fisheye;
    int32_t stream;
};

// Reads "chn", "tourid" and the keys of the resource's stream (none, "streamId" alone, or
// "fisheyeType" and "streamId"); the channel must be 0..63 (it names the log record and, for
// some, the stored row). -1 refuses.
enum class tour_keys : uint8_t { plain, stream, fisheye };
int read_tour_request(json_object *req, tour_keys which, tour_request *t)
{
    const ptz_int_key keys[] = {
        {"chn", &t->chn}, {"tourid", &t->tour}, {"streamId", &t->stream}, {"fisheyeType", &t->fisheye}};
    // The resource's keys are a prefix of the list above: two, three or four entries. The order of
    // the list therefore matters; with "fisheyeType" moved before "streamId", the stream variant
    // would read the wrong key.
    int n = which == tour_keys::plain ? 2 : which == tour_keys::stream ? 3 : 4;
    // Keys outside the prefix are not read, so their fields are cleared here and go out as 0.
    t->stream = t->fisheye = 0;
    if (!req || ptz_get_ints(req, keys, n) != 0 || !ptz_channel_ok(t->chn))
        return -1;
    return 0;
}

// Requests count tours from 1, while the stored tours and the fisheye record count from 0. Callers
// that use tour - 1 as an index must pass this test first; otherwise a tour of 0 would become
// index -1.
bool tour_number_ok(int32_t tour) { return tour >= 1 && tour <= PTZ_TOUR_COUNT; }

// The points of a tour set: "rowsize" 0..48, taken up to the length of "path"; each point's
// numbers must be integers (absent ones read 0). The number of points, or -1 to refuse.
int read_tour_points(json_object *req, ptz_tour_point *points)
{
    int32_t rows;
    const ptz_int_key size_key[] = {{"rowsize", &rows}};
    // The limit protects the caller's array, which has room for PTZ_TOUR_POINTS points.
    if (ptz_get_ints(req, size_key) != 0 || rows < 0 || rows > PTZ_TOUR_POINTS)
        return -1;
    json_object *path = qv_json_get(req, "path");
    size_t len = qv_json_array_len(path);
    // A "rowsize" of 10 with four entries in "path" gives 4 points, and a "rowsize" of 2 gives 2.
    int n = static_cast<size_t>(rows) < len ? rows : static_cast<int>(len);
    for (int i = 0; i < n; i++) {
        json_object *p = qv_json_array_get(path, static_cast<size_t>(i));
        const ptz_int_key keys[] = {{"preset", &points[i].preset}, {"speed", &points[i].speed}, {"time", &points[i].time}};
        // An entry that is not an object refuses the whole tour. Points read before it are already
        // in the caller's array, so the caller must drop them on -1.
        if (ptz_get_ints(p, keys) != 0)
            return -1;
    }
    return n;
}

// A request sent without waiting, "OK", and its log record.
template <class T>
void send_and_log(int code, const T &payload, int param_type, int32_t chn)
{
    // "OK" here means that the request was sent, not that the camera carried it out, since nothing
    // waits for a reply.
    ptz_notify(code, payload);
    ptz_answer_ok();
    ptz_log(param_type, chn);
}

ptz_tour_action tour_action_of(const tour_request &t)
{
    ptz_tour_action act;
    // Clearing first makes the reserved words go out as 0.
    std::memset(&act, 0, sizeof act);
    act.channel = t.chn;
    act.tour = t.tour;
    act.fisheyeType = t.fisheye;
    act.streamId = t.stream;
    return act;
}

void run_tour_action(char *data, int code)
{
    JsonPtr req = cgi_web_json(data);
    tour_request t;
    // Run and stop do not test the tour's range and pass the number on as given. Clearing a tour
    // does test it, because there the number also selects a stored tour.
    if (read_tour_request(req.get(), tour_keys::fisheye, &t) != 0)
        return;
    send_and_log(code, tour_action_of(t), PTZ_LOG_PARAM_MOVE, t.chn);
}

json_object *tour_json(const ptz_tour_arrays &tour)
{
    json_object *list = json_object_new_array();
    // The first preset that is 0 or less ends the tour: presets 3, 7, 0, 9 give two points, and
    // the 9 is not answered. This matches the way tours are sent, with zeros after the last point.
    for (int i = 0; list && i < PTZ_TOUR_POINTS && tour.preset[i] > 0; i++) {
        json_object *p = json_object_new_object();
        if (!p)
            break;
        cgi_put_int(p, "preset_id", tour.preset[i]);
        cgi_put_int(p, "speed", tour.speed[i]);
        cgi_put_int(p, "timeout", tour.time[i]);
        json_object_array_add(list, p);
    }
    return list;
}

json_object *int_array(const int32_t *v, int n)
{
    json_object *list = json_object_new_array();
    for (int i = 0; list && i < n; i++)
        json_object_array_add(list, json_object_new_int(v[i]));
    return list;
}

} // namespace

int check_preset_op_info(json_object *req)
{
    // The rules are built on each call because the channel limit depends on "max_cameras". With 32
    // cameras channels 0 to 31 pass; with 0 the range is 0 to -1 and no channel does.
    const cgi_key_rule rules[] = {
        {"channelId", CGI_KEY_INT, 0, ptz_max_cameras() - 1},
        {"presetId", CGI_KEY_INT, 0, PTZ_PRESET_MAX},
        {"action", CGI_KEY_INT, 0, INT32_MAX},
        {"panSpeed", CGI_KEY_INT, 0, INT32_MAX},
        {"tiltSpeed", CGI_KEY_INT, 0, INT32_MAX},
        {"zoomSpeed", CGI_KEY_INT, 0, INT32_MAX},
        {"focusSpeed", CGI_KEY_INT, 0, INT32_MAX},
    };
    return cgi_check_keys(req, rules);
}

// The name "gate:2" is refused because of its colon. Bytes from 0x80 up pass, so UTF-8 names are
// accepted, and so is a null or empty name. The bytes are read as unsigned because otherwise those
// above 0x7f could count as negative and fall below 0x20.
int check_fisheye_preset_name(const char *name)
{
    // The camera value joins fields with ":" and the core service passes it on in a query
    // string: a name must not be able to add fields or parameters.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); p && *p; p++)
        if (*p < 0x20 || *p == 0x7f || std::strchr(":&=?#%", *p))
            return -1;
    return 0;
}

void on_preset_op(char *data)
{
    JsonPtr req = cgi_web_json(data, check_preset_op_info);
    if (!req)
        return;
    json_object *o = req.get();
    ptz_action act;
    std::memset(&act, 0, sizeof act);
    // "fisheyeType" and "streamId" have no rule in check_preset_op_info. They are first tested
    // here, as plain integers that read 0 when absent.
    const ptz_int_key keys[] = {
        {"channelId", &act.channel},     {"action", &act.action},       {"presetId", &act.preset},
        {"panSpeed", &act.panSpeed},     {"tiltSpeed", &act.tiltSpeed}, {"zoomSpeed", &act.zoomSpeed},
        {"focusSpeed", &act.focusSpeed}, {"fisheyeType", &act.fisheyeType}, {"streamId", &act.streamId},
    };
    if (ptz_get_ints(o, keys) != 0)
        return;
    const char *name = qv_json_get_string(o, "name");
    bool fisheye_name = act.fisheyeType == 1 && act.action == PTZ_ACTION_PRESET_SET;
    // The name is tested before anything is sent, so a refused one leaves both the preset and its
    // name on the camera unchanged. Names for ordinary presets skip this test, as they travel in
    // the record and not in the parameter value.
    if (fisheye_name && check_fisheye_preset_name(name) != 0)
        return;
    // For other actions the name field stays all zeros, even if the request has a "name".
    if (act.action == PTZ_ACTION_PRESET_SET)
        qv_copy_text(act.name, kPresetNameChars + 1, name);
    ptz_notify(REQ_PTZ_PRESET_OP, act);
    if (fisheye_name) {
        char cut[kFisheyeNameChars + 1];
        qv_copy_text(cut, name);
        char value[sizeof(ipc_common_param::value)];
        // Stream 2, preset 15 and the name "Gate" give "2:15:Gate". The name comes last and has
        // been checked for colons, so the value keeps exactly three fields.
        std::snprintf(value, sizeof value, "%d:%d:%s", act.streamId, act.preset, cut);
        // Naming the preset is all this does on the camera: a refusal must not read as done.
        ptz_set_camera_param(act.channel, "ipncptz=setfishpreset", value, ptz_param_answer::ok_or_error);
    } else {
        ptz_answer_ok();
    }
    // The log record follows either branch; on a fisheye stream it is sent whatever the camera
    // answered to the naming.
    ptz_log(PTZ_LOG_PARAM_SETTING, act.channel);
}

void on_set_ptz_tour_set(char *data)
{
    JsonPtr req = cgi_web_json(data);
    tour_request t;
    if (read_tour_request(req.get(), tour_keys::plain, &t) != 0 || !tour_number_ok(t.tour))
        return;
    ptz_tour_path path;
    std::memset(&path, 0, sizeof path);
    // The points go straight into the cleared record, so those after the last one given stay 0.
    int n = read_tour_points(req.get(), path.point);
    if (n < 0)
        return;
    path.channel = t.chn;
    path.tour = t.tour;
    path.count = n;
    // The database takes the tour's index and the request to the core service its number: tour 3
    // is stored under 2 and sent as 3. A failed store ends here, so the service is not sent a tour
    // that was not saved.
    if (merge_ptz_tour_points(qvpath::kDatabase, t.chn, t.tour - 1, path.point, n) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    send_and_log(REQ_PTZ_TOUR_SET, path, PTZ_LOG_PARAM_SETTING, t.chn);
}

void on_set_fish_ptz_tour_set(char *data)
{
    JsonPtr req = cgi_web_json(data);
    tour_request t;
    // This variant reads "streamId" but not "fisheyeType", since the resource itself is for
    // fisheye streams.
    if (read_tour_request(req.get(), tour_keys::stream, &t) != 0 || !tour_number_ok(t.tour))
        return;
    ptz_tour_point points[PTZ_TOUR_POINTS];
    int n = read_tour_points(req.get(), points);
    if (n < 0)
        return;
    fisheye_tour_set set;
    std::memset(&set, 0, sizeof set);
    set.channel = t.chn;
    set.streamId = t.stream;
    // Unlike in ptz_tour_path, this field is an index: tour 3 goes out as 2 and its points go into
    // tours[2]. The other seven tours stay zero.
    set.tour = t.tour - 1;
    ptz_tour_arrays &tour = set.tours[set.tour];
    // The points arrive one by one but are sent as three separate arrays, so point i is spread
    // over index i of each. The zeros after the last point mark the end of the tour.
    for (int i = 0; i < n; i++) {
        tour.preset[i] = points[i].preset;
        tour.time[i] = points[i].time;
        tour.speed[i] = points[i].speed;
    }
    send_and_log(REQ_PTZ_FISHEYE_TOUR_SET, set, PTZ_LOG_PARAM_SETTING, t.chn);
}

void on_set_ptz_tour_clear(char *data)
{
    JsonPtr req = cgi_web_json(data);
    tour_request t;
    if (read_tour_request(req.get(), tour_keys::fisheye, &t) != 0 || !tour_number_ok(t.tour))
        return;
    // The stored presets are cleared before the request is sent, and if that fails the service is
    // not asked to clear the tour.
    if (clear_ptz_tour_presets(qvpath::kDatabase, t.chn, t.tour - 1) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    send_and_log(REQ_PTZ_TOUR_CLEAR, tour_action_of(t), PTZ_LOG_PARAM_SETTING, t.chn);
}

void on_set_ptz_tour_run(char *data) { run_tour_action(data, REQ_PTZ_TOUR_RUN); }

void on_set_ptz_tour_stop(char *data) { run_tour_action(data, REQ_PTZ_TOUR_STOP); }

void on_set_ptz_pattern(char *data)
{
    JsonPtr req = cgi_web_json(data);
    ptz_action act;
    std::memset(&act, 0, sizeof act);
    int32_t action;
    // The action is read into a local because the request's number is not the one that is sent,
    // while the pattern number goes directly into the record's preset field.
    const ptz_int_key keys[] = {{"chn", &act.channel}, {"action", &action}, {"tourid", &act.preset}};
    if (!req || ptz_get_ints(req.get(), keys) != 0 || !ptz_channel_ok(act.channel))
        return;
    // Action 1 is sent as 21. An action outside 0 to 4 is not refused: it is sent as 0.
    act.action = ptz_pattern_action(action);
    send_and_log(REQ_PTZ_PATTERN_OP, act, PTZ_LOG_PARAM_SETTING, act.channel);
}

void on_get_ptz_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    // The channel and the stream must sit next to each other in this order, because the array
    // itself is the payload.
    int32_t q[2], fisheye;
    const ptz_int_key keys[] = {{"chn", &q[0]}, {"fisheyeType", &fisheye}, {"streamId", &q[1]}};
    if (!req || ptz_get_ints(req.get(), keys) != 0)
        return;
    // The ordinary query sends 4 bytes, the channel alone. The fisheye query sends all 8, channel
    // and stream.
    if (fisheye == 0)
        cgi_core_call(on_ptz_ipc_callback, REQ_PTZ_INFO_GET, q, 4, CGI_ANSWER_JSON);
    else
        cgi_core_call(on_ptz_ipc_callback, REQ_PTZ_FISHEYE_INFO_GET, q, 8, CGI_ANSWER_JSON);
}

void on_ptz_reply_info(int count, const void *payload)
{
    ptz_info_reply info;
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    // When no record came, the client still gets an answer, with status "Error" and none of the
    // lists, and the callback is reported done just as after a full answer.
    if (!cgi_first_record(count, payload, &info)) {
        cgi_put_str(obj.get(), "status", "Error");
        cgi_answer_json(obj.get());
        cgi_callback_done(1);
        return;
    }
    json_object *o = obj.get();
    cgi_put_str(o, "status", "OK");
    json_object *presets = json_object_new_array();
    // All 300 presets are listed, disabled ones too, so a preset is identified by its position in
    // the array.
    for (int i = 0; presets && i < PTZ_PRESET_COUNT; i++) {
        json_object *p = json_object_new_object();
        cgi_put_int(p, "enable", info.preset[i].enable);
        cgi_put_text(p, "name", info.preset[i].name);
        json_object_array_add(presets, p);
    }
    // All eight tours are listed, and an empty one appears as an empty array, so here too the
    // position tells which tour it is.
    json_object *tours = json_object_new_array();
    for (int t = 0; tours && t < PTZ_TOUR_COUNT; t++)
        json_object_array_add(tours, tour_json(info.tour[t]));
    json_object *patterns = json_object_new_array();
    for (int i = 0; patterns && i < PTZ_PATTERN_COUNT; i++) {
        json_object *p = json_object_new_object();
        cgi_put_int(p, "enable", info.pattern_enable[i]);
        json_object_array_add(patterns, p);
    }
    json_object *tour_status = json_object_new_array();
    for (int i = 0; tour_status && i < 5; i++)
        json_object_array_add(tour_status, int_array(info.tour_status[i], 8));
    // Adding a list hands it over to the answer object, which frees it together with itself, so
    // the lists must not be released separately. A list that could not be allocated shows up as
    // null in the answer.
    json_object_object_add(o, "PRESET", presets);
    json_object_object_add(o, "TOUR", tours);
    json_object_object_add(o, "PATTERN", patterns);
    json_object_object_add(o, "autoscan_status", int_array(info.autoscan_status, 5));
    json_object_object_add(o, "tour_status", tour_status);
    cgi_answer_json(o);
    cgi_callback_done(1);
}

// Plate detection settings, the camera's plate filter and its zoom state: relays to the
// camera side of the core service, one fixed record each way.

#include <climits>
#include <cstring>
#include <memory>

#include "platform/qvdb/qvdb_anpr.h"
#include "common/paths.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/plates/lpr_call.h"
#include "webcgi/video/plates/lpr_handlers.h"
#include "webcgi/frontend/common_services.h"
#include "webcgi/frontend/handler.h"

namespace {

// Moves plate detection settings between the page's JSON and the camera's fixed records. Field
// tables drive both directions, with hand-written steps for the nested lists. A handler fills a
// record, then lpr_call names the awaited answer, sends and waits; the matching callback converts
// the reply, writes the page's answer and ends the wait. Callbacks test lpr_awaited, so a reply
// that is not waited for is dropped. Saving settings takes the longest path: actions go to the
// database, then wildcards and settings go to the camera, with its password fetched in between
// when the request has none.
constexpr int64_t kMin = INT32_MIN;
constexpr int64_t kMax = INT32_MAX;

// The key is the member's own name turned to text, so renaming a member of anpr_settings also
// renames the key the pages see.
#define ANPR_INT(member) CGI_FIELD(anpr_settings, member, #member, 0, kMin, kMax)
#define ANPR_TEXT(member) CGI_TEXT(anpr_settings, member, #member, 0)

// The settings' plain keys in the answer's order, in three runs around the lists.
constexpr cgi_field kHeadList[] = {
    CGI_FIELD(anpr_settings, chnid, "chnid", CGI_FIELD_OUT, 0, 63),
    ANPR_INT(enable),
    ANPR_INT(resolution_width),
    ANPR_INT(resolution_height),
    ANPR_INT(area_x),
    ANPR_INT(area_y),
    ANPR_INT(area_width),
    ANPR_INT(area_height),
    ANPR_INT(day_night_mode_enable),
    ANPR_INT(scene),
    ANPR_INT(direction_enable),
    ANPR_INT(region_enable),
    ANPR_INT(roiid_enable),
    ANPR_INT(process_mode),
    ANPR_INT(repeat_check_time_value),
    ANPR_INT(repeat_check_time_unit),
    ANPR_INT(post_enable),
    ANPR_INT(post_type),
    ANPR_INT(post_tcp_port),
    ANPR_TEXT(post_http_user),
    // Never answered; a request without one keeps the camera's (the handler fills it).
    CGI_TEXT(anpr_settings, post_http_password, "post_http_password", CGI_FIELD_SECRET),
    ANPR_TEXT(post_http_url),
    ANPR_INT(confidence),
    ANPR_INT(night_mode_enable),
    ANPR_INT(night_mode_level),
    ANPR_INT(night_mode_starthour),
    ANPR_INT(night_mode_startminute),
    ANPR_INT(night_mode_stophour),
    ANPR_INT(night_mode_stopminute),
    ANPR_INT(night_mode_effective_mode),
};
constexpr cgi_field kMidList[] = {
    ANPR_TEXT(cur_area),
    CGI_FIELD(anpr_settings, in_night_mode, "in_night_mode", CGI_FIELD_OUT, kMin, kMax),
};
constexpr cgi_field kTailList[] = {
    ANPR_INT(platecolorEnable),
    ANPR_INT(vehicletypeEnable),
    ANPR_INT(vehiclecolorEnable),
    ANPR_INT(jsonSupport),
    CGI_FIELD(anpr_settings, irLedExternalSupport, "irLedExternalSupport", CGI_FIELD_OUT, kMin, kMax),
    ANPR_INT(vehicleEnhancement),
    ANPR_INT(vehicleBrandEnable),
    ANPR_INT(aitype),
};
// Three maps over one record: each covers only its own keys, so all three must be run to read or
// write the settings in full.
constexpr cgi_field_map kHead = cgi_fields(kHeadList, sizeof(anpr_settings));
constexpr cgi_field_map kMid = cgi_fields(kMidList, sizeof(anpr_settings));
constexpr cgi_field_map kTail = cgi_fields(kTailList, sizeof(anpr_settings));

// Areas: the pages read preset areas' bottom edge as "endy" and send "endY" for both lists.
#define AREA_INT(member, key) CGI_FIELD(anpr_area_item, member, key, 0, kMin, kMax)
constexpr cgi_field kAreaList[] = {
    CGI_TEXT(anpr_area_item, name, "name", 0), AREA_INT(startX, "startX"), AREA_INT(startY, "startY"),
    AREA_INT(endX, "endX"), AREA_INT(endY, "endY"),
};
// Used for answers only: a request's preset groups are read with kArea, the same table as roi.
constexpr cgi_field kPresetAnswerList[] = {
    CGI_TEXT(anpr_area_item, name, "name", 0), AREA_INT(startX, "startX"), AREA_INT(startY, "startY"),
    AREA_INT(endX, "endX"), AREA_INT(endY, "endy"),
};
constexpr cgi_field kPolygonList[] = {
    CGI_TEXT(anpr_polygon_item, name, "name", 0),
    CGI_TEXT(anpr_polygon_item, polygonX, "polygonX", 0),
    CGI_TEXT(anpr_polygon_item, polygonY, "polygonY", 0),
};
constexpr cgi_field_map kArea = cgi_fields(kAreaList, sizeof(anpr_area_item));
constexpr cgi_field_map kPresetAnswer = cgi_fields(kPresetAnswerList, sizeof(anpr_area_item));
constexpr cgi_field_map kPolygon = cgi_fields(kPolygonList, sizeof(anpr_polygon_item));

// One wildcard as the pages send it; the record keeps its parts in three arrays.
struct wildcard {
    int32_t enable;
    int32_t cr_count;
    // Copied whole with memcpy to and from the record's format array, so the two must stay the
    // same size.
    char format[16];
};
constexpr cgi_field kWildcardList[] = {
    CGI_FIELD(wildcard, enable, "enable", 0, kMin, kMax),
    CGI_FIELD(wildcard, cr_count, "cr_count", 0, kMin, kMax),
    CGI_TEXT(wildcard, format, "format", 0),
};
constexpr cgi_field_map kWildcard = cgi_fields(kWildcardList, sizeof(wildcard));

constexpr cgi_field kWildcardsList[] = {
    CGI_FIELD(anpr_wildcards, chnid, "chnid", CGI_FIELD_OUT, 0, 63),
    CGI_FIELD(anpr_wildcards, filter, "filter", 0, kMin, kMax),
    CGI_FIELD(anpr_wildcards, maxPlateCharNum, "maxPlateCharNum", 0, kMin, kMax),
};
constexpr cgi_field_map kWildcards = cgi_fields(kWildcardsList, sizeof(anpr_wildcards));

// Fills up to n records of an array of objects; a missing or null element leaves its
// record zero.
template <class T>
int records_from_json(json_object *arr, const cgi_field_map &map, T *recs, size_t n)
{
    // Stops at the shorter of the two lengths: elements past n are ignored, and records past the
    // end of the array keep what the caller put there. A bad element returns at once with the
    // earlier records already filled.
    for (size_t i = 0; i < n && i < qv_json_array_len(arr); i++) {
        json_object *el = qv_json_array_get(arr, i);
        if (el && cgi_fields_from_json(map, el, &recs[i]) != 0)
            return -1;
    }
    return 0;
}

// Writes all n records, blank ones included, so an element's position matches its index in the
// record. The new array passes to the caller, which hands it to a parent object; it is null if it
// could not be created.
template <class T>
json_object *records_to_json(const cgi_field_map &map, const T *recs, size_t n)
{
    json_object *arr = json_object_new_array();
    for (size_t i = 0; arr && i < n; i++) {
        json_object *o = json_object_new_object();
        cgi_fields_to_json(map, &recs[i], o);
        json_object_array_add(arr, o);
    }
    return arr;
}

// Both values lie in the tail keys, so for a request this gives a useful result only after kTail
// has been read.
bool takes_polygons(const anpr_settings &s) { return s.jsonSupport != 0 && on_cgi_is_qv_lpr(s.aitype); }

// A request with a channel: its JSON error answered when it does not parse or names none.
int channel_request(char *data, int32_t *chn)
{
    JsonPtr req = cgi_web_json(data);
    *chn = req ? lpr_channel(req.get(), "chnid") : -1;
    if (*chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return -1;
    }
    return 0;
}

// The address of the local chn stays valid for the whole wait, as lpr_call returns only after it.
// A refused request has already been answered by channel_request, so nothing more is written here.
void channel_query(char *data, int code)
{
    int32_t chn;
    if (channel_request(data, &chn) == 0)
        lpr_call(code, &chn, static_cast<int>(sizeof chn), CGI_ANSWER_JSON);
}

// "OK" or "FAILED" from the first word of a set answer.
void set_answer(int count, const void *payload)
{
    // The text is written before the wait is ended. A reply with no usable first word does
    // neither, which leaves the error answer to lpr_call.
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, status == 0 ? "OK" : "FAILED");
    cgi_callback_done(1);
}

} // namespace

// A missing key means channel 0, while a value that is no integer from 0 to 63 gives -1: {} gives
// 0, {"chnid": 5} gives 5 and {"chnid": 64} gives -1. Callers must test for a negative result.
int lpr_channel(json_object *req, const char *key)
{
    json_object *v = qv_json_get(req, key);
    int32_t chn = 0;
    if (v && cgi_json_int_in(v, 0, 63, &chn) != 0)
        return -1;
    return chn;
}

// Adds the keys in the order of the answer, which is why the plain fields are split into three
// runs. The caller owns the returned object; null means it could not be created.
json_object *anpr_settings_to_json(const anpr_settings &s)
{
    json_object *obj = json_object_new_object();
    if (!obj)
        return nullptr;
    cgi_fields_to_json(kHead, &s, obj);
    json_object *region = json_object_new_array();
    // A region may fill its field to the last byte with no terminator, so the length is bounded by
    // the field size.
    for (int i = 0; region && i < ANPR_REGIONS; i++)
        json_object_array_add(region, json_object_new_string_len(s.region[i], static_cast<int>(qv_field_len(
                                                                                   s.region[i], sizeof s.region[i]))));
    json_object_object_add(obj, "region", region);
    cgi_fields_to_json(kMid, &s, obj);
    json_object_object_add(obj, "roi", records_to_json(kArea, s.roi, ANPR_AREAS));
    json_object *preset = json_object_new_array();
    for (int g = 0; preset && g < ANPR_PRESET_GROUPS; g++)
        json_object_array_add(preset, records_to_json(kPresetAnswer, s.preset[g], ANPR_AREAS));
    json_object_object_add(obj, "preset", preset);
    cgi_fields_to_json(kTail, &s, obj);
    if (takes_polygons(s))
        json_object_object_add(obj, "normalPolygons", records_to_json(kPolygon, s.normalPolygons, ANPR_AREAS));
    return obj;
}

// Expects a zeroed record, since short lists leave the remaining entries alone. On -1 the record
// may be half filled and must not be sent. The caller sets the channel afterwards.
int anpr_settings_from_json(json_object *req, anpr_settings *out)
{
    if (cgi_fields_from_json(kHead, req, out) != 0 || cgi_fields_from_json(kMid, req, out) != 0 ||
        cgi_fields_from_json(kTail, req, out) != 0)
        return -1;
    json_object *region = qv_json_get(req, "region");
    // Null elements keep their place: from [null, "A"] region[0] stays blank and region[1] is set.
    // Any other element that is not text refuses the request.
    for (size_t i = 0; i < ANPR_REGIONS && i < qv_json_array_len(region); i++) {
        json_object *el = qv_json_array_get(region, i);
        if (el && !qv_json_is_text(el))
            return -1;
        if (el)
            qv_copy_text(out->region[i], qv_json_text(el));
    }
    if (records_from_json(qv_json_get(req, "roi"), kArea, out->roi, ANPR_AREAS) != 0)
        return -1;
    json_object *preset = qv_json_get(req, "preset");
    for (size_t g = 0; g < ANPR_PRESET_GROUPS && g < qv_json_array_len(preset); g++)
        if (records_from_json(qv_json_array_get(preset, g), kArea, out->preset[g], ANPR_AREAS) != 0)
            return -1;
    // Tested on the record being filled, so it must stay after the kTail read at the top; before
    // that, jsonSupport would still be 0 in a zeroed record and the polygons would be skipped.
    if (takes_polygons(*out) &&
        records_from_json(qv_json_get(req, "normalPolygons"), kPolygon, out->normalPolygons, ANPR_AREAS) != 0)
        return -1;
    return 0;
}

int anpr_wildcards_from_json(json_object *obj, anpr_wildcards *out)
{
    int chn = obj ? lpr_channel(obj, "chnid") : -1;
    if (chn < 0 || cgi_fields_from_json(kWildcards, obj, out) != 0)
        return -1;
    out->chnid = chn;
    json_object *arr = qv_json_get(obj, "wildcards");
    for (size_t i = 0; i < ANPR_WILDCARDS && i < qv_json_array_len(arr); i++) {
        // Fresh and zeroed for each element, so a key missing from one wildcard does not take the
        // value of the one before. The parts then go to index i of the record's three arrays.
        wildcard w;
        std::memset(&w, 0, sizeof w);
        json_object *el = qv_json_array_get(arr, i);
        if (el && cgi_fields_from_json(kWildcard, el, &w) != 0)
            return -1;
        out->enable[i] = w.enable;
        out->cr_count[i] = w.cr_count;
        std::memcpy(out->format[i], w.format, sizeof w.format);
    }
    return 0;
}

// Sends without waiting, so 0 means the request was read and sent, not that the camera took it. As
// its answer code is not awaited, on_set_ipc_anpr_wildcards_cb drops the reply.
int cgi_set_anpr_format_info(json_object *obj)
{
    anpr_wildcards w;
    std::memset(&w, 0, sizeof w);
    if (anpr_wildcards_from_json(obj, &w) != 0)
        return -1;
    cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_ANPR_FORMAT_SET, &w, static_cast<int>(sizeof w));
    return 0;
}

void on_get_anpr_settings(char *data) { channel_query(data, REQ_ANPR_SETTINGS_GET); }

void on_set_anpr_settings(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? lpr_channel(req.get(), "chnid") : -1;
    auto rec = std::make_unique<anpr_settings>();
    std::memset(rec.get(), 0, sizeof *rec);
    // The record is checked before anything is stored or sent, so a refused request
    // changes nothing.
    if (chn < 0 || anpr_settings_from_json(req.get(), rec.get()) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    rec->chnid = chn;

    if (json_object *dialog = qv_json_get(req.get(), "dialog")) {
        // The plate event's switch is the settings' own "enable", not a key of its actions.
        if (json_object_is_type(dialog, json_type_object))
            json_object_object_del(dialog, "enable");
        event_action_info row;
        int stored = 0;
        save_anpr_dialog_data(dialog, &row, QVDB_ANPR_MODE_MIN, chn, &stored);
        // Actions the database did not take: neither the camera nor the page is told otherwise.
        if (stored < 0) {
            cgi_error_to_webserver(CGI_ANSWER_JSON);
            return;
        }
    }
    // The wildcards go to the channel named by formatData's own chnid; the outer request's channel
    // is not passed on.
    if (json_object *format = qv_json_get(req.get(), "formatData"))
        cgi_set_anpr_format_info(format);

    if (rec->post_http_password[0] == '\0') {
        // Without the camera's own password the set would clear it.
        auto now = std::make_unique<anpr_settings>();
        // Capture use makes the callback keep the record instead of answering the page, which is
        // still to hear the result of the set. CGI_ANSWER_NONE keeps lpr_call from writing an
        // error, so the one below is the only answer.
        if (lpr_call(REQ_ANPR_SETTINGS_GET, &chn, static_cast<int>(sizeof chn), CGI_ANSWER_NONE,
                     lpr_answer_use::capture) == 0 ||
            !lpr_captured_settings(now.get())) {
            cgi_error_to_webserver(CGI_ANSWER_JSON);
            return;
        }
        std::memcpy(rec->post_http_password, now->post_http_password, sizeof rec->post_http_password);
    }
    lpr_call(REQ_ANPR_SETTINGS_SET, rec.get(), static_cast<int>(sizeof *rec), CGI_ANSWER_JSON);
}

void on_get_anpr_settings_cb(int count, const void *payload)
{
    auto rec = std::make_unique<anpr_settings>();
    if (!cgi_first_record(count, payload, rec.get()))
        return;
    // The awaited code is the request's plus 5000, here 3289 and 8289. With neither use awaited
    // the record is dropped and no wait is ended.
    if (lpr_awaited(REQ_ANPR_SETTINGS_GET + 5000, lpr_answer_use::capture)) {
        // Must come before cgi_callback_done: that call ends the handler's wait, and the handler
        // reads the capture right after it.
        lpr_capture_settings(*rec);
        cgi_callback_done(1);
    } else if (lpr_awaited(REQ_ANPR_SETTINGS_GET + 5000, lpr_answer_use::write)) {
        JsonPtr obj(anpr_settings_to_json(*rec));
        cgi_answer_json_done(obj.get(), 1);
    }
}

void on_set_anpr_settings_cb(int count, const void *payload)
{
    if (lpr_awaited(REQ_ANPR_SETTINGS_SET + 5000, lpr_answer_use::write))
        set_answer(count, payload);
}

void on_get_ipc_zoom_state(char *data) { channel_query(data, REQ_CAMERA_ZOOM_STATE_GET); }

void on_get_ipc_zoom_state_cb(int count, const void *payload)
{
    ipc_zoom_state z;
    if (!lpr_awaited(REQ_CAMERA_ZOOM_STATE_GET + 5000, lpr_answer_use::write) || !cgi_first_record(count, payload, &z))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "chnid", z.chnid);
    cgi_put_int(obj.get(), "state", z.state);
    cgi_put_int(obj.get(), "zoomNumber", z.zoomNumber);
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_ipc_anpr_wildcards(char *data) { channel_query(data, REQ_CAMERA_ANPR_FORMAT_GET); }

void on_get_ipc_anpr_wildcards_cb(int count, const void *payload)
{
    anpr_wildcards w;
    if (!lpr_awaited(REQ_CAMERA_ANPR_FORMAT_GET + 5000, lpr_answer_use::write) ||
        !cgi_first_record(count, payload, &w))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_fields_to_json(kWildcards, &w, obj.get());
    // Reverses the split made in anpr_wildcards_from_json: entry i of the three arrays becomes one
    // object. Every member is set in the loop, so the list needs no zeroing.
    wildcard list[ANPR_WILDCARDS];
    for (int i = 0; i < ANPR_WILDCARDS; i++) {
        list[i].enable = w.enable[i];
        list[i].cr_count = w.cr_count[i];
        std::memcpy(list[i].format, w.format[i], sizeof list[i].format);
    }
    // The new array passes to obj, so it is built only when there is an object to own it.
    if (obj)
        json_object_object_add(obj.get(), "wildcards", records_to_json(kWildcard, list, ANPR_WILDCARDS));
    cgi_answer_json_done(obj.get(), 1);
}

void on_set_ipc_anpr_wildcards(char *data)
{
    JsonPtr req = cgi_web_json(data);
    anpr_wildcards w;
    std::memset(&w, 0, sizeof w);
    if (!req || anpr_wildcards_from_json(req.get(), &w) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // Sends the same record and request as cgi_set_anpr_format_info but waits, so the page gets
    // the camera's status through the callback below.
    lpr_call(REQ_CAMERA_ANPR_FORMAT_SET, &w, static_cast<int>(sizeof w), CGI_ANSWER_JSON);
}

void on_set_ipc_anpr_wildcards_cb(int count, const void *payload)
{
    if (lpr_awaited(REQ_CAMERA_ANPR_FORMAT_SET + 5000, lpr_answer_use::write))
        set_answer(count, payload);
}

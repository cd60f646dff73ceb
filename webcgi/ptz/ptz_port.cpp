// A channel's PTZ configuration: the RS-485 serial port and the stored speeds, kept in the
// database, and the camera's PTZ basic settings, read and written through the core service.

#include <climits>
#include <cstring>

#include "common/paths.h"
#include "webcgi/ptz/ptz.h"
#include "webcgi/ptz/ptz_handlers.h"
#include "webcgi/ptz/ptz_records.h"
#include "webcgi/frontend/handler.h"

namespace {

// In answer order; every setting is required by a port set, the channel comes from "chnid".
constexpr cgi_field kPortFieldList[] = {
    CGI_FIELD(ptz_port_info, channel, "camId", CGI_FIELD_OUT, 0, 63),
    CGI_FIELD(ptz_port_info, connectType, "connectType", CGI_FIELD_REQUIRED, 0, 1),
    CGI_FIELD(ptz_port_info, baudRate, "baudRate", CGI_FIELD_REQUIRED, 0, INT32_MAX),
    CGI_FIELD(ptz_port_info, dataBits, "dataBits", CGI_FIELD_REQUIRED, 5, 8),
    CGI_FIELD(ptz_port_info, stopBits, "stopBits", CGI_FIELD_REQUIRED, 0, INT32_MAX),
    CGI_FIELD(ptz_port_info, parityType, "parityType", CGI_FIELD_REQUIRED, 0, 2),
    CGI_FIELD(ptz_port_info, protocol, "protocol", CGI_FIELD_REQUIRED, 0, 13),
    CGI_FIELD(ptz_port_info, address, "address", CGI_FIELD_REQUIRED, 0, INT32_MAX),
};
// One map serves the request check, the reading of a set and the answer of a get, so a changed
// range or key affects all three.
constexpr cgi_field_map kPortFields = cgi_fields(kPortFieldList, sizeof(ptz_port_info));

// The key "foucs_speed" is part of the web interface as spelled, in requests and answers alike,
// and clients depend on it. The channel has no entry here: the handlers take it from "camId"
// through speed_channel.
constexpr cgi_field kSpeedFieldList[] = {
    CGI_FIELD(ptz_speed_info, pan, "pan_speed", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(ptz_speed_info, tilt, "tilt_speed", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(ptz_speed_info, zoom, "zoom_speed", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(ptz_speed_info, focus, "foucs_speed", 0, INT32_MIN, INT32_MAX),
};
constexpr cgi_field_map kSpeedFields = cgi_fields(kSpeedFieldList, sizeof(ptz_speed_info));

// The member's name is also its JSON key, so renaming a member of ptz_basic changes the web
// interface.
#define PTZ_BASIC_SETTING(member) CGI_FIELD(ptz_basic, member, #member, 0, INT32_MIN, INT32_MAX)
// In answer order; "status" is only answered, "channelMask" only sent.
constexpr cgi_field kBasicFieldList[] = {
    CGI_FIELD(ptz_basic, status, "status", CGI_FIELD_OUT, INT32_MIN, INT32_MAX),
    PTZ_BASIC_SETTING(chnId),
    PTZ_BASIC_SETTING(zoomStatus),
    PTZ_BASIC_SETTING(panTiltStatus),
    PTZ_BASIC_SETTING(presetStatus),
    PTZ_BASIC_SETTING(patrolStatus),
    PTZ_BASIC_SETTING(patternStatus),
    PTZ_BASIC_SETTING(autoScanStatus),
    PTZ_BASIC_SETTING(presetFreezing),
    PTZ_BASIC_SETTING(presetSpeed),
    PTZ_BASIC_SETTING(manualSpeed),
    PTZ_BASIC_SETTING(patrolRecovering),
    PTZ_BASIC_SETTING(patrolRecoveryTime),
    PTZ_BASIC_SETTING(focusMode),
    PTZ_BASIC_SETTING(minFocusDistance),
    PTZ_BASIC_SETTING(resumeTime),
    PTZ_BASIC_SETTING(fanWorkingMode),
    CGI_TEXT(ptz_basic, channelMask, "channelMask", CGI_FIELD_IN),
};
#undef PTZ_BASIC_SETTING
constexpr cgi_field_map kBasicFields = cgi_fields(kBasicFieldList, sizeof(ptz_basic));

// The record's answered fields as the JSON answer.
template <class T>
void answer_fields(const cgi_field_map &map, const T &rec)
{
    // The JsonPtr owns the object and frees it on return, after the answer has been written. If
    // that answer fails, the general JSON error goes out in its place.
    JsonPtr obj(json_object_new_object());
    cgi_fields_to_json(map, &rec, obj.get());
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
}

// The speed row's channel from "camId" (0..63); -1 refuses.
int32_t speed_channel(json_object *req)
{
    int32_t chn;
    const ptz_int_key keys[] = {{"camId", &chn}};
    // The read must succeed before chn is tested, because a failed read may leave it unset. An
    // absent "camId" reads 0 and so means channel 0, while 64 or -1 is refused.
    if (!req || ptz_get_ints(req, keys) != 0 || !ptz_channel_ok(chn))
        return -1;
    return chn;
}

} // namespace

int check_ptzport_info(json_object *req)
{
    // "cnt" may be any 32-bit integer here, negative ones included, and "chnid" need only be
    // present. on_set_ptzport_info limits the count and tests the entries one by one.
    if (cgi_json_int_in(qv_json_get(req, "cnt"), INT32_MIN, INT32_MAX, nullptr) != 0 || !qv_json_get(req, "chnid"))
        return -1;
    return cgi_fields_check(kPortFields, req);
}

void on_get_ptzport_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn = ptz_web_chnid_or_error(req.get());
    if (chn < 0)
        return;
    ptz_port_info row;
    std::memset(&row, 0, sizeof row);
    // An unreadable row is an error here, unlike in on_get_ptz_speed, which then answers zeros.
    if (read_ptz_port(qvpath::kDatabase, &row, chn) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    answer_fields(kPortFields, row);
}

void on_set_ptzport_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ptzport_info);
    if (!req)
        return;
    json_object *o = req.get();
    ptz_port_info row;
    std::memset(&row, 0, sizeof row);
    // The channel is an answer-only field, so it stays 0 in this row. The mask built below tells
    // copy_ptz_port which channels the settings are for.
    if (cgi_fields_from_json(kPortFields, o, &row) != 0)
        return;
    // Every listed channel gets the same row in one transaction; entries that name no
    // channel 0..63 are skipped, and the list ends where the array does.
    int32_t cnt = qv_json_get_int(o, "cnt");
    json_object *list = qv_json_get(o, "chnid");
    // The smaller of "cnt" and the array length wins: with three entries, a "cnt" of 5 reads
    // three, 2 reads two and -1 reads none. The sign is tested before the cast, since a negative
    // number would turn into a huge size_t.
    size_t n = qv_json_array_len(list);
    if (cnt >= 0 && static_cast<size_t>(cnt) < n)
        n = static_cast<size_t>(cnt);
    else if (cnt < 0)
        n = 0;
    // chns keeps the order and the repeats of the request, while the mask holds a channel once.
    // The list [3, 3, 70, 5] with "cnt" 4 gives chns 3, 3, 5 and mask 0x28 (bits 3 and 5), so
    // channel 3 is stored once but notified and logged twice. The limit of 64 in the loop keeps
    // repeats from running past the array.
    int32_t chns[64];
    int used = 0;
    uint64_t mask = 0;
    for (size_t i = 0; i < n && used < 64; i++) {
        int32_t chn;
        if (cgi_json_int_in(qv_json_array_get(list, i), 0, 63, &chn) != 0)
            continue;
        chns[used++] = chn;
        // The constant must be 64 bits wide, because the shift goes up to 63.
        mask |= 1ULL << chn;
    }
    // The store comes first: if it fails, no change notice and no log record is sent for any
    // channel.
    if (copy_ptz_port(qvpath::kDatabase, &row, mask) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    for (int i = 0; i < used; i++) {
        ptz_notify(REQ_PTZ_PORT_CHANGED, chns[i]);
        ptz_log(PTZ_LOG_PARAM_SETTING, chns[i]);
    }
    ptz_answer_ok();
}

void on_get_ptz_speed(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn = speed_channel(req.get());
    if (chn < 0)
        return;
    // A row that cannot be read answers zeros.
    ptz_speed_info row;
    std::memset(&row, 0, sizeof row);
    // The result is ignored on purpose: the cleared row is what gets answered when nothing could
    // be read.
    read_ptz_speed(qvpath::kDatabase, &row, chn);
    answer_fields(kSpeedFields, row);
}

void on_set_ptz_speed(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn = speed_channel(req.get());
    if (chn < 0)
        return;
    // The request is read into a record of its own, so that a refused value ends the handler
    // before the stored row is touched.
    ptz_speed_info speeds;
    std::memset(&speeds, 0, sizeof speeds);
    if (cgi_fields_from_json(kSpeedFields, req.get(), &speeds) != 0)
        return;
    ptz_speed_info row;
    std::memset(&row, 0, sizeof row);
    // The stored row is read first so that anything in it besides the fields assigned below is
    // written back as it was. If the read fails, the new row starts from zeros.
    read_ptz_speed(qvpath::kDatabase, &row, chn);
    // The channel is set explicitly because the row may still be all zeros after a failed read.
    row.channel = chn;
    row.pan = speeds.pan;
    row.tilt = speeds.tilt;
    row.zoom = speeds.zoom;
    row.focus = speeds.focus;
    if (write_ptz_speed(qvpath::kDatabase, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    ptz_answer_ok();
    ptz_log(PTZ_LOG_PARAM_SETTING, chn);
}

void on_cgi_get_ptz_basic(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn;
    const ptz_int_key keys[] = {{"chnId", &chn}};
    // "chnId" is not limited to 0..63 in this handler: any 32-bit integer goes on to the core
    // service, and an absent key asks for channel 0.
    if (!req || ptz_get_ints(req.get(), keys) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The channel has been copied out, so the parsed request can be freed before the call that
    // waits for the core service.
    req.reset();
    cgi_core_query_channel(on_ptz_ipc_callback, REQ_PTZ_BASIC_GET, chn, CGI_ANSWER_JSON);
}

void on_cgi_set_ptz_basic(char *data)
{
    JsonPtr req = cgi_web_json(data);
    ptz_basic basic;
    std::memset(&basic, 0, sizeof basic);
    // "status" is never taken from the request: it goes out as 0.
    if (!req || cgi_fields_from_json(kBasicFields, req.get(), &basic) != 0) {
        // A refused request gets an error answer here, whereas the speed handlers return without
        // writing one.
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The record now holds the settings itself, channelMask included as an array inside it, so the
    // JSON is no longer needed during the call.
    req.reset();
    cgi_core_call(on_ptz_ipc_callback, REQ_PTZ_BASIC_SET, &basic, static_cast<int>(sizeof basic), CGI_ANSWER_JSON);
}

void on_cgi_get_ptz_basic_cb(int count, const void *payload)
{
    ptz_basic basic;
    if (!cgi_first_record(count, payload, &basic))
        return;
    JsonPtr obj(json_object_new_object());
    // The same map fills the request of on_cgi_set_ptz_basic. In this direction it leaves out
    // channelMask, which is marked for input, and adds status, which is marked for output.
    cgi_fields_to_json(kBasicFields, &basic, obj.get());
    cgi_answer_json_done(obj.get(), 1);
}

void on_cgi_set_ptz_basic_cb(int count, const void *payload) { cgi_decode_status_json(count, payload); }

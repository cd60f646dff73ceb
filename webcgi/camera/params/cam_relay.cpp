// The request readers shared by the camera-side settings, the parameter relay ("/2023",
// "/2024"), and the small decoders of the GUI command, chip code and motion state.

#include <cstring>
#include <string>

#include "common/clock.h"
#include "common/text.h"
#include "webcgi/camera/params/cam_param_handlers.h"

// An absent value counts as success and leaves *out alone, so the caller must set its default
// first. A value that is present but wrong gives a nonzero result, which callers treat as a
// refusal.
int cam_json_int(json_object *v, int32_t *out)
{
    if (!v)
        return 0;
    return cgi_json_int_in(v, INT32_MIN, INT32_MAX, out);
}

// Follows the same rule as cam_json_int: an absent text returns 0 and the field keeps what it
// held.
int cam_json_text(json_object *v, char *field, size_t size)
{
    if (!v)
        return 0;
    // A NUL inside would end the C text early and store another value than was sent.
    if (!qv_json_is_text(v))
        return -1;
    qv_copy_text(field, size, qv_json_text(v));
    return 0;
}

// A null object succeeds without touching rec, so a caller that needs an object must test for it.
// Any other JSON type is refused before the field map is applied.
int cam_json_record(const cgi_field_map &map, json_object *obj, void *rec)
{
    if (!obj)
        return 0;
    if (!json_object_is_type(obj, json_type_object))
        return -1;
    return cgi_fields_from_json(map, obj, rec);
}

// Entries past n are ignored, and places without a value keep what the caller put in the list. On
// a wrong entry the earlier ones are already written, so the list must not be used after -1.
int cam_json_channels(json_object *arr, int32_t *list, int n)
{
    size_t len = qv_json_array_len(arr);
    for (size_t i = 0; i < len && i < static_cast<size_t>(n); i++)
        if (cam_json_int(qv_json_array_get(arr, i), &list[i]) != 0)
            return -1;
    return 0;
}

// Returns how many channels were stored, or -1 for a wrong value. With cnt 3 and chnid [2, 70, 5,
// 6] the fourth entry is never reached, 70 is dropped, and the list becomes 2, 5 with the result
// 2. Entries past the result are not written.
int cam_pick_channels(json_object *req, int32_t *list)
{
    int32_t cnt = 0;
    if (cam_json_int(qv_json_get(req, "cnt"), &cnt) != 0)
        return -1;
    json_object *ids = qv_json_get(req, "chnid");
    size_t len = qv_json_array_len(ids);
    int n = 0;
    // The cast makes this a signed comparison. Against an unsigned index a negative cnt would turn
    // into a huge number and lift the limit; this way it selects nothing, as does an absent cnt.
    for (size_t i = 0; i < len && i < CAM_CHANNEL_LIST && static_cast<int64_t>(i) < cnt; i++) {
        int32_t chn = -1;
        json_object *v = qv_json_array_get(ids, i);
        // An empty entry is refused here, although cam_json_int alone would accept it as absent.
        if (!v || cam_json_int(v, &chn) != 0)
            return -1;
        // Out-of-range numbers are skipped, not refused, and n moves on only for stored ones, so
        // the list has no gaps.
        if (chn >= 0 && chn < CAM_CHANNEL_LIST)
            list[n++] = chn;
    }
    return n;
}

// ---- Parameter relay ----

constexpr cgi_field kCamChannelReqList[] = {
    CAM_INT(cam_channel_req, id, "id", 0),
};
const cgi_field_map kCamChannelReqFields = cgi_fields(kCamChannelReqList, sizeof(cam_channel_req));

// The order matters: the read map takes the first four entries, so "value" must stay last and a
// key added for both must go before it.
constexpr cgi_field kCommonParamList[] = {
    CAM_INT(ipc_common_param, id, "id", 0),
    CGI_TEXT(ipc_common_param, pagename, "pagename", 0),
    CGI_TEXT(ipc_common_param, httpname, "httpname", 0),
    CGI_TEXT(ipc_common_param, key, "key", 0),
    CGI_TEXT(ipc_common_param, value, "value", 0),
};
// The read takes every key but "value".
const cgi_field_map kCommonParamGetFields = {kCommonParamList, 4, sizeof(ipc_common_param)};
const cgi_field_map kCommonParamSetFields = cgi_fields(kCommonParamList, sizeof(ipc_common_param));

constexpr cgi_field kGuiCommandList[] = {
    CGI_TEXT(gui_command, cmd, "cmd", 0),
};
const cgi_field_map kGuiCommandFields = cgi_fields(kGuiCommandList, sizeof(gui_command));

// Gives the wait in milliseconds before a set of this key: 2000 for the two exact names, 0 for the
// rest.
int cam_param_set_pause_ms(const char *key)
{
    return std::strcmp(key, "ratecontrol1") == 0 || std::strcmp(key, "ratecontrol2") == 0 ? 2000 : 0;
}

namespace {

int build_param_get(json_object *req, void *payload)
{
    auto *p = static_cast<ipc_common_param *>(payload);
    if (cgi_fields_from_json(kCommonParamGetFields, req, p) != 0)
        return CAM_REFUSED;
    // Tells the core service that no page name was given; it has to be worked out after the fields
    // are read.
    p->flag = p->pagename[0] == '\0' ? 1 : 0;
    return sizeof *p;
}

int build_param_set(json_object *req, void *payload)
{
    auto *p = static_cast<ipc_common_param *>(payload);
    if (cgi_fields_from_json(kCommonParamSetFields, req, p) != 0)
        return CAM_REFUSED;
    // The wait comes after the fields are accepted, so a refused request costs no time. It blocks
    // the calling thread until the builder returns.
    int pause = cam_param_set_pause_ms(p->key);
    if (pause > 0)
        qv_sleep_ms(pause);
    return sizeof *p;
}

} // namespace

void on_get_ipc_common_param(char *data)
{
    static constexpr cgi_relay relay = {.dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_PARAM_GET,
                                        .input = relay_input::built, .builder = build_param_get,
                                        .size = sizeof(ipc_common_param), .refusal = CGI_ANSWER_TEXT};
    cgi_relay_run(relay, data);
}

void on_set_ipc_common_param(char *data)
{
    static constexpr cgi_relay relay = {.dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_PARAM_SET,
                                        .input = relay_input::built, .builder = build_param_set,
                                        .size = sizeof(ipc_common_param), .refusal = CGI_ANSWER_TEXT};
    cgi_relay_run(relay, data);
}

// ---- Decoders ----

void cam_decode_status_text(int count, const void *payload)
{
    // Shared decoder for answers made of one status int: 0 gives "OK", and any other value,
    // negative ones too, gives "ERROR".
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, status == 0 ? "OK" : "ERROR");
    cgi_callback_done(1);
}

void on_get_ipc_common_param_cb(int count, const void *payload)
{
    ipc_common_param_answer a;
    if (!cgi_first_record(count, payload, &a))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "id", a.id);
    cgi_put_text(obj.get(), "pagename", a.pagename);
    cgi_put_text(obj.get(), "httpname", a.httpname);
    cgi_put_text(obj.get(), "key", a.key);
    cgi_put_text(obj.get(), "value", a.value);
    cgi_answer_json_done(obj.get(), 1);
}

void on_web_get_ipc_model_type_cb(int count, const void *payload)
{
    int32_t type;
    if (!cgi_first_record(count, payload, &type))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "type", type);
    cgi_answer_json_done(obj.get(), 1);
}

namespace {

// A text answer that starts at from and ends at its NUL or at the answer's end; key names it.
void answer_text_from(int len, const void *payload, size_t from, const char *key)
{
    // Here len counts bytes. An answer shorter than from is dropped, while one of exactly that
    // length gives an empty text.
    if (len < 0 || static_cast<size_t>(len) < from)
        return;
    const char *p = static_cast<const char *>(payload) + from;
    size_t room = static_cast<size_t>(len) - from;
    // strnlen stops at the end of the answer, so a text without a NUL is not read past it. The
    // copy adds the NUL that the JSON call needs.
    std::string text(p, strnlen(p, room));
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), key, text.c_str());
    cgi_answer_json_done(obj.get(), 1);
}

} // namespace

void on_get_qt_cmd_result_cb(int count, const void *payload)
{
    answer_text_from(count, payload, GUI_RESULT_OFFSET, "result");
}

void on_get_get_chip_code_cb(int count, const void *payload)
{
    answer_text_from(count, payload, 0, "chip_code");
}

void on_web_get_motion_status_cb(int count, const void *payload)
{
    // One bit per channel, taken out as a whole 64-bit value.
    uint64_t mask;
    if (!cgi_first_record(count, payload, &mask))
        return;
    char text[CAM_CHANNEL_LIST + 1];
    // Character n stands for bit n, lowest first: a mask of 5 gives "101" followed by 61 zeros.
    for (int n = 0; n < CAM_CHANNEL_LIST; n++)
        text[n] = (mask >> n) & 1u ? '1' : '0';
    text[CAM_CHANNEL_LIST] = '\0';
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "Motion", text);
    cgi_answer_json_done(obj.get(), 1);
}

#include "webcgi/frontend/handler.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/text.h"

int cgi_core_call(ipc_callback cb, int code, const void *payload, int len, int err_kind)
{
    cgi_start_ipc(cb, code, len, payload, 0);
    cgi_stop_ipc();
    int done = cgi_callback_result();
    if (done == 0 && err_kind != CGI_ANSWER_NONE)
        cgi_error_to_webserver(err_kind);
    return done;
}

void cgi_core_notify(ipc_callback cb, int code, const void *payload, int len)
{
    cgi_start_ipc(cb, code, len, payload, 1);
    cgi_stop_ipc();
}

void cgi_core_notify_chn_mask(ipc_callback cb, int code, uint64_t mask)
{
    cgi_core_notify(cb, code, &mask, static_cast<int>(sizeof mask));
}

int cgi_op_log_prepare(op_log_info *rec, int64_t sub_type, int param_type, int chn)
{
    if (cgi_init_log_info(rec) != 0)
        return -1;
    rec->sub_type = sub_type;
    rec->param_type = param_type;
    rec->chnid = chn >= 0 && chn < 64 ? chn + 1 : 0;
    return 0;
}

void cgi_op_log_send(ipc_callback cb, const op_log_info *rec)
{
    cgi_core_notify(cb, REQ_OP_LOG_ADD, rec, static_cast<int>(sizeof *rec));
}

void cgi_send_op_log(ipc_callback cb, int64_t sub_type, int param_type, int chn)
{
    op_log_info rec;
    if (cgi_op_log_prepare(&rec, sub_type, param_type, chn) == 0)
        cgi_op_log_send(cb, &rec);
}

JsonPtr cgi_web_json(const char *data)
{
    if (!data || !*data)
        return nullptr;
    return JsonPtr(get_request_tokener_json_object(data));
}

JsonPtr cgi_web_object(const char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (req && !json_object_is_type(req.get(), json_type_object))
        return nullptr;
    return req;
}

int cgi_web_channel_text(const char *data, int *chn)
{
    // The whole text is the number: "1;..." or "1x" must not name channel 1.
    if (!data || !chn || !std::isdigit(static_cast<unsigned char>(data[0])))
        return -1;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(data, &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > 63)
        return -1;
    *chn = static_cast<int>(v);
    return 0;
}

int cgi_answer_json(json_object *obj)
{
    if (!obj)
        return -1;
    return cgi_writeback_webserver(
        CGI_ANSWER_JSON,
        json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE));
}

void cgi_answer_stored(int result)
{
    if (result == 0)
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    else
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
}

void cgi_answer_json_done(json_object *obj, int done)
{
    if (cgi_answer_json(obj) == 0)
        cgi_callback_done(done);
}

JsonPtr cgi_web_json(const char *data, int (*check)(json_object *))
{
    JsonPtr req = cgi_web_json(data);
    if (!req || (check && check(req.get()) != 0))
        return nullptr;
    return req;
}

int cgi_web_channel(json_object *req, const char *key)
{
    // Only a JSON integer names a channel: a text, a boolean or a fraction must not fall
    // on channel 0 or 1.
    int32_t chn;
    return cgi_json_int_in(qv_json_get(req, key), 0, 63, &chn) == 0 ? chn : -1;
}

int cgi_core_query_channel(ipc_callback cb, int code, int32_t chn, int err_kind)
{
    return cgi_core_call(cb, code, &chn, static_cast<int>(sizeof chn), err_kind);
}

int cgi_check_keys(json_object *obj, const cgi_key_rule *rules, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const cgi_key_rule &r = rules[i];
        json_object *v = qv_json_get(obj, r.key);
        if (!v)
            return -1;
        // Each value must have its JSON type: a text or a boolean is not read as 0 or 1, a
        // number or an object not as its JSON text, and a value that is not finite is never
        // stored.
        if (r.kind == CGI_KEY_INT) {
            if (cgi_json_int_in(v, r.min, r.max, nullptr) != 0)
                return -1;
        } else if (r.kind == CGI_KEY_DOUBLE) {
            double x;
            if (cgi_json_number_in(v, 0, 0, &x) != 0 || x < r.min)
                return -1;
        } else if (r.kind == CGI_KEY_TEXT) {
            if (!qv_json_is_text(v) || json_object_get_string_len(v) == 0)
                return -1;
        }
    }
    return 0;
}

void cgi_put_int(json_object *obj, const char *key, int32_t value)
{
    if (!obj)
        return;
    json_object_object_add(obj, key, json_object_new_int(value));
}

void cgi_put_str(json_object *obj, const char *key, const char *text)
{
    if (!obj)
        return;
    json_object_object_add(obj, key, json_object_new_string(text ? text : ""));
}

void cgi_put_field(json_object *obj, const char *key, const char *field, size_t size)
{
    if (!obj)
        return;
    json_object_object_add(obj, key,
                           json_object_new_string_len(field, static_cast<int>(qv_field_len(field, size))));
}

#include "webcgi/frontend/handler.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/text.h"

int cgi_request(ipc_callback cb, int code, const void *payload, int len, int err_kind)
{
    cgi_start_ipc(cb, code, len, payload, 0);
    cgi_stop_ipc();
    int done = cgi_callback_result();
    if (done == 0 && err_kind != CGI_ANSWER_NONE)
        cgi_error_to_webserver(err_kind);
    return done;
}

void cgi_notify(ipc_callback cb, int code, const void *payload, int len)
{
    cgi_start_ipc(cb, code, len, payload, 1);
    cgi_stop_ipc();
}

void cgi_notify_chn_mask(ipc_callback cb, int code, uint64_t mask)
{
    cgi_notify(cb, code, &mask, static_cast<int>(sizeof mask));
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
    cgi_notify(cb, REQ_OP_LOG_ADD, rec, static_cast<int>(sizeof *rec));
}

void cgi_send_op_log(ipc_callback cb, int64_t sub_type, int param_type, int chn)
{
    op_log_info rec;
    if (cgi_op_log_prepare(&rec, sub_type, param_type, chn) == 0)
        cgi_op_log_send(cb, &rec);
}

JsonPtr cgi_request_json(const char *data)
{
    if (!data || !*data)
        return nullptr;
    return JsonPtr(get_request_tokener_json_object(data));
}

int cgi_request_channel(const char *data, int *chn)
{
    if (!data || !*data || !chn)
        return -1;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(data, &end, 10);
    if (errno != 0 || end == data || v < 0 || v > 63)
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

JsonPtr cgi_request_json(const char *data, int (*check)(json_object *))
{
    JsonPtr req = cgi_request_json(data);
    if (!req || (check && check(req.get()) != 0))
        return nullptr;
    return req;
}

int cgi_json_channel(json_object *req, const char *key)
{
    json_object *v = qv_json_get(req, key);
    if (!v)
        return -1;
    int chn = json_object_get_int(v);
    return chn >= 0 && chn < 64 ? chn : -1;
}

int cgi_request_channel_query(ipc_callback cb, int code, int32_t chn, int err_kind)
{
    return cgi_request(cb, code, &chn, static_cast<int>(sizeof chn), err_kind);
}

int cgi_check_keys(json_object *obj, const cgi_key_rule *rules, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const cgi_key_rule &r = rules[i];
        json_object *v = qv_json_get(obj, r.key);
        if (!v)
            return -1;
        if (r.kind == CGI_KEY_INT) {
            int x = json_object_get_int(v);
            if (x < r.min || x > r.max)
                return -1;
        } else if (r.kind == CGI_KEY_DOUBLE) {
            double x = json_object_get_double(v);
            if (std::isnan(x) || x < r.min)
                return -1;
        } else if (r.kind == CGI_KEY_TEXT) {
            const char *s = json_object_get_string(v);
            if (!s || !*s)
                return -1;
        }
    }
    return 0;
}

void cgi_json_int(json_object *obj, const char *key, int32_t value)
{
    if (!obj)
        return;
    json_object_object_add(obj, key, json_object_new_int(value));
}

void cgi_json_str(json_object *obj, const char *key, const char *text)
{
    if (!obj)
        return;
    json_object_object_add(obj, key, json_object_new_string(text ? text : ""));
}

void cgi_json_field(json_object *obj, const char *key, const char *field, size_t size)
{
    if (!obj)
        return;
    json_object_object_add(obj, key,
                           json_object_new_string_len(field, static_cast<int>(qv_field_len(field, size))));
}

/*
 * Gives handlers and decoders their common steps: logging an operation, checking a request's keys,
 * building answer members and writing the answer. Key checks rest on the value tests of the field
 * maps, so both judge numbers alike. Builders and writers accept a null object, which lets an
 * allocation failure travel to the end and show up there as a missing answer.
 */
#include "webcgi/frontend/handler.h"

#include "common/text.h"

int cgi_op_log_prepare(op_log_info *rec, int64_t sub_type, int param_type, int chn)
{
    if (cgi_init_log_info(rec) != 0)
        return -1;
    rec->sub_type = sub_type;
    rec->param_type = param_type;
    // Channel 0 is stored as 1 and 63 as 64; -1, 64 or anything else outside the range becomes 0,
    // meaning no channel.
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

int cgi_answer_json(json_object *obj)
{
    if (!obj)
        return -1;
    // The text belongs to obj, so obj must live until the write returns.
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
    // The flag is set only after the answer was written, so the waiting handler does not take a
    // failed write for an answer.
    if (cgi_answer_json(obj) == 0)
        cgi_callback_done(done);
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
            // The 0, 0 range switches off the bounds of cgi_json_number_in, leaving only r.min to
            // apply; r.max is not used for doubles.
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
    // Returning before the value is made matters, since no object would own it and it would leak.
    if (!obj)
        return;
    json_object_object_add(obj, key,
                           json_object_new_string_len(field, static_cast<int>(qv_field_len(field, size))));
}

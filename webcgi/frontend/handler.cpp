#include "webcgi/frontend/handler.h"

#include <cerrno>
#include <cstdlib>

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

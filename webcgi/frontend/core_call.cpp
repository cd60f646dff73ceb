/*
 * Runs each core-service request as one start/stop pair on the IPC client; the mask and channel
 * variants only wrap a single value as payload.
 */
#include "webcgi/frontend/core_call.h"

int cgi_core_call(ipc_callback cb, int code, const void *payload, int len, int err_kind)
{
    cgi_start_ipc(cb, code, len, payload, 0);
    cgi_stop_ipc();
    int done = cgi_callback_result();
    // Only a flag of exactly 0 counts as unanswered; any other value is just returned.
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
    // Sends the mask's 8 bytes in host byte order.
    cgi_core_notify(cb, code, &mask, static_cast<int>(sizeof mask));
}

int cgi_core_query_channel(ipc_callback cb, int code, int32_t chn, int err_kind)
{
    return cgi_core_call(cb, code, &chn, static_cast<int>(sizeof chn), err_kind);
}

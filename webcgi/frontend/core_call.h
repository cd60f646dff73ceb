#pragma once
// The core-service calls of a handler. Kept below handler.h so that the relay, which the
// handler kit includes, can send requests without including the kit.

#include <cstdint>

#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/ipc.h"

// Sends a request and waits for its answer, then closes the client. When no answer came
// in time (flag still 0) writes the error answer of err_kind (CGI_ANSWER_TEXT,
// CGI_ANSWER_JSON or CGI_ANSWER_NONE). The client is closed before the flag is tested, so
// a late answer cannot add a second one. Returns the flag.
int cgi_core_call(ipc_callback cb, int code, const void *payload, int len, int err_kind);

// Sends a request without waiting and closes the client.
void cgi_core_notify(ipc_callback cb, int code, const void *payload, int len);

// Sends a change notice whose payload is one 64-bit channel mask (event_chn_mask).
void cgi_core_notify_chn_mask(ipc_callback cb, int code, uint64_t mask);

// Sends a query whose payload is one channel number and waits for its decoder's answer.
int cgi_core_query_channel(ipc_callback cb, int code, int32_t chn, int err_kind);

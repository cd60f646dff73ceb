#pragma once
// The shapes every handler repeats: a waited request with its error answer, a notice sent
// without waiting, an operation-log record, and reading the request text.

#include <cstdint>

#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/json.h"

// No error answer (for cgi_request's err_kind).
#define CGI_ANSWER_NONE (-1)

// Sends a request and waits for its answer, then closes the client. When no answer came
// in time (flag still 0) writes the error answer of err_kind (CGI_ANSWER_TEXT,
// CGI_ANSWER_JSON or CGI_ANSWER_NONE). The client is closed before the flag is tested, so
// a late answer cannot add a second one. Returns the flag.
int cgi_request(ipc_callback cb, int code, const void *payload, int len, int err_kind);

// Sends a request without waiting and closes the client.
void cgi_notify(ipc_callback cb, int code, const void *payload, int len);

// Sends a change notice whose payload is one 64-bit channel mask (event_chn_mask).
void cgi_notify_chn_mask(ipc_callback cb, int code, uint64_t mask);

// Fills an operation-log record (main type 4, this request's user and address) with the sub
// type, the parameter type and the channel (0..63, or -1 for none: stored as channel + 1).
int cgi_op_log_prepare(op_log_info *rec, int64_t sub_type, int param_type, int chn);

// Sends a prepared record as request 3485 without waiting.
void cgi_op_log_send(ipc_callback cb, const op_log_info *rec);

// Both steps for a record without detail.
void cgi_send_op_log(ipc_callback cb, int64_t sub_type, int param_type, int chn);

// The request text as a JSON object; null for no text or text that does not parse.
JsonPtr cgi_request_json(const char *data);

// A channel number given as decimal text; 0 and *chn set when it is 0..63, else -1.
int cgi_request_channel(const char *data, int *chn);

// Writes obj as the JSON answer (kind 1). -1 and nothing written when obj is null.
int cgi_answer_json(json_object *obj);

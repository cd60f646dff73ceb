#pragma once
// Core-service request client and the answer hand-over.

#include <atomic>
#include <cstdint>

#include "platform/qvsocket/qvsocket.h"

// A module's answer dispatcher; the answer code is head->code (byte 12), the payload
// length head->len (byte 20).
typedef qv_sock_callback ipc_callback;

// The process-wide answer flag: 0 no answer, 1 answered, or a decoder's own status.
// Decoders store it last with release order; handlers load it with acquire order.
extern std::atomic<int> g_callback_done;

int cgi_start_ipc(ipc_callback cb, int code, int len, const void *payload, int nowait);
int cgi_stop_ipc(void);
int cgi_ipc_wait_rounds(int code);

// Sets the flag as a decoder's last step.
inline void cgi_callback_done(int value) { g_callback_done.store(value, std::memory_order_release); }
// Reads the flag after the wait.
inline int cgi_callback_result(void) { return g_callback_done.load(std::memory_order_acquire); }

void on_cgi_common_json_cb(int count, const int32_t *data);
int on_cgi_common_text_cb(int, int status, const char *data);

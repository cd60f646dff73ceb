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

// Sends request code (len bytes of payload) to the core service, up to 3000 tries 10 ms
// apart, then, unless nowait is 1, polls the flag every 40 ms up to cgi_ipc_wait_rounds(code)
// times. The flag is cleared first. Returns -1 for a null cb (flag untouched), or a length
// that is negative or over the library's frame limit, or a null payload (nothing sent);
// else 0, and the outcome is in the flag. No wait follows when nothing could be sent, nor
// when a decoder (on the library's thread) asks for one. A waited request's answer code
// (code + 5000, or the core service's own code for the few it answers otherwise) is awaited
// until the handler closes the client, and with it every code that the dispatching module
// hands to the same decoder (one answer the core service gives under either of two codes);
// an answer no waited request of the page awaits is dropped before any decoder sees it.
int cgi_start_ipc(ipc_callback cb, int code, int len, const void *payload, int nowait);
// Closes the client; after it returns no decoder runs, and a decoder running meanwhile
// gives up a send that fails instead of retrying. Called after every cgi_start_ipc.
int cgi_stop_ipc(void);
// The number of 40 ms waits for the answer to code: what the module frame's lookup gives
// when above 0, else the default 1000.
int cgi_ipc_wait_rounds(int code);
// The code the core service answers request code under: what the module frame's lookup
// gives, else code + 5000 (a 32-bit word that wraps).
int32_t cgi_ipc_answer_code(int code);
// Whether dispatcher hands answer codes a and b to one decoder.
bool cgi_ipc_shares_decoder(ipc_callback dispatcher, int32_t a, int32_t b);
// The answer tables belong to the module frame above the client, so the frame hands its
// lookups down here at registration (a lookup gives 0 where no row says otherwise).
struct cgi_ipc_tables {
    int (*wait_rounds)(int32_t request_code);
    int32_t (*answer_code)(int32_t request_code);
    int (*shares_decoder)(ipc_callback dispatcher, int32_t a, int32_t b);
};
void cgi_ipc_set_tables(const cgi_ipc_tables &tables);

// Sets the flag as a decoder's last step.
inline void cgi_callback_done(int value) { g_callback_done.store(value, std::memory_order_release); }
// Reads the flag after the wait.
inline int cgi_callback_result(void) { return g_callback_done.load(std::memory_order_acquire); }

// Status answers: {"status": data[0]} as JSON when count >= 1 (else nothing, flag left);
// "CGI ERROR status:[%d]" / "CGI OK status:[%d]" [", data:[%s]"] as text, cut to 255
// characters. Both set the flag to 1 after answering.
void on_cgi_common_json_cb(int count, const int32_t *data);
int on_cgi_common_text_cb(int, int status, const char *data);

#pragma once
// The frame every module of webcgi is built on: its table of web resources, its table of
// core-service answers {code, record size, decoder, wait} and the dispatcher that hands an
// answer to its decoder. CGI_MODULE turns the two tables into the module's named
// registration routines and dispatcher.

#include <cstddef>
#include <cstdint>

#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/webres.h"

// A decoder gets the number of whole records that arrived and the payload (never null).
typedef void (*cgi_decoder)(int count, const void *payload);

// Record size of an answer whose decoder takes the byte length as its count.
#define CGI_BYTES 1u

struct cgi_answer {
    int32_t code;         // request code + 5000
    uint32_t record_size; // bytes of one record, CGI_BYTES for a byte count
    cgi_decoder decoder;  // null: the answer is dropped
    int32_t wait_rounds = 0; // 40 ms polls the handler waits for this answer; 0: the default 1000
    int32_t request = 0;     // the request answered under code when it is not code - 5000; 0: none
};

struct cgi_module {
    const char *name;
    const WebResEntry *resources;
    int resource_count;
    const cgi_answer *answers;
    int answer_count;
    ipc_callback dispatcher;
};

// Hands one answer to its decoder: an unknown code, an answer without decoder or a count
// beyond int is dropped; a remainder of the length is dropped, a short answer gives 0.
void cgi_module_dispatch(const cgi_module &m, const sock_msg_head *head, const void *payload);

// The module's row of an answer code, or null.
const cgi_answer *cgi_module_answer(const cgi_module &m, int32_t code);

// Registers the module's resources and makes its answers' wait rounds and requests known to
// the request client; unregister undoes both.
int cgi_module_register(const cgi_module *m);
int cgi_module_unregister(const cgi_module *m);

// The wait rounds of the answer to request_code in the registered modules' tables, 0
// when none names one.
int cgi_module_wait_rounds(int32_t request_code);
// The code of the registered row that names request_code as the request it answers, 0
// when none does (the answer then comes under request_code + 5000).
int32_t cgi_module_answer_code(int32_t request_code);

// 1 when the registered module of dispatcher has rows for answer codes a and b with one
// decoder (the core service gives one answer under either code), else 0. Rows that decode
// alike but answer different requests keep decoders of their own.
int cgi_module_shares_decoder(ipc_callback dispatcher, int32_t a, int32_t b);

// The registered modules, in registration order (for checks and tests).
int cgi_module_count(void);
const cgi_module *cgi_module_at(int i);
const cgi_module *cgi_module_find(const char *name);

// Defines decoder NAME, which decodes as BODY does, so that answers to different requests
// that read alike keep a decoder each: a waiting page takes an answer under any code of the
// awaited decoder, and only the two codes of one answer may stand for each other.
#define CGI_DECODER_LIKE(NAME, BODY)                                                                                \
    void NAME(int count, const void *payload) { BODY(count, payload); }

// Decoders for the common answer shapes.
// {"status": first word} as JSON (on_cgi_common_json_cb).
void cgi_decode_status_json(int count, const void *payload);

template <class T, size_t N>
constexpr int cgi_count_of(const T (&)[N])
{
    return static_cast<int>(N);
}

// Defines, from the module's tables, `const cgi_module NAME_module`, its dispatcher
// DISPATCHER and the routines NAME_webres_register / _unregister / _init / _exit that
// webcgi/modules.cpp calls. Use it once, in the module's frame file, at namespace scope.
#define CGI_MODULE(NAME, DISPATCHER, RESOURCES, ANSWERS)                                                            \
    extern const cgi_module NAME##_module;                                                                           \
    const cgi_module NAME##_module = {#NAME,           RESOURCES, cgi_count_of(RESOURCES),                           \
                                      ANSWERS,         cgi_count_of(ANSWERS), DISPATCHER};                           \
    void DISPATCHER(int, const sock_msg_head *head, const void *payload)                                             \
    {                                                                                                                \
        cgi_module_dispatch(NAME##_module, head, payload);                                                           \
    }                                                                                                                \
    int NAME##_webres_register(void) { return cgi_module_register(&NAME##_module); }                                 \
    int NAME##_webres_unregister(void) { return cgi_module_unregister(&NAME##_module); }                             \
    void NAME##_webres_init(void) { NAME##_webres_register(); }                                                      \
    void NAME##_webres_exit(void) { NAME##_webres_unregister(); }

// The declarations a module's header gives for CGI_MODULE's definitions.
#define CGI_MODULE_DECLARE(NAME, DISPATCHER)                                                                        \
    extern const cgi_module NAME##_module;                                                                           \
    void DISPATCHER(int, const sock_msg_head *head, const void *payload);                                            \
    int NAME##_webres_register(void);                                                                                \
    int NAME##_webres_unregister(void);                                                                              \
    void NAME##_webres_init(void);                                                                                   \
    void NAME##_webres_exit(void);

#pragma once
// Relay resources: the common shape of a handler that checks its input, builds a payload,
// sends one core-service request, waits for the answer (which its module's decoder writes)
// or not, and answers when nothing came back. A relay is one row of its module's table:
//
//   CGI_RELAY("/6130", web_right::camera, on_video_ipc_callback,
//             .code = REQ_FISHEYE_MODE_GET, .input = relay_input::chn_json, .key = "id"),
//
// A record that no field map describes is filled by a builder; such a relay is a constexpr
// descriptor naming its builder, run by a one-line handler with cgi_relay_run.

#include <cstdint>

#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/webres.h"

// What the payload is made of.
enum class relay_input : uint8_t {
    none,     // no payload
    chn_text, // the request text is a decimal channel 0..63; payload: the channel, 32-bit
    chn_json, // a JSON object naming the channel 0..63 under key; payload: the channel, 32-bit
    record,   // a JSON object checked against fields and filled into a cleared record of
              // fields->record_size bytes; payload: the record
    built,    // a JSON object read by builder into a cleared record of size bytes; payload:
              // the bytes the builder counts
};

// Returned instead of a payload length by a builder or cgi_relay_payload.
constexpr int CGI_RELAY_REFUSED = -1;  // the input fails its check: the refusal answer
constexpr int CGI_RELAY_QUIET = -2;    // nothing to send: no answer
constexpr int CGI_RELAY_UNPARSED = -3; // a JSON input does not parse (a built one: is no object):
                                       // the unparsed answer

// Fills the cleared record from the request: the payload length, CGI_RELAY_REFUSED or
// CGI_RELAY_QUIET.
using cgi_relay_builder = int (*)(json_object *req, void *record);

enum class relay_wait : uint8_t { wait, nowait };

struct cgi_relay {
    ipc_callback dispatcher = nullptr;
    int32_t code = 0;
    relay_input input = relay_input::none;
    relay_wait wait = relay_wait::wait;
    char key[24] = {};
    const cgi_field_map *fields = nullptr;
    cgi_relay_builder builder = nullptr; // never in a CGI_RELAY row (see cgi_relay_row)
    uint32_t size = 0;
    int8_t silence = CGI_ANSWER_TEXT;  // answered when a waited request got no answer
    int8_t refusal = CGI_ANSWER_NONE;  // answered when the input fails its check
    int8_t unparsed = CGI_ANSWER_NONE; // answered when a JSON input does not parse
    char sent[8] = {};                 // answered once a request without wait is sent, "" none
};

// Runs a relay for one request text.
void cgi_relay_run(const cgi_relay &relay, char *data);

// Builds the relay's payload from the request text into buf (room for size bytes): its
// length or a CGI_RELAY_ value (nothing answered).
int cgi_relay_payload(const cgi_relay &relay, char *data, void *buf, uint32_t size);

constexpr cgi_relay cgi_relay_with(cgi_relay r, ipc_callback dispatcher)
{
    r.dispatcher = dispatcher;
    return r;
}

// The descriptor travels as a template argument without its dispatcher (a function pointer
// inside a class-type template argument is not accepted by every compiler); the row's
// static copy gets it back.
template <ipc_callback D, cgi_relay R>
struct cgi_relay_row {
    static constexpr cgi_relay desc = cgi_relay_with(R, D);
    static void handle(char *data) { cgi_relay_run(desc, data); }
};

// One relay row: path, right, the module's dispatcher, then the descriptor's members as
// designated initialisers (from .code on).
#define CGI_RELAY(PATH, RIGHT, DISPATCHER, ...)                                                                     \
    WebResEntry(PATH, cgi_relay_row<DISPATCHER, cgi_relay{__VA_ARGS__}>::handle, RIGHT, web_upload::refused,         \
                &cgi_relay_row<DISPATCHER, cgi_relay{__VA_ARGS__}>::desc)

#pragma once
// Scriptable stand-in of the recorder's core service: listens on a Unix socket, records
// every request and answers by rules. The same engine runs in the fake_core program and
// inside tests.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct fc_reply {
    int32_t code;          // answer code; the request code + 5000 when code_set is 0
    int32_t code_set;
    std::string payload;
    int32_t delay_ms;      // after the request, or after the previous reply of the rule
};

// The first rule that fits a request wins: same code, the code's n-th request when nth is
// above 0 (counted from 1 over all connections), and match bytes at match_offset when
// match is not empty. Without replies and close the request stays unanswered.
struct fc_rule {
    int32_t code = 0;
    int32_t nth = 0;
    int32_t match_offset = 0;
    std::string match;
    bool close = false;        // close the connection after reading the request
    std::vector<fc_reply> replies;
};

struct fc_request {
    int32_t conn;      // connections counted from 1 in accept order
    uint32_t seq;
    int32_t code;
    int32_t arg;
    uint64_t arg64;
    std::string payload;
};

struct fake_core;

// Starts listening at path (a real path; a stale socket there is replaced, its folder
// created). Every request is also written to record as one JSON line when record is not
// null. Null when the socket cannot be set up.
fake_core *fake_core_start(const char *path, const std::vector<fc_rule> &rules, FILE *record);
// Stops listening, closes every connection and removes the socket.
void fake_core_stop(fake_core *fc);
// Rules added later are tried after the ones given before.
void fake_core_add_rule(fake_core *fc, const fc_rule &rule);
// The requests so far, all or those of one code, in arrival order.
std::vector<fc_request> fake_core_requests(fake_core *fc, int code = -1);
// Waits until no connection is open and no reply is pending, so that requests sent just
// before a client exited are counted. false on timeout.
bool fake_core_wait_idle(fake_core *fc, int timeout_ms);
// Waits until at least count requests of code (any code when code < 0) have arrived.
bool fake_core_wait_requests(fake_core *fc, int code, size_t count, int timeout_ms);
// Answers written so far (counted when the whole frame went out).
int fake_core_replies_sent(fake_core *fc);
// Frames with a bad magic or length; each closed its connection.
int fake_core_protocol_errors(fake_core *fc);

// The record line {"conn","seq","code","arg","len","hex"} without the newline.
std::string fake_core_record_line(const fc_request &req);

// Reads a rule script (see tools/fake_core/example.json). "file" payloads are read from
// base_dir (refused when base_dir is null). Returns 0, or -1 with the reason in err.
int fake_core_parse_script(const char *text, size_t len, const char *base_dir,
                           std::vector<fc_rule> *rules, std::string *err);
// path may be a folder: its *.json files are read in name order as one script, their "file"
// payloads from the folder.
int fake_core_load_script(const char *path, std::vector<fc_rule> *rules, std::string *err);

// Hex text to bytes; false for odd length or a non-hex character.
bool fc_unhex(const char *hex, size_t len, std::string *out);
std::string fc_hex(const std::string &bytes);

// The request's payload as a record: false unless its size is exactly sizeof(T).
template <class T>
bool payload_as(const fc_request &req, T *out)
{
    if (req.payload.size() != sizeof(T))
        return false;
    std::memcpy(out, req.payload.data(), sizeof(T));
    return true;
}

// The bytes of a record, for a reply payload.
template <class T>
std::string fc_bytes(const T &rec)
{
    return std::string(reinterpret_cast<const char *>(&rec), sizeof rec);
}

// code + 5000; a request code from the wire may be any int, so the sum wraps.
inline int32_t fc_answer_code(int32_t code)
{
    return static_cast<int32_t>(static_cast<uint32_t>(code) + 5000u);
}

// A rule answering code with one reply (answer code code + 5000).
fc_rule fc_answer(int32_t code, const std::string &payload, int32_t delay_ms = 0);

#pragma once
// The shapes every handler repeats: a waited request with its error answer, a notice sent
// without waiting (core_call.h), an operation-log record, reading (web_input.h) and checking
// the request, building and writing a JSON answer, and a decoder's first steps. A module
// includes this header alone.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "common/op_log.h"
#include "webcgi/frontend/acting_user.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"
#include "webcgi/frontend/core_call.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/module.h"
#include "webcgi/frontend/relay.h"
#include "webcgi/frontend/web_input.h"

// Fills an operation-log record (main type 4, this request's user and address) with the sub
// type, the parameter type and the channel (0..63, or -1 for none: stored as channel + 1).
int cgi_op_log_prepare(op_log_info *rec, int64_t sub_type, int param_type, int chn);

// Sends a prepared record as request 3485 without waiting.
void cgi_op_log_send(ipc_callback cb, const op_log_info *rec);

// Both steps for a record without detail.
void cgi_send_op_log(ipc_callback cb, int64_t sub_type, int param_type, int chn);

// Checks of request keys: each rule names a key that must be present (a null value counts
// as absent) and what its value must be. Rules are checked in order; the first that fails
// refuses (-1).
#define CGI_KEY_PRESENT 0
#define CGI_KEY_INT 1    // integer within [min, max]
#define CGI_KEY_DOUBLE 2 // number, not NaN, not below min
#define CGI_KEY_TEXT 3   // JSON string that is not empty and holds no NUL

struct cgi_key_rule {
    const char *key;
    int kind;
    int min;
    int max;
};

int cgi_check_keys(json_object *obj, const cgi_key_rule *rules, size_t n);

template <size_t N>
inline int cgi_check_keys(json_object *obj, const cgi_key_rule (&rules)[N])
{
    return cgi_check_keys(obj, rules, N);
}

// Answer members: an integer, a text, and the text of a fixed field that may lack its NUL.
// A null obj (no memory) is passed over, so builders need not test each object.
void cgi_put_int(json_object *obj, const char *key, int32_t value);
void cgi_put_str(json_object *obj, const char *key, const char *text);
void cgi_put_field(json_object *obj, const char *key, const char *field, size_t size);

template <size_t N>
inline void cgi_put_text(json_object *obj, const char *key, const char (&field)[N])
{
    cgi_put_field(obj, key, field, N);
}

// Writes obj as the JSON answer (kind 1). -1 and nothing written when obj is null.
int cgi_answer_json(json_object *obj);

// Answers "OK" (text) when a write succeeded (result 0), else the text error answer.
void cgi_answer_stored(int result);

// For decoders: answers obj as JSON and sets the callback flag to done. With a null obj
// nothing is answered and the flag stays, so the waiting handler gives its error answer.
void cgi_answer_json_done(json_object *obj, int done);

// For decoders: record i of a payload of whole records (the dispatcher's count bounds i).
template <class T>
inline void cgi_record_at(const void *payload, int i, T *rec)
{
    std::memcpy(rec, static_cast<const unsigned char *>(payload) + static_cast<size_t>(i) * sizeof *rec,
                sizeof *rec);
}

// For decoders: a JSON array with one object per record of the payload, each filled by
// add(obj, record).
template <class T, class Add>
json_object *cgi_json_record_list(const void *payload, int count, Add add)
{
    json_object *list = json_object_new_array();
    for (int i = 0; list && i < count; i++) {
        T rec;
        cgi_record_at(payload, i, &rec);
        json_object *o = json_object_new_object();
        if (!o)
            break;
        add(o, rec);
        json_object_array_add(list, o);
    }
    return list;
}

// For decoders: the first record; false when none arrived (count < 1), which leaves the
// flag as it is.
template <class T>
inline bool cgi_first_record(int count, const void *payload, T *rec)
{
    if (count < 1 || !payload)
        return false;
    cgi_record_at(payload, 0, rec);
    return true;
}

// For decoders: the first record answered as the JSON object of its field map; nothing when
// none arrived (the flag stays, so the waiting handler gives its error answer).
template <class T>
inline void cgi_answer_first_record(int count, const void *payload, const cgi_field_map &map)
{
    T rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_fields_to_json(map, &rec, obj.get());
    cgi_answer_json_done(obj.get(), 1);
}

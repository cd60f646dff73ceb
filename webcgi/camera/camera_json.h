#pragma once
// Small builders for the camera module's JSON answers and readers of its JSON requests.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/json.h"

// Adds key: integer.
inline void cam_json_int(json_object *obj, const char *key, int32_t v)
{
    json_object_object_add(obj, key, json_object_new_int(v));
}

// Adds key: the text of a fixed field, which may lack its NUL (bounded by the field).
template <size_t N>
inline void cam_json_text(json_object *obj, const char *key, const char (&field)[N])
{
    json_object_object_add(obj, key, json_object_new_string_len(field, static_cast<int>(qv_field_len(field, N))));
}

inline void cam_json_str(json_object *obj, const char *key, const char *text)
{
    json_object_object_add(obj, key, json_object_new_string(text ? text : ""));
}

// Writes obj as the JSON answer.
void cam_answer_json(json_object *obj);

// Request text key into a fixed field, cut to the field less one; absent gives "".
template <size_t N>
inline void cam_get_text(json_object *req, const char *key, char (&field)[N])
{
    qv_copy_text(field, qv_json_get_string(req, key));
}

// True when key is present in the request.
inline bool cam_has(json_object *req, const char *key) { return qv_json_get(req, key) != nullptr; }

// The channel of a JSON text {"<key>": n}; 0 and *chn when it is 0..63.
int cam_json_channel(const char *data, const char *key, int *chn);

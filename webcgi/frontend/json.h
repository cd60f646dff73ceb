#pragma once
// Safe reading of json-c 0.16 objects. json-c aborts when an array function meets a value
// that is not an array; everything that reads request JSON goes through these.

#include <json-c/json.h>

#include <cstddef>
#include <memory>

struct JsonPutter {
    void operator()(json_object *o) const { json_object_put(o); }
};
// Owns one reference of a json-c object.
using JsonPtr = std::unique_ptr<json_object, JsonPutter>;

// Array length, 0 for a null or non-array value.
size_t qv_json_array_len(json_object *arr);
// Element i of an array, null for a non-array or an index out of range.
json_object *qv_json_array_get(json_object *arr, size_t i);
// The value of key in an object, null when absent or obj is not an object.
json_object *qv_json_get(json_object *obj, const char *key);
// Integer value of key, 0 when absent.
int qv_json_get_int(json_object *obj, const char *key);
// Text value of key, "" when absent.
const char *qv_json_get_string(json_object *obj, const char *key);

// A JSON string that holds no NUL. A C text would end at an embedded NUL and silently be
// another value (or an empty one), so every text reader of the kit takes only these: the
// checks refuse any other string as they refuse a wrong type, the plain readers give "".
bool qv_json_is_text(json_object *v);
// The C text of a value as json-c gives it (a number reads as its digits); "" for null and
// for a string with an embedded NUL.
const char *qv_json_text(json_object *v);

// JSON readers of the front end.
json_object *get_request_tokener_json_object(const char *text);
int on_cgi_get_value_by_json(const char *text, const char *key, int *out);
int on_cgi_get_int_from_json(json_object *obj, const char *key, int *out);
int on_cgi_get_string_from_json(json_object *obj, const char *key, char *buf, int size);

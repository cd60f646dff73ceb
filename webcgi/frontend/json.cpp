/*
 * Reads json-c values so that a missing key, a wrong type of container or a string with an
 * embedded NUL ends as null, 0, "" or -1. Key lookups share key_present, which tells an absent key
 * from one holding a JSON null: the checked readers return -1 for the first and 0 for the second.
 * Values handed out belong to the parsed tree; only the root from get_request_tokener_json_object
 * is the caller's to release.
 */
#include "webcgi/frontend/json.h"

#include <cstring>

#include "common/text.h"

size_t qv_json_array_len(json_object *arr)
{
    if (!arr || !json_object_is_type(arr, json_type_array))
        return 0;
    return json_object_array_length(arr);
}

json_object *qv_json_array_get(json_object *arr, size_t i)
{
    // A null or non-array value has length 0, so no index passes and json-c's getter meets only
    // real arrays.
    if (i >= qv_json_array_len(arr))
        return nullptr;
    return json_object_array_get_idx(arr, i);
}

// Present means present, even with a null value (which reads as 0 or "").
static int key_present(json_object *obj, const char *key, json_object **v)
{
    *v = nullptr;
    return obj && key && json_object_is_type(obj, json_type_object) && json_object_object_get_ex(obj, key, v);
}

json_object *qv_json_get(json_object *obj, const char *key)
{
    json_object *v;
    return key_present(obj, key, &v) ? v : nullptr;
}

int qv_json_get_int(json_object *obj, const char *key) { return json_object_get_int(qv_json_get(obj, key)); }

bool qv_json_is_text(json_object *v)
{
    if (!v || !json_object_is_type(v, json_type_string))
        return false;
    const char *s = json_object_get_string(v);
    return s && std::strlen(s) == static_cast<size_t>(json_object_get_string_len(v));
}

const char *qv_json_text(json_object *v)
{
    if (!v || (json_object_is_type(v, json_type_string) && !qv_json_is_text(v)))
        return "";
    const char *s = json_object_get_string(v);
    return s ? s : "";
}

const char *qv_json_get_string(json_object *obj, const char *key) { return qv_json_text(qv_json_get(obj, key)); }

json_object *get_request_tokener_json_object(const char *text)
{
    return text ? json_tokener_parse(text) : nullptr;
}

int on_cgi_get_value_by_json(const char *text, const char *key, int *out)
{
    if (!text || !key || !out)
        return -1;
    JsonPtr obj(get_request_tokener_json_object(text));
    return on_cgi_get_int_from_json(obj.get(), key, out);
}

int on_cgi_get_int_from_json(json_object *obj, const char *key, int *out)
{
    json_object *v;
    if (!out || !key_present(obj, key, &v))
        return -1;
    *out = json_object_get_int(v);
    return 0;
}

int on_cgi_get_string_from_json(json_object *obj, const char *key, char *buf, int size)
{
    json_object *v;
    if (!buf || size <= 0 || !key_present(obj, key, &v))
        return -1;
    // Without this check such a string would be stored as "" with result 0.
    if (json_object_is_type(v, json_type_string) && !qv_json_is_text(v))
        return -1;
    qv_copy_text(buf, static_cast<size_t>(size), qv_json_text(v));
    return 0;
}

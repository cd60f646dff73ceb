// Test-only stand-ins for the JSON readers of the front end, for as long as this branch
// lacks them. Weak, so the front end's own definitions win once they are linked.
#include <cstring>

#include "webcgi/frontend/json.h"

__attribute__((weak)) size_t qv_json_array_len(json_object *arr)
{
    return json_object_is_type(arr, json_type_array) ? json_object_array_length(arr) : 0;
}

__attribute__((weak)) json_object *qv_json_array_get(json_object *arr, size_t i)
{
    if (!json_object_is_type(arr, json_type_array) || i >= json_object_array_length(arr))
        return nullptr;
    return json_object_array_get_idx(arr, i);
}

__attribute__((weak)) json_object *qv_json_get(json_object *obj, const char *key)
{
    json_object *v = nullptr;
    if (!json_object_is_type(obj, json_type_object) || !key)
        return nullptr;
    return json_object_object_get_ex(obj, key, &v) ? v : nullptr;
}

__attribute__((weak)) int qv_json_get_int(json_object *obj, const char *key)
{
    return json_object_get_int(qv_json_get(obj, key));
}

__attribute__((weak)) const char *qv_json_get_string(json_object *obj, const char *key)
{
    const char *s = json_object_get_string(qv_json_get(obj, key));
    return s ? s : "";
}

// Small readers shared by the maintenance resources.

#include "webcgi/system/maintenance/MaintHandlers.h"
#include "webcgi/frontend/json.h"

int maint_int_or_zero(json_object *obj, const char *key, int32_t *out)
{
    json_object *v = qv_json_get(obj, key);
    if (!v) {
        *out = 0;
        return 0;
    }
    if (!json_object_is_type(v, json_type_int))
        return -1;
    int64_t n = json_object_get_int64(v);
    if (n < INT32_MIN || n > INT32_MAX)
        return -1;
    *out = static_cast<int32_t>(n);
    return 0;
}

uint64_t maint_mask_from_bits(const char *text)
{
    uint64_t mask = 0;
    for (int n = 0; text && n < 64 && (text[n] == '0' || text[n] == '1'); n++)
        if (text[n] == '1')
            mask |= uint64_t{1} << n;
    return mask;
}

bool maint_host_name_ok(const char *name)
{
    for (; name && *name; name++) {
        char c = *name;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    }
    return true;
}

// Fixed sets of rows that travel as JSON arrays: people-counting groups, report backups,
// POS devices.

#include <cstring>
#include <memory>

#include "webcgi/camera/events/camera_events.h"
#include "webcgi/frontend/handler.h"

JsonPtr camevent_rows_json(const cgi_field_map &map, const void *rows, int n, const char *key)
{
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    if (!obj || !list) {
        // Either allocation may have failed alone. The list does not belong to obj yet, so it is
        // released by hand; json_object_put accepts null, and JsonPtr frees obj.
        json_object_put(list);
        return nullptr;
    }
    const auto *base = static_cast<const unsigned char *>(rows);
    for (int i = 0; i < n; i++) {
        json_object *o = json_object_new_object();
        // Rows are untyped bytes here, so row i is found by size: with 40-byte records, row 2
        // starts at byte 80.
        cgi_fields_to_json(map, base + static_cast<size_t>(i) * map.record_size, o);
        json_object_array_add(list, o);
    }
    json_object_object_add(obj.get(), key, list);
    return obj;
}

int camevent_rows_from_json(const cgi_field_map &map, json_object *req, const char *key, void *rows, int n)
{
    json_object *arr = qv_json_get(req, key);
    // A missing key or a value that is not an array counts as length 0, so the call succeeds and
    // changes no row.
    size_t len = arr && json_object_is_type(arr, json_type_array) ? json_object_array_length(arr) : 0;
    auto fresh = std::make_unique<unsigned char[]>(map.record_size);
    auto *base = static_cast<unsigned char *>(rows);
    for (size_t i = 0; i < len && i < static_cast<size_t>(n); i++) {
        json_object *el = json_object_array_get_idx(arr, i);
        // Each element is decoded into this cleared buffer and copied over only on success. If
        // element 2 is bad, rows 0 and 1 are already replaced and row 2 is still whole.
        std::memset(fresh.get(), 0, map.record_size);
        if (el && json_object_is_type(el, json_type_object) && cgi_fields_from_json(map, el, fresh.get()) != 0)
            return -1;
        std::memcpy(base + i * map.record_size, fresh.get(), map.record_size);
    }
    return 0;
}

// Field maps: record to JSON, and JSON to record through one check.

#include "webcgi/frontend/fields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "common/text.h"
#include "webcgi/frontend/json.h"

namespace {

bool is_integer_type(cgi_field_type t)
{
    return t == cgi_field_type::i32 || t == cgi_field_type::u32 || t == cgi_field_type::i64 ||
           t == cgi_field_type::u16 || t == cgi_field_type::u8;
}

// The bytes are copied out with memcpy because p points into a raw record and need not be aligned
// for the type. Widening to int64_t keeps the value, so a u32 of 4294967295 stays positive instead
// of turning into -1.
int64_t read_integer(const cgi_field &f, const unsigned char *p)
{
    switch (f.type) {
    case cgi_field_type::i32: { int32_t v; std::memcpy(&v, p, sizeof v); return v; }
    case cgi_field_type::u32: { uint32_t v; std::memcpy(&v, p, sizeof v); return v; }
    case cgi_field_type::i64: { int64_t v; std::memcpy(&v, p, sizeof v); return v; }
    case cgi_field_type::u16: { uint16_t v; std::memcpy(&v, p, sizeof v); return v; }
    case cgi_field_type::u8: return *p;
    default: return 0;
    }
}

// The casts keep only the low bits, so x must already lie in the type's range: 300 written to a u8
// would be stored as 44. cgi_fields_from_json calls this only after cgi_fields_check has passed
// the value.
void write_integer(const cgi_field &f, unsigned char *p, int64_t x)
{
    switch (f.type) {
    case cgi_field_type::i32: { auto v = static_cast<int32_t>(x); std::memcpy(p, &v, sizeof v); break; }
    case cgi_field_type::u32: { auto v = static_cast<uint32_t>(x); std::memcpy(p, &v, sizeof v); break; }
    case cgi_field_type::i64: std::memcpy(p, &x, sizeof x); break;
    case cgi_field_type::u16: { auto v = static_cast<uint16_t>(x); std::memcpy(p, &v, sizeof v); break; }
    case cgi_field_type::u8: *p = static_cast<unsigned char>(x); break;
    default: break;
    }
}

// The widest range a field's type can hold, narrowed by the map's range.
void integer_range(const cgi_field &f, int64_t *lo, int64_t *hi)
{
    // A u8 field declared with CGI_INT carries INT64_MIN to INT64_MAX and comes out as 0 to 255,
    // while one declared 1 to 10 stays 1 to 10. If the map's range misses the type's altogether,
    // lo ends above hi and no value passes.
    int64_t tlo = 0, thi = 0;
    switch (f.type) {
    case cgi_field_type::i32: tlo = INT32_MIN; thi = INT32_MAX; break;
    case cgi_field_type::u32: tlo = 0; thi = UINT32_MAX; break;
    case cgi_field_type::i64: tlo = INT64_MIN; thi = INT64_MAX; break;
    case cgi_field_type::u16: tlo = 0; thi = UINT16_MAX; break;
    case cgi_field_type::u8: tlo = 0; thi = UINT8_MAX; break;
    default: break;
    }
    *lo = f.min > tlo ? f.min : tlo;
    *hi = f.max < thi ? f.max : thi;
}

bool takes_input(const cgi_field &f) { return !(f.flags & CGI_FIELD_OUT); }

// A present, non-null value of the request, or null.
json_object *value_of(json_object *obj, const char *key)
{
    json_object *v = qv_json_get(obj, key);
    return v && !json_object_is_type(v, json_type_null) ? v : nullptr;
}

bool value_passes(const cgi_field &f, json_object *v)
{
    if (is_integer_type(f.type)) {
        int64_t lo, hi;
        integer_range(f, &lo, &hi);
        if (!json_object_is_type(v, json_type_int))
            return false;
        // json-c saturates integers beyond 64 bits; a saturated value is out of any range
        // but the full i64 one, and that one is as good as the number allows.
        int64_t x = json_object_get_int64(v);
        // 9223372036854775808 reads as INT64_MAX through the signed getter and would pass a full
        // i64 range; the unsigned getter shows its true size. A negative number reads as 0 here
        // and goes on to the range test.
        if (json_object_get_uint64(v) > static_cast<uint64_t>(INT64_MAX))
            return false;
        return x >= lo && x <= hi;
    }
    if (f.type == cgi_field_type::f64 || f.type == cgi_field_type::f32) {
        double x;
        // A float field must also fit float's finite range, because cgi_fields_from_json casts the
        // double and the cast of a value such as 1e39 is undefined.
        return cgi_json_number_in(v, static_cast<double>(f.min), static_cast<double>(f.max), &x) == 0 &&
               (f.type == cgi_field_type::f64 || std::fabs(x) <= std::numeric_limits<float>::max());
    }
    if (!qv_json_is_text(v))
        return false;
    // The length is counted in bytes and one byte is kept for the NUL: a char[32] field with max
    // 64 takes 31 bytes and refuses 32. With max 0, min is ignored too.
    if (f.max > 0) {
        int len = json_object_get_string_len(v);
        return len >= f.min && len <= f.max && static_cast<uint32_t>(len) < f.size;
    }
    return true;
}

} // namespace

int cgi_json_number_in(json_object *value, double min, double max, double *out)
{
    if (!value || !(json_object_is_type(value, json_type_int) || json_object_is_type(value, json_type_double)))
        return -1;
    double x = json_object_get_double(value);
    // With min not below max the range is skipped, so passing 0, 0 accepts any finite number. A
    // refusal leaves *out as it was.
    if (!std::isfinite(x) || (min < max && (x < min || x > max)))
        return -1;
    if (out)
        *out = x;
    return 0;
}

int cgi_json_int_in(json_object *value, int64_t min, int64_t max, int32_t *out)
{
    // A temporary field puts the value through the same check as a mapped one. Its i32 type
    // narrows the caller's range, so a max of 5000000000 acts as 2147483647 and the cast below
    // loses nothing.
    cgi_field f{"", 0, 4, cgi_field_type::i32, 0, min, max};
    if (!value || !value_passes(f, value))
        return -1;
    if (out)
        *out = static_cast<int32_t>(json_object_get_int64(value));
    return 0;
}

int cgi_json_opt_int(json_object *obj, const char *key, int32_t *out)
{
    json_object *v = qv_json_get(obj, key);
    *out = 0;
    return v ? cgi_json_int_in(v, INT32_MIN, INT32_MAX, out) : 0;
}

void cgi_fields_to_json(const cgi_field_map &map, const void *rec, json_object *obj)
{
    if (!obj || !rec)
        return;
    const auto *base = static_cast<const unsigned char *>(rec);
    for (uint32_t i = 0; i < map.count; ++i) {
        const cgi_field &f = map.fields[i];
        if (f.flags & CGI_FIELD_IN)
            continue;
        const unsigned char *p = base + f.offset;
        json_object *v;
        // Tested before the type, so a secret field of any type is answered as an empty text and
        // its stored bytes are not read.
        if (f.flags & CGI_FIELD_SECRET) {
            v = json_object_new_string("");
        } else if (is_integer_type(f.type)) {
            v = json_object_new_int64(read_integer(f, p));
        } else if (f.type == cgi_field_type::f64 || f.type == cgi_field_type::f32) {
            double x;
            if (f.type == cgi_field_type::f64) {
                std::memcpy(&x, p, sizeof x);
            } else {
                float y;
                std::memcpy(&y, p, sizeof y);
                x = y;
            }
            v = json_object_new_double(std::isfinite(x) ? x : 0.0);
        } else {
            const char *text = reinterpret_cast<const char *>(p);
            v = json_object_new_string_len(text, static_cast<int>(qv_field_len(text, f.size)));
        }
        // The object takes over v, so v needs no release here.
        json_object_object_add(obj, f.key, v);
    }
}

int cgi_fields_check(const cgi_field_map &map, json_object *obj, const char **bad)
{
    if (!obj || !json_object_is_type(obj, json_type_object)) {
        // No single key is to blame when the request is not an object, so the name is empty rather
        // than left unset.
        if (bad)
            *bad = "";
        return -1;
    }
    for (uint32_t i = 0; i < map.count; ++i) {
        const cgi_field &f = map.fields[i];
        if (!takes_input(f))
            continue;
        json_object *v = value_of(obj, f.key);
        // A present value must pass its type and range even when the field is optional; an absent
        // one fails only when the field is required. The first failure in map order ends the
        // check.
        if (v ? value_passes(f, v) : !(f.flags & CGI_FIELD_REQUIRED))
            continue;
        if (bad)
            *bad = f.key;
        return -1;
    }
    return 0;
}

// The whole map is checked before the first write, so a bad last field cannot leave rec half
// filled. A null rec returns -1 before *bad is set.
int cgi_fields_from_json(const cgi_field_map &map, json_object *obj, void *rec, const char **bad)
{
    if (!rec || cgi_fields_check(map, obj, bad) != 0)
        return -1;
    auto *base = static_cast<unsigned char *>(rec);
    for (uint32_t i = 0; i < map.count; ++i) {
        const cgi_field &f = map.fields[i];
        // Fetched by the same rule as in the check, so each value written is one that passed. An
        // answer-only key sent by the page is ignored.
        json_object *v = takes_input(f) ? value_of(obj, f.key) : nullptr;
        if (!v)
            continue;
        unsigned char *p = base + f.offset;
        if (is_integer_type(f.type)) {
            write_integer(f, p, json_object_get_int64(v));
        } else if (f.type == cgi_field_type::f64) {
            double x = json_object_get_double(v);
            std::memcpy(p, &x, sizeof x);
        } else if (f.type == cgi_field_type::f32) {
            auto x = static_cast<float>(json_object_get_double(v));
            std::memcpy(p, &x, sizeof x);
        } else {
            const char *text = qv_json_text(v);
            // Counterpart of the empty text that cgi_fields_to_json answers: a page that posts its
            // form back unchanged does not erase the stored secret.
            if ((f.flags & CGI_FIELD_SECRET) && (!text || !*text))
                continue;
            qv_copy_text(reinterpret_cast<char *>(p), f.size, text);
        }
    }
    return 0;
}

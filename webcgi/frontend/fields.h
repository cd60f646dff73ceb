#pragma once
// Field maps: one table of {key, place in the record, type, range, flags} per record that
// travels as a JSON object. The same table turns a record into the answer's members, checks
// a request against it and fills the record with the values it checked, so the keys of a
// record are written down once.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

enum class cgi_field_type : uint8_t { i32, u32, i64, u16, u8, f64, f32, text };

// Flags of a field.
enum : uint8_t {
    CGI_FIELD_REQUIRED = 1, // a request without the key is refused
    CGI_FIELD_OUT = 2,      // answered, never taken from a request
    CGI_FIELD_IN = 4,       // taken from a request, never answered
    CGI_FIELD_SECRET = 8,   // never answered (an empty text stands in); an absent or empty value keeps the stored one
};

struct cgi_field {
    const char *key;
    uint32_t offset;
    uint32_t size;
    cgi_field_type type;
    uint8_t flags;
    // Integers: the allowed range. Numbers (f64, f32): the range, checked when min < max.
    // Texts: the allowed length in characters when max > 0 (longer texts are refused;
    // otherwise a text is cut to the field less one).
    int64_t min;
    int64_t max;
};

struct cgi_field_map {
    const cgi_field *fields;
    uint32_t count;
    uint32_t record_size;
};

template <class T>
constexpr cgi_field_type cgi_field_type_of()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, int32_t>)
        return cgi_field_type::i32;
    else if constexpr (std::is_same_v<U, uint32_t>)
        return cgi_field_type::u32;
    else if constexpr (std::is_same_v<U, int64_t>)
        return cgi_field_type::i64;
    else if constexpr (std::is_same_v<U, uint16_t>)
        return cgi_field_type::u16;
    else if constexpr (std::is_same_v<U, uint8_t>)
        return cgi_field_type::u8;
    else if constexpr (std::is_same_v<U, double>)
        return cgi_field_type::f64;
    else if constexpr (std::is_same_v<U, float>)
        return cgi_field_type::f32;
    else {
        static_assert(std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>,
                      "a field is a fixed-width integer, a float, a double or a char array");
        return cgi_field_type::text;
    }
}

// A member of record type R under key, with flags and range (see cgi_field).
#define CGI_FIELD(R, member, key, flags, min, max)                                                                   \
    cgi_field                                                                                                        \
    {                                                                                                                \
        key, static_cast<uint32_t>(offsetof(R, member)), static_cast<uint32_t>(sizeof(R::member)),                   \
            cgi_field_type_of<decltype(R::member)>(), static_cast<uint8_t>(flags), min, max                          \
    }
// An integer member with no range but its type's.
#define CGI_INT(R, member, key, flags) CGI_FIELD(R, member, key, flags, INT64_MIN, INT64_MAX)
// A text member that is cut to its field.
#define CGI_TEXT(R, member, key, flags) CGI_FIELD(R, member, key, flags, 0, 0)

template <size_t N>
constexpr cgi_field_map cgi_fields(const cgi_field (&fields)[N], size_t record_size)
{
    return cgi_field_map{fields, static_cast<uint32_t>(N), static_cast<uint32_t>(record_size)};
}

// Adds the answered fields of rec to obj (a null obj is passed over). Texts may lack their
// NUL; numbers that are not finite are answered as 0, so the answer stays JSON.
void cgi_fields_to_json(const cgi_field_map &map, const void *rec, json_object *obj);

// Checks obj against the map and, when every field passes, writes the values into rec.
// A field passes when its key is absent and not required (rec keeps its value), or when
// the value has the field's type and lies in its range: integers must be JSON integers
// (not texts, booleans or fractions), numbers finite JSON numbers, texts JSON texts
// without an embedded NUL. A null value counts as absent. Returns 0, or -1 with rec
// untouched and *bad (when given) naming the first key that failed.
int cgi_fields_from_json(const cgi_field_map &map, json_object *obj, void *rec, const char **bad = nullptr);

// The check alone.
int cgi_fields_check(const cgi_field_map &map, json_object *obj, const char **bad = nullptr);

// The integer value of one JSON value under the rules of an i32 field in [min, max]:
// 0 and *out set, else -1. For handlers that read a number outside a map.
int cgi_json_int_in(json_object *value, int64_t min, int64_t max, int32_t *out);
// An optional int32 under key of obj: 0 with *out 0 when the key is absent (or null), 0
// with its value when it is a JSON integer within int32, else -1.
int cgi_json_opt_int(json_object *obj, const char *key, int32_t *out);
// A finite JSON number (integer or not) in [min, max] when min < max.
int cgi_json_number_in(json_object *value, double min, double max, double *out);

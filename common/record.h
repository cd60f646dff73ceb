#pragma once
// Layout checks for fixed records shared with peers, the database and stored files.
// Records use only fixed-width fields; every gap is an explicit reserved field.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#define QV_RECORD(T, size)                                                                  \
    static_assert(sizeof(T) == (size), #T " size");                                        \
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>,         \
                  #T " must be a plain record")

#define QV_OFFSET(T, field, off) static_assert(offsetof(T, field) == (off), #T "." #field)

// A 64-bit value stored at an offset that is not a multiple of 8.
inline uint64_t qv_get_u64(const uint8_t (&b)[8])
{
    uint64_t v;
    std::memcpy(&v, b, 8);
    return v;
}
inline void qv_set_u64(uint8_t (&b)[8], uint64_t v) { std::memcpy(b, &v, 8); }

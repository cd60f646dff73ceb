#pragma once
// Bounded text copies into fixed record fields.

#include <cstddef>

// Copies src into dst[size]: cut to size - 1 bytes, NUL-terminated, the rest zero-filled so
// that records sent and stored are deterministic. A cut never splits a UTF-8 character: one
// that does not fit goes whole. A null src gives an empty field. Returns 1 when the text was
// cut, else 0.
int qv_copy_text(char *dst, size_t size, const char *src);
// The same for the first len bytes of src (a piece of a longer text).
int qv_copy_text_len(char *dst, size_t size, const char *src, size_t len);

// Where to cut text to keep at most keep bytes: keep, or less when text[keep] continues a
// well-formed UTF-8 character that starts before it. Reads text[0..keep] only.
size_t qv_utf8_cut(const char *text, size_t keep);

template <size_t N>
inline int qv_copy_text(char (&dst)[N], const char *src)
{
    return qv_copy_text(dst, N, src);
}

// Length of the text in a fixed field that may lack its NUL (at most size).
size_t qv_field_len(const char *field, size_t size);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int qv_hex_value(char c);

// snprintf that reports a cut: 0 when the whole text fitted, 1 when it was cut (as
// qv_copy_text cuts), -1 on error.
int qv_format(char *out, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

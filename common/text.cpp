#include "common/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes of the sequence a lead byte starts, 0 for a byte that starts none (ASCII, a
// continuation, an overlong or out-of-range lead).
size_t utf8_length(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 0;
}

// Whether b may follow lead as its first continuation byte (no overlong form, no surrogate,
// nothing above U+10FFFF).
bool utf8_second(unsigned char lead, unsigned char b)
{
    switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return utf8_continuation(b);
    }
}

} // namespace

size_t qv_utf8_cut(const char *text, size_t keep)
{
    // text[keep] is the first byte cut off. Only a well-formed sequence that it continues is
    // moved out whole; bytes that are no UTF-8 are cut where they fall.
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    if (!s || keep == 0 || !utf8_continuation(s[keep]))
        return keep;
    size_t lead = keep;
    while (lead > 0 && keep - lead < 3 && utf8_continuation(s[lead - 1]))
        --lead;
    if (lead == 0)
        return keep;
    --lead;
    size_t len = utf8_length(s[lead]);
    if (len == 0 || lead + len <= keep || !utf8_second(s[lead], s[lead + 1]))
        return keep;
    return lead;
}

int qv_copy_text(char *dst, size_t size, const char *src)
{
    return qv_copy_text_len(dst, size, src, src ? strnlen(src, size) : 0);
}

int qv_copy_text_len(char *dst, size_t size, const char *src, size_t len)
{
    if (!dst || size == 0)
        return 0;
    size_t n = src ? len : 0;
    int cut = 0;
    if (n >= size) {
        n = qv_utf8_cut(src, size - 1);
        cut = 1;
    }
    if (n)
        std::memcpy(dst, src, n);
    std::memset(dst + n, 0, size - n);
    return cut;
}

size_t qv_field_len(const char *field, size_t size)
{
    return field ? strnlen(field, size) : 0;
}

int qv_hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int qv_format(char *out, size_t size, const char *fmt, ...)
{
    if (!out || size == 0)
        return -1;
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    int n = std::vsnprintf(out, size, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        out[0] = '\0';
        return -1;
    }
    if (static_cast<size_t>(n) < size) {
        va_end(again);
        return 0;
    }
    // Cut: formatted again whole, so that the cut sees the character it falls in (without
    // memory, the plain cut stays).
    char *whole = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (whole && std::vsnprintf(whole, static_cast<size_t>(n) + 1, fmt, again) == n)
        qv_copy_text(out, size, whole);
    std::free(whole);
    va_end(again);
    return 1;
}

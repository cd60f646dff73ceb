#include "common/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int qv_copy_text(char *dst, size_t size, const char *src)
{
    if (!dst || size == 0)
        return 0;
    size_t n = src ? strnlen(src, size) : 0;
    int cut = 0;
    if (n >= size) {
        n = size - 1;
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
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(out, size, fmt, ap);
    va_end(ap);
    if (n < 0) {
        out[0] = '\0';
        return -1;
    }
    return static_cast<size_t>(n) >= size ? 1 : 0;
}

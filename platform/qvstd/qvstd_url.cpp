#include "platform/qvstd/qvstd_url.h"

namespace {

bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

} // namespace

int get_url_encode(const char *in, char *out, size_t size)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (!in || !out || size == 0)
        return -1;
    size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(in); *p; p++) {
        size_t need = unreserved(*p) ? 1 : 3;
        if (n + need >= size)
            break;
        if (need == 1) {
            out[n++] = static_cast<char>(*p);
        } else {
            out[n++] = '%';
            out[n++] = kHex[*p >> 4];
            out[n++] = kHex[*p & 15];
        }
    }
    out[n] = '\0';
    return static_cast<int>(n);
}

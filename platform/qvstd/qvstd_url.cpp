/*
 * Percent-encodes a text into a caller's buffer and decodes one in place, byte by byte and without
 * shared state. The encoder stops at the last whole unit that fits, and the decoder can only keep
 * or shorten its text.
 */
#include "platform/qvstd/qvstd_url.h"

#include <cstring>

#include "common/text.h"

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
        // Using >= reserves the NUL's byte: with size 4 an escape fits at n = 0 (3 < 4) but not at
        // n = 1.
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

int get_url_decode(char *text)
{
    if (!text)
        return -1;
    size_t out = 0, in = 0;
    while (text[in]) {
        int hi = -1, lo = -1;
        if (text[in] == '%' && text[in + 1]) {
            hi = qv_hex_value(text[in + 1]);
            lo = text[in + 2] ? qv_hex_value(text[in + 2]) : -1;
        }
        // The OR is 0 only for %00. "%41" becomes 4 << 4 | 1, the letter A; out never passes in,
        // so unread text is not overwritten.
        if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
            text[out++] = static_cast<char>(hi << 4 | lo);
            in += 3;
        } else {
            text[out++] = text[in++];
        }
    }
    // The freed bytes are cleared too: a field stored whole keeps nothing of the encoded text.
    std::memset(text + out, 0, in - out);
    return static_cast<int>(out);
}

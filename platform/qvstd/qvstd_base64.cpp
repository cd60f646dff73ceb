/*
 * Converts between bytes and base64 text without keeping any state between calls. Both decoding
 * entry points run through one shared decoder and differ in the last two characters of the
 * alphabet and in whether whitespace is passed over. The encoder works on its own and writes the
 * URL alphabet. Failure is reported as -1 in both directions.
 */
#include "platform/qvstd/qvstd_base64.h"

#include <cstdint>
#include <cstring>

namespace {


const char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int value_of(unsigned char c, bool url)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == (url ? '-' : '+'))
        return 62;
    if (c == (url ? '_' : '/'))
        return 63;
    return -1;
}

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The shared decoder: spaces passed over only where allowed, padding only at the end, and
// a final group of 1 sextet (no whole byte) refused.
long decode(const char *text, size_t len, char *out, size_t size, bool url, bool spaces)
{
    if (!text || (!out && size))
        return -1;
    uint32_t acc = 0;
    int bits = 0, pad = 0;
    size_t n = 0, sextets = 0;
    for (size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (spaces && is_space(c))
            continue;
        if (c == '=') {
            pad++;
            continue;
        }
        int v = value_of(c, url);
        if (v < 0 || pad)
            return -1;
        // At most 6 bits are pending when a sextet arrives, so only the low 12 bits of acc matter
        // and older ones may shift out of the top. For "TW", 19 and 22 give 1238 with 12 bits;
        // shifting right by 4 yields 77, the letter M.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        sextets++;
        if (bits >= 8) {
            bits -= 8;
            if (n >= size)
                return -1;
            out[n++] = static_cast<char>((acc >> bits) & 0xff);
        }
    }
    // Padding may be left out, but when present it must complete a group of four: "TQ" and "TQ=="
    // pass, while "TQ=" makes 2 + 1 = 3 and is refused.
    if (sextets % 4 == 1 || pad > 2 || (pad && (sextets + pad) % 4 != 0))
        return -1;
    return static_cast<long>(n);
}

} // namespace

long qv_base64_decode(const char *text, char *out, size_t size, size_t len)
{
    return decode(text, len, out, size, false, true);
}

int base64EncodeUrl(char *out, size_t size, const void *in, size_t len)
{
    if (!out || size == 0 || (!in && len))
        return -1;
    // A remainder of 1 or 2 bytes takes 2 or 3 characters: 5 bytes need 4 + 3 = 7, so out must
    // hold 8 with the NUL.
    size_t need = len / 3 * 4 + (len % 3 ? len % 3 + 1 : 0);
    if (need + 1 > size) {
        out[0] = '\0';
        return -1;
    }
    const unsigned char *p = static_cast<const unsigned char *>(in);
    size_t n = 0;
    for (size_t i = 0; i < len; i += 3) {
        uint32_t v = static_cast<uint32_t>(p[i]) << 16;
        if (i + 1 < len)
            v |= static_cast<uint32_t>(p[i + 1]) << 8;
        if (i + 2 < len)
            v |= p[i + 2];
        out[n++] = kUrl[(v >> 18) & 63];
        out[n++] = kUrl[(v >> 12) & 63];
        if (i + 1 < len)
            out[n++] = kUrl[(v >> 6) & 63];
        if (i + 2 < len)
            out[n++] = kUrl[v & 63];
    }
    out[n] = '\0';

    return static_cast<int>(n);
}

int base64DecodeUrl(char *out, size_t size, const char *in, size_t len)
{
    long n = decode(in, len, out, size, true, false);
    if (n < 0)
        return -1;
    // A result that fills out exactly gets no NUL, so callers must go by the returned length.
    if (static_cast<size_t>(n) < size)
        out[n] = '\0';
    return static_cast<int>(n);
}

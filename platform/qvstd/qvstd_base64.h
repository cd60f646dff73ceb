#pragma once
// Base64 (standard alphabet) and base64url (RFC 4648 section 5) conversion.

#include <cstddef>

// Decodes text (len bytes) into out (size bytes). Whitespace (CR, LF, space, tab) between
// groups is passed over; "=" padding is accepted only at the end. Returns the decoded
// length, or -1 for a byte outside the alphabet, a bad padding or an output too small.
long qv_base64_decode(const char *text, char *out, size_t size, size_t len);

// base64url of in (len bytes) into out (size bytes, NUL-terminated), without padding.
// Returns the text length, or -1 (out empty) when it does not fit.
int base64EncodeUrl(char *out, size_t size, const void *in, size_t len);

// Decodes base64url text (len bytes; "=" padding accepted at the end) into out (size
// bytes); a NUL is added after the bytes when there is room. Returns the decoded length,
// or -1 for a byte outside the alphabet, a bad length or an output too small.
int base64DecodeUrl(char *out, size_t size, const char *in, size_t len);

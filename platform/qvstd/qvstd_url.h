#pragma once
// Percent-encoding of texts that travel inside URLs and JSON answers.

#include <cstddef>

// Writes in percent-encoded into out (size bytes, NUL-terminated): every byte but the
// unreserved characters A-Z a-z 0-9 - . _ ~ becomes %XX (upper-case hex). A text that does
// not fit is cut between escapes, never inside one. Returns the length written, or -1 (out
// untouched) for a null argument or a size of 0.
int get_url_encode(const char *in, char *out, size_t size);

// Decodes the %XX escapes of text in place. "+" stays "+"; an escape that is cut off by the
// end of the text, has a non-hex digit or stands for the byte 0 stays as written, so a text
// cut to its field is never read past its end and never shortened by an escape. The bytes
// the decoding frees, up to the old NUL, are set to 0. Returns the decoded length, or -1 for
// a null text.
int get_url_decode(char *text);

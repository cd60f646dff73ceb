#pragma once
// Reading the request text. Kept below handler.h so that the relay, which the handler kit
// includes, can read its input without including the kit.

#include <cstddef>

#include "common/text.h"
#include "webcgi/frontend/json.h"

// The request text as a JSON object; null for no text or text that does not parse.
JsonPtr cgi_web_json(const char *data);

// The same, but null unless the text is a JSON object: for handlers that read keys and
// store what an absent key reads as, a bare value ("[]", "1", "\"x\"") must change nothing.
JsonPtr cgi_web_object(const char *data);

// A channel number given as the whole request text in decimal digits; 0 and *chn set when it
// is 0..63, else -1.
int cgi_web_channel_text(const char *data, int *chn);

// The request text as a JSON object that passes check; null (nothing answered) otherwise.
JsonPtr cgi_web_json(const char *data, int (*check)(json_object *));

// Request text key into a fixed field, cut to the field less one; absent gives "".
template <size_t N>
inline void cgi_web_get_text(json_object *req, const char *key, char (&field)[N])
{
    qv_copy_text(field, qv_json_get_string(req, key));
}

// The channel a request names under key: 0..63, or -1 when absent or out of range (a request
// that names no channel must not fall on channel 0).
int cgi_web_channel(json_object *req, const char *key);

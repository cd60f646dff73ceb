#pragma once
// The answer a plate page waits for. Each waited request names its answer code; the
// decoders of the plate answers act only on that code, so an answer to a request sent
// without waiting (the 1208 of the detection settings) never answers for another. The
// settings query may instead be captured: its decoder keeps the record for the handler
// and writes nothing.

#include <cstdint>

#include "webcgi/video/plates/lpr_records.h"

enum class lpr_answer_use : uint8_t {
    write,    // the decoder writes the HTTP answer
    capture,  // the decoder keeps the record (answer 8289 only)
};

// Sends request code and waits for its answer code + 5000, then closes the client; when
// none came writes the error answer of err_kind. Returns the flag.
int lpr_call(int code, const void *payload, int len, int err_kind, lpr_answer_use use = lpr_answer_use::write);

// Names the answer the next waited request awaits (0: none); lpr_call does it itself.
void lpr_expect(int answer_code, lpr_answer_use use);

// For decoders: whether answer code is the one awaited, for the given use.
bool lpr_awaited(int answer_code, lpr_answer_use use);

// The settings record that a capture kept; false when none arrived whole.
bool lpr_captured_settings(anpr_settings *out);
void lpr_capture_settings(const anpr_settings &s);

// The playback module's readers of outside input: core-service answers of any length
// through on_stream_callback, and request JSON through the input checks and the session
// list readers. Input: one selector byte, then the payload (selector < 22: the answer code
// of that table row; otherwise the JSON text, also read as a play time).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/json.h"
#include "webcgi/playback/playback.h"
#include "webcgi/playback/playback_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    if (data[0] < playback_module.answer_count) {
        // The payload in a buffer of exactly its size, so that a sanitizer sees any over-read.
        std::vector<uint8_t> payload(data + 1, data + size);
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = playback_module.answers[data[0]].code;
        head.len = static_cast<uint32_t>(payload.size());
        g_callback_done.store(0);
        on_stream_callback(0, &head, payload.empty() ? data : payload.data());
        return 0;
    }
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    JsonPtr req(json_tokener_parse(text.c_str()));
    check_search_record(req.get());
    check_start_playback(req.get());
    check_start_playback_mask(req.get());
    check_playback_chind(req.get());
    check_jump_playback(req.get());
    int32_t num = 0, ids[PLAYBACK_MAX_SESSIONS];
    int taken = 0;
    if (cgi_json_opt_int(req.get(), "num", &num) == 0)
        playback_ids_from_json(req.get(), "sid", num, ids, &taken);
    int32_t t;
    playback_time_from_text(text.c_str(), &t);
    return 0;
}

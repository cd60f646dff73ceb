// The awaited answer of the plate pages and the settings capture.

#include "webcgi/video/plates/lpr_call.h"

#include <atomic>
#include <cstring>

#include "webcgi/video/video.h"
#include "webcgi/frontend/handler.h"

namespace {

// Set by the handler before it sends; read by the decoders on the library's thread.
std::atomic<int32_t> g_awaited{0};
std::atomic<uint8_t> g_use{0};
// Written by the decoder before it raises the flag; read by the handler after the wait.
anpr_settings g_captured;
std::atomic<bool> g_have_capture{false};

} // namespace

void lpr_expect(int answer_code, lpr_answer_use use)
{
    // A new wait forgets the last capture; the end of a wait keeps it for the handler.
    if (answer_code != 0)
        g_have_capture.store(false, std::memory_order_relaxed);
    g_use.store(static_cast<uint8_t>(use), std::memory_order_relaxed);
    g_awaited.store(answer_code, std::memory_order_release);
}

int lpr_call(int code, const void *payload, int len, int err_kind, lpr_answer_use use)
{
    lpr_expect(code + 5000, use);
    int rc = cgi_core_call(on_video_ipc_callback, code, payload, len, err_kind);
    lpr_expect(0, lpr_answer_use::write);
    return rc;
}

bool lpr_awaited(int answer_code, lpr_answer_use use)
{
    return g_awaited.load(std::memory_order_acquire) == answer_code &&
           g_use.load(std::memory_order_relaxed) == static_cast<uint8_t>(use);
}

void lpr_capture_settings(const anpr_settings &s)
{
    std::memcpy(&g_captured, &s, sizeof s);
    g_have_capture.store(true, std::memory_order_release);
}

bool lpr_captured_settings(anpr_settings *out)
{
    if (!g_have_capture.load(std::memory_order_acquire))
        return false;
    std::memcpy(out, &g_captured, sizeof *out);
    return true;
}

// Core-service request client: open, send with retries, wait for the answer flag.

#include "webcgi/frontend/ipc.h"

#include <mutex>

#include "common/clock.h"
#include "common/paths.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"
#include "webcgi/frontend/ipc_ops.h"

std::atomic<int> g_callback_done{0};

namespace {

constexpr int kSendTries = 3000;
constexpr int kSendPauseMs = 10;
constexpr int kPollMs = 40;

const cgi_ipc_ops kRealOps = {qv_sock_init, qv_sock_send_msg, qv_sock_uninit, qv_sleep_ms};
cgi_ipc_ops g_ops = kRealOps;

// The dispatcher registered with the socket library. Going through it lets the client tell
// that a request comes from a decoder, which runs on the library's thread.
std::atomic<ipc_callback> g_dispatcher{nullptr};
thread_local int t_in_dispatcher = 0;
// Set while a handler closes the client. A decoder that runs meanwhile (a late answer)
// cannot send any more, and its retries would hold the close up for their whole length.
std::atomic<bool> g_closing{false};

// The answer codes the page's waited requests await, from the first send until the handler
// closes the client. Any other answer would be decoded as the page's answer (and the page's
// own answer then dropped as a second one): a page that only sends notices awaits nothing.
// The core service may give one answer under either of two codes of one decoder, so a code
// the dispatching module decodes as an awaited one is awaited too.
constexpr int kAwaitedMax = 32;
std::mutex g_awaited_lock;
int32_t g_awaited[kAwaitedMax];
int g_awaited_count;

void await_answer(int code)
{
    int32_t answer = cgi_ipc_answer_code(code);
    std::lock_guard<std::mutex> g(g_awaited_lock);
    for (int i = 0; i < g_awaited_count; ++i)
        if (g_awaited[i] == answer)
            return;
    if (g_awaited_count < kAwaitedMax)
        g_awaited[g_awaited_count++] = answer;
    else
        CGI_LOG("request %d: too many awaited answers, its answer is not awaited", code);
}

bool awaited(ipc_callback dispatcher, int32_t answer_code)
{
    std::lock_guard<std::mutex> g(g_awaited_lock);
    for (int i = 0; i < g_awaited_count; ++i)
        if (g_awaited[i] == answer_code || cgi_ipc_shares_decoder(dispatcher, g_awaited[i], answer_code))
            return true;
    return false;
}

void forget_awaited()
{
    std::lock_guard<std::mutex> g(g_awaited_lock);
    g_awaited_count = 0;
}

void dispatch(int a, const sock_msg_head *head, const void *payload)
{
    ipc_callback cb = g_dispatcher.load(std::memory_order_acquire);
    if (!cb || !head)
        return;
    if (!awaited(cb, static_cast<int32_t>(head->code))) {
        CGI_LOG("answer %d dropped: no request of this page awaits it", static_cast<int>(head->code));
        return;
    }
    ++t_in_dispatcher;
    cb(a, head, payload);
    --t_in_dispatcher;
}

} // namespace

cgi_ipc_ops cgi_ipc_set_ops(const cgi_ipc_ops *ops)
{
    cgi_ipc_ops old = g_ops;
    g_ops = ops ? *ops : kRealOps;
    return old;
}

int cgi_start_ipc(ipc_callback cb, int code, int len, const void *payload, int nowait)
{
    if (!cb)
        return -1;
    // Cleared before anything else, so neither a stale answer nor a refused request can
    // look answered to the handler.
    g_callback_done.store(0, std::memory_order_release);
    // A frame over the library's limit would fail every one of the 3000 tries.
    if (len < 0 || static_cast<uint32_t>(len) > QV_SOCK_MAX_PAYLOAD || (!payload && len > 0)) {
        CGI_LOG("request %d refused: payload length %d", code, len);
        return -1;
    }
    g_dispatcher.store(cb, std::memory_order_release);
    // Awaited before it is sent, so that a quick answer finds it.
    if (nowait != 1)
        await_answer(code);
    g_ops.sock_init(dispatch, 0, 3, qvpath::kCoreSocket);

    int sent = -1;
    int tries = 0;
    for (; tries < kSendTries && sent != 0; ++tries) {
        if (tries > 0 && t_in_dispatcher > 0 && g_closing.load(std::memory_order_acquire)) {
            CGI_LOG("request %d from a decoder dropped: the client is closing", code);
            break;
        }
        sent = g_ops.sock_send_msg(1, code, payload, len, 0);
        g_ops.sleep_ms(kSendPauseMs);
    }
    if (nowait == 1)
        return 0;
    if (sent != 0) {
        // Nothing went out: no answer can come, so the handler answers its error at once.
        CGI_LOG("request %d not sent after %d tries", code, tries);
        return 0;
    }
    if (t_in_dispatcher > 0) {
        // Waiting here would hold up the very thread that delivers answers.
        CGI_LOG("request %d from a decoder sent without waiting", code);
        return 0;
    }
    int waits = cgi_ipc_wait_rounds(code);
    for (int w = 0; w < waits && g_callback_done.load(std::memory_order_acquire) == 0; ++w)
        g_ops.sleep_ms(kPollMs);
    return 0;
}

int cgi_stop_ipc(void)
{
    // A decoder's own close is deferred by the library and waits for nothing.
    bool handler = t_in_dispatcher == 0;
    if (handler)
        g_closing.store(true, std::memory_order_release);
    g_ops.sock_uninit();
    if (handler) {
        // No answer comes any more: what the next request awaits starts afresh.
        forget_awaited();
        g_closing.store(false, std::memory_order_release);
    }
    return 0;
}

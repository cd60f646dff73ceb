// The request client over a mock socket library and a counting sleeper: tries, waits and
// the flag, with no real sleep.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/ipc/ipc_test_util.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/module.h"
#include "webcgi/frontend/ipc_ops.h"

namespace {

struct mock_socket {
    int inits = 0;
    int uninits = 0;
    int sends = 0;
    int fail_first = 0;       // sends that fail before the first success
    int sleeps10 = 0;
    int polls = 0;
    int flag_at_init = -1;
    int last_len = -1;
    std::string init_path;
    qv_sock_callback cb = nullptr;
    std::function<void(int)> on_sent;     // after the n-th successful send (from 1)
    std::function<void(int)> on_poll;     // during the n-th 40 ms wait (from 1)
    std::function<void()> on_uninit;      // once, inside the next close
    int sent_ok = 0;
};

mock_socket *g_mock = nullptr;

int mock_init(qv_sock_callback cb, int, int, const char *path)
{
    ++g_mock->inits;
    g_mock->cb = cb;
    g_mock->init_path = path;
    g_mock->flag_at_init = g_callback_done.load();
    return 0;
}

int mock_send(int, int, const void *, int len, uint64_t)
{
    ++g_mock->sends;
    g_mock->last_len = len;
    if (g_mock->sends <= g_mock->fail_first)
        return -1;
    ++g_mock->sent_ok;
    if (g_mock->on_sent)
        g_mock->on_sent(g_mock->sent_ok);
    return 0;
}

int mock_uninit(void)
{
    ++g_mock->uninits;
    // The library waits for a callback in progress before a close returns.
    std::function<void()> f = std::move(g_mock->on_uninit);
    g_mock->on_uninit = nullptr;
    if (f)
        f();
    return 0;
}

void mock_sleep(int ms)
{
    if (ms == 10) {
        ++g_mock->sleeps10;
    } else if (ms == 40) {
        ++g_mock->polls;
        if (g_mock->on_poll)
            g_mock->on_poll(g_mock->polls);
    } else {
        ADD_FAILURE() << "unexpected sleep of " << ms << " ms";
    }
}

// An answer as the library would hand it over.
void deliver(int code, const void *payload, uint32_t len)
{
    sock_msg_head h{};
    h.code = code;
    h.len = len;
    g_mock->cb(0, &h, payload);
}

int g_answers = 0;
void count_answer(int, const sock_msg_head *, const void *)
{
    ++g_answers;
    cgi_callback_done(1);
}

class IpcClient : public ::testing::Test {
protected:
    mock_socket mock;
    cgi_ipc_ops saved{};

    void SetUp() override
    {
        g_mock = &mock;
        g_answers = 0;
        g_callback_done.store(0);
        cgi_ipc_ops ops = {mock_init, mock_send, mock_uninit, mock_sleep};
        saved = cgi_ipc_set_ops(&ops);
    }
    void TearDown() override
    {
        cgi_ipc_set_ops(&saved);
        g_mock = nullptr;
    }
};

// The long waits come from the answer tables of the registered modules; every other code
// waits the default 1000 rounds.
const cgi_answer kWaitAnswers[] = {
    {8700, 4, nullptr, 1500}, {6153, 4, nullptr, 3000}, {8200, 760, nullptr, 6000}, {8379, 264, nullptr, 30000},
    {8201, 4, nullptr, 0},
};
const cgi_module kWaitModule = {"waits", nullptr, 0, kWaitAnswers, 5, count_answer};

TEST_F(IpcClient, WaitRoundsFollowTheTable)
{
    int modules_before = cgi_module_count();
    struct Case {
        int code;
        int waits;
    } cases[] = {
        {0, 1000},    {1, 1000},    {1700, 1000}, {3485, 1000},  {3701, 1000},  {-1, 1000}, {INT32_MAX, 1000},
        {3700, 1500}, {1153, 3000}, {3200, 6000}, {3379, 30000}, {3201, 1000},
    };
    EXPECT_EQ(cgi_module_register(&kWaitModule), -1); // no resources: refused by the registry
    EXPECT_EQ(cgi_module_count(), modules_before);
    EXPECT_EQ(cgi_ipc_wait_rounds(3700), 1000);
    static const WebResEntry kRes[] = {{"/wait", [](char *) {}, web_right::any_session}};
    const cgi_module module = {"waits", kRes, 1, kWaitAnswers, 5, count_answer};
    ASSERT_EQ(cgi_module_register(&module), 0);
    for (const Case &c : cases) {
        EXPECT_EQ(cgi_ipc_wait_rounds(c.code), c.waits) << c.code;
        mock.polls = 0;
        // An answer that never comes: the whole wait is made, and the call still gives 0.
        EXPECT_EQ(cgi_start_ipc(count_answer, c.code, 0, nullptr, 0), 0);
        EXPECT_EQ(mock.polls, c.waits) << c.code;
        EXPECT_EQ(g_callback_done.load(), 0);
    }
    ASSERT_EQ(cgi_module_unregister(&module), 0);
    EXPECT_EQ(cgi_module_count(), modules_before);
    EXPECT_EQ(cgi_ipc_wait_rounds(3700), 1000);
}

TEST_F(IpcClient, FailedSendsAreRetriedTenMillisecondsApart)
{
    for (int fails : {0, 1, 7, 2999}) {
        mock = mock_socket{};
        mock.fail_first = fails;
        // Answered at the first poll.
        mock.on_poll = [](int) { cgi_callback_done(1); };
        EXPECT_EQ(cgi_start_ipc(count_answer, 1201, 0, nullptr, 0), 0);
        EXPECT_EQ(mock.inits, 1);
        EXPECT_EQ(mock.sends, fails + 1) << fails;
        EXPECT_EQ(mock.sleeps10, fails + 1) << fails;
        EXPECT_EQ(mock.polls, 1) << fails;
        EXPECT_EQ(mock.init_path, "/var/run/qvsocket");
    }
}

TEST_F(IpcClient, NoWaitWhenNothingCouldBeSent)
{
    mock.fail_first = 1000000;
    g_callback_done.store(1);
    EXPECT_EQ(cgi_start_ipc(count_answer, 3379, 0, nullptr, 0), 0);
    EXPECT_EQ(mock.sends, 3000);
    EXPECT_EQ(mock.sleeps10, 3000);
    EXPECT_EQ(mock.polls, 0);
    EXPECT_EQ(g_callback_done.load(), 0);
}

TEST_F(IpcClient, NoWaitReturnsAfterTheSend)
{
    struct Case {
        int nowait;
        int polls;
    } cases[] = {{1, 0}, {0, 1000}, {2, 1000}, {-1, 1000}};
    for (const Case &c : cases) {
        mock = mock_socket{};
        g_callback_done.store(1);
        EXPECT_EQ(cgi_start_ipc(count_answer, 1202, 0, nullptr, c.nowait), 0);
        EXPECT_EQ(mock.sends, 1);
        EXPECT_EQ(mock.sleeps10, 1);
        EXPECT_EQ(mock.polls, c.polls) << "nowait " << c.nowait;
        EXPECT_EQ(g_callback_done.load(), 0);
    }
}

TEST_F(IpcClient, AnswerEndsTheWaitAtTheNextPoll)
{
    // During the send pause: no poll at all.
    mock.on_sent = [](int) { deliver(6701, "\0\0\0\0", 4); };
    EXPECT_EQ(cgi_start_ipc(count_answer, 1701, 4, "\0\0\0\0", 0), 0);
    EXPECT_EQ(mock.polls, 0);
    EXPECT_EQ(g_answers, 1);
    EXPECT_EQ(g_callback_done.load(), 1);

    // During the third poll: the call returns after it.
    mock = mock_socket{};
    mock.on_poll = [](int n) {
        if (n == 3)
            deliver(8400, "", 0);
    };
    EXPECT_EQ(cgi_start_ipc(count_answer, 3400, 0, nullptr, 0), 0);
    EXPECT_EQ(mock.polls, 3);
    EXPECT_EQ(g_answers, 2);
}

TEST_F(IpcClient, FlagIsClearedBeforeTheClientOpens)
{
    g_callback_done.store(1);
    EXPECT_EQ(cgi_start_ipc(count_answer, 1202, 0, nullptr, 1), 0);
    EXPECT_EQ(mock.flag_at_init, 0);
}

TEST_F(IpcClient, RefusedCallsSendNothing)
{
    int32_t word = 5;
    struct Case {
        ipc_callback cb;
        int len;
        const void *payload;
        int flag_after;   // the flag was 3 before
    } cases[] = {
        {nullptr, 4, &word, 3},      // null callback: the flag is left as it was
        {count_answer, -1, &word, 0},
        {count_answer, 4, nullptr, 0},
        {count_answer, static_cast<int>(QV_SOCK_MAX_PAYLOAD) + 1, &word, 0},   // never sendable
    };
    for (const Case &c : cases) {
        mock = mock_socket{};
        g_callback_done.store(3);
        EXPECT_EQ(cgi_start_ipc(c.cb, 1202, c.len, c.payload, 1), -1);
        EXPECT_EQ(mock.inits, 0);
        EXPECT_EQ(mock.sends, 0);
        EXPECT_EQ(g_callback_done.load(), c.flag_after);
    }
    // A null payload of length 0 is a request without payload.
    mock = mock_socket{};
    EXPECT_EQ(cgi_start_ipc(count_answer, 1202, 0, nullptr, 1), 0);
    EXPECT_EQ(mock.sends, 1);
    EXPECT_EQ(mock.last_len, 0);
}

// A decoder that sends a further request and asks to wait for it, as some do by mistake.
int g_inner_result = -2;
void decoder_sending_waited(int, const sock_msg_head *, const void *)
{
    g_inner_result = cgi_start_ipc(count_answer, 1711, 0, nullptr, 0);
    cgi_stop_ipc();
    cgi_callback_done(1);
}

TEST_F(IpcClient, DecoderRequestIsSentWithoutWaiting)
{
    mock.on_sent = [](int n) {
        if (n == 1)
            deliver(6701, "", 0);
    };
    EXPECT_EQ(cgi_start_ipc(decoder_sending_waited, 1701, 0, nullptr, 0), 0);
    EXPECT_EQ(g_inner_result, 0);
    EXPECT_EQ(mock.sends, 2);
    EXPECT_EQ(mock.polls, 0);
    EXPECT_EQ(mock.uninits, 1);
    EXPECT_EQ(g_callback_done.load(), 1);
}

// A late answer whose decoder sends a further request without waiting.
void decoder_sending_late(int, const sock_msg_head *, const void *)
{
    cgi_start_ipc(count_answer, 1711, 0, nullptr, 1);
    cgi_stop_ipc();
}

TEST_F(IpcClient, DecoderSendGivesUpWhileTheHandlerCloses)
{
    EXPECT_EQ(cgi_start_ipc(decoder_sending_late, 1701, 0, nullptr, 0), 0);
    EXPECT_EQ(mock.sends, 1);
    // The answer runs its decoder just as the handler closes; no send can go out any more.
    mock.fail_first = 1000000;
    mock.on_uninit = [] { deliver(6701, "", 0); };
    EXPECT_EQ(cgi_stop_ipc(), 0);
    EXPECT_EQ(mock.sends, 2);
    EXPECT_EQ(mock.sleeps10, 2);
    EXPECT_EQ(mock.uninits, 2);

    // Outside a close the decoder's send keeps its full retries.
    mock = mock_socket{};
    mock.fail_first = 5;
    mock.on_sent = [](int n) {
        if (n == 1)
            deliver(6701, "", 0);
    };
    EXPECT_EQ(cgi_start_ipc(decoder_sending_late, 1701, 0, nullptr, 0), 0);
    EXPECT_EQ(mock.sends, 6 + 1);
    EXPECT_EQ(cgi_stop_ipc(), 0);
}

// Only the answer a waited request of the page awaits reaches a decoder, until the handler
// closes the client: a notice awaits nothing, and no other code answers the page meanwhile.
TEST_F(IpcClient, OnlyAwaitedAnswersReachTheDecoder)
{
    mock.on_sent = [](int) {
        deliver(6201, "", 0);
        deliver(8201, "", 0);
    };
    EXPECT_EQ(cgi_start_ipc(count_answer, 1201, 0, nullptr, 1), 0);
    EXPECT_EQ(g_answers, 0);
    cgi_stop_ipc();

    mock = mock_socket{};
    mock.on_poll = [](int n) { deliver(n == 1 ? 8201 : 6701, "", 0); };
    EXPECT_EQ(cgi_start_ipc(count_answer, 1701, 0, nullptr, 0), 0);
    EXPECT_EQ(mock.polls, 2);
    EXPECT_EQ(g_answers, 1);
    deliver(6701, "", 0);  // a second answer while the client is still open
    EXPECT_EQ(g_answers, 2);
    cgi_stop_ipc();

    mock = mock_socket{};
    mock.on_sent = [](int) { deliver(6701, "", 0); };
    EXPECT_EQ(cgi_start_ipc(count_answer, 1203, 0, nullptr, 1), 0);
    EXPECT_EQ(g_answers, 2);
    cgi_stop_ipc();
}

// Waits for request through dispatcher, with module registered meanwhile unless null, while
// the core service answers under code answer; the answers that reached the dispatcher, or -1
// when the request could not be sent or the module not (un)registered.
int answers_reaching(const cgi_module *module, ipc_callback dispatcher, int request, int answer)
{
    if (module && cgi_module_register(module) != 0)
        return -1;
    *g_mock = mock_socket{};
    g_answers = 0;
    static int s_answer;
    s_answer = answer;
    g_mock->on_poll = [](int) { deliver(s_answer, "", 0); };
    int sent = cgi_start_ipc(dispatcher, request, 0, nullptr, 0);
    cgi_stop_ipc();
    if (module && cgi_module_unregister(module) != 0)
        return -1;
    return sent == 0 ? g_answers : -1;
}

// A request answered under another code than its own + 5000 is named by its answer row in a
// registered module's table; the client awaits that code for it, and only while registered.
TEST_F(IpcClient, AnswerRowNamesTheRequestItAnswers)
{
    static const cgi_answer kAnswers[] = {{8103, 4, nullptr, 0, 3109}};
    static const WebResEntry kRes[] = {{"/answer", [](char *) {}, web_right::any_session}};
    const cgi_module module = {"answered", kRes, 1, kAnswers, 1, count_answer};
    struct Case {
        bool registered;
        int request;
        int answer;
        int reaches;
    } cases[] = {
        {true, 3109, 8103, 1},  {true, 3109, 8109, 0},  {true, 3103, 8103, 1},
        {true, 1701, 6701, 1},  {false, 3109, 8109, 1}, {false, 3109, 8103, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(answers_reaching(c.registered ? &module : nullptr, count_answer, c.request, c.answer), c.reaches)
            << c.request << " answered under " << c.answer;
}

void decode_a(int, const void *) {}
void decode_b(int, const void *) {}
void other_dispatcher(int a, const sock_msg_head *head, const void *payload) { count_answer(a, head, payload); }

// The core service may give one answer under either of two codes of one decoder: while a page
// waits, an answer reaches the dispatcher when the dispatching module decodes its code as the
// awaited one; another decoder's code, or one the module does not hold, still does not.
TEST_F(IpcClient, AnAnswerUnderAnotherCodeOfTheAwaitedDecoderReachesIt)
{
    static const cgi_answer kAnswers[] = {
        {8202, 4, decode_a}, {8227, 4, decode_a}, {8203, 4, decode_b}, {8204, 4, nullptr}, {8205, 4, nullptr},
    };
    static const WebResEntry kRes[] = {{"/twins", [](char *) {}, web_right::any_session}};
    const cgi_module module = {"twins", kRes, 1, kAnswers, 5, count_answer};
    struct Case {
        bool registered;
        ipc_callback dispatcher;
        int request;
        int answer;
        int reaches;
    } cases[] = {
        {true, count_answer, 3202, 8227, 1},     {true, count_answer, 3227, 8202, 1},
        {true, count_answer, 3202, 8202, 1},     {true, count_answer, 3202, 8203, 0},
        {true, count_answer, 3203, 8202, 0},     {true, count_answer, 3204, 8205, 0},
        {true, count_answer, 3202, 8100, 0},     {true, other_dispatcher, 3202, 8227, 0},
        {false, count_answer, 3202, 8227, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(answers_reaching(c.registered ? &module : nullptr, c.dispatcher, c.request, c.answer), c.reaches)
            << c.request << " answered under " << c.answer;
}

TEST(IpcCommonDecoders, JsonStatus)
{
    int32_t data[2] = {-7, 9};
    struct Case {
        int count;
        const int32_t *data;
        const char *out;
        int flag;
    } cases[] = {
        {1, data, "Content-type: application/json\r\n\r\n{\"status\":-7}", 1},
        {2, data, "Content-type: application/json\r\n\r\n{\"status\":-7}", 1},
        {0, data, "", 0},
        {-1, data, "", 0},
        {1, nullptr, "", 0},
    };
    for (const Case &c : cases) {
        g_callback_done.store(0);
        stdout_capture cap;
        cap.begin();
        on_cgi_common_json_cb(c.count, c.data);
        EXPECT_EQ(cap.end(), c.out) << c.count;
        EXPECT_EQ(g_callback_done.load(), c.flag);
    }
}

TEST(IpcCommonDecoders, TextStatus)
{
    std::string long_data(300, 'x');
    std::string cut = "Content-type: text/plain\r\n\r\nCGI OK status:[1], data:[" + long_data;
    cut.resize(std::strlen("Content-type: text/plain\r\n\r\n") + 255);
    struct Case {
        int status;
        const char *data;
        std::string out;
    } cases[] = {
        {-3, nullptr, "Content-type: text/plain\r\n\r\nCGI ERROR status:[-3]"},
        {0, "ok", "Content-type: text/plain\r\n\r\nCGI OK status:[0], data:[ok]"},
        {-1, "", "Content-type: text/plain\r\n\r\nCGI ERROR status:[-1], data:[]"},
        {1, long_data.c_str(), cut},
    };
    for (const Case &c : cases) {
        g_callback_done.store(0);
        stdout_capture cap;
        cap.begin();
        int ret = on_cgi_common_text_cb(99, c.status, c.data);
        EXPECT_EQ(cap.end(), c.out);
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(g_callback_done.load(), 1);
    }
}

} // namespace

// The socket library and the request client against the in-process fake core (and a raw
// peer for broken frames). Sleeps are divided by QV_SIM_TIME_DIVISOR, set below.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "tests/ipc/ipc_test_util.h"
#include "tools/fake_core/fake_core.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/ipc_ops.h"

// Drives the socket client from both ends: the fixture starts a fake core on a socket below a
// temporary root and installs an operations table whose sleeper counts polls. A test gives the
// core its rules, sends a request through the client and then checks what the callback left in the
// globals, or what the core recorded. Callbacks run on another thread, so those globals are
// atomic, locked, or read once the client has stopped. Tests of a missing or misbehaving service
// stop the fixture's core first, and the last two run real child processes.
extern char **environ;

namespace {

// Runs before any test: the root tree and the time divisor are read once per process.
std::string g_root = [] {
    // Has to be a writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/qv.XXXXXX";
    std::string root = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("QV_SIM_ROOT", root.c_str(), 1);
    // With 10, a 40 ms poll takes about 4 ms, so a wait that runs to its limit of 1000 polls costs
    // about 4 s instead of 40 s.
    setenv("QV_SIM_TIME_DIVISOR", "10", 1);
    std::atexit([] { std::filesystem::remove_all(g_root); });
    return root;
}();

std::string socket_path() { return qv_path(qvpath::kCoreSocket); }

std::string le32(int32_t v) { return fc_bytes(v); }

// The real socket library with a sleeper that counts the 40 ms waits of each thread.
std::atomic<int> g_main_polls{0};
std::atomic<int> g_other_polls{0};
// Polls after which the flag was already set. More than one in a single wait would mean that the
// client went on sleeping after its answer had come.
std::atomic<int> g_polls_ending_answered{0};
std::thread::id g_main_thread;
void counting_sleep(int ms)
{
    // Only the 40 ms answer polls are counted, split by thread, so that a test can prove a
    // callback thread never waited for an answer. Other pauses, such as the 10 ms ones between
    // send tries, pass uncounted.
    if (ms == 40)
        ++(std::this_thread::get_id() == g_main_thread ? g_main_polls : g_other_polls);
    qv_sleep_ms(ms);
    if (ms == 40 && cgi_callback_result() != 0)
        ++g_polls_ending_answered;
}
// Returns at once, so a wait that gets no answer runs through its polls almost instantly. It
// counts polls from whichever thread calls it in g_main_polls.
void no_sleep(int ms)
{
    if (ms == 40)
        ++g_main_polls;
}

// Every test starts with a fresh core, zeroed counters and a cleared flag, since the counters and
// the flag are process-wide and would otherwise carry over from the test before.
class IpcSocket : public ::testing::Test {
protected:
    fake_core *core = nullptr;
    cgi_ipc_ops saved{};

    void SetUp() override
    {
        core = fake_core_start(socket_path().c_str(), {}, nullptr);
        ASSERT_NE(core, nullptr);
        g_main_thread = std::this_thread::get_id();
        g_main_polls = 0;
        g_other_polls = 0;
        g_polls_ending_answered = 0;
        g_callback_done.store(0);
        cgi_ipc_ops ops = {qv_sock_init, qv_sock_send_msg, qv_sock_uninit, counting_sleep};
        // The call hands back the table that was in force. TearDown puts it back, so a test may
        // install its own table without undoing it.
        saved = cgi_ipc_set_ops(&ops);
    }
    void TearDown() override
    {
        // Stop the client while the test's own table is still installed and the core still runs;
        // only then is it certain that no callback touches state of the next test.
        cgi_stop_ipc();
        cgi_ipc_set_ops(&saved);
        // Null in tests that stopped the core and did not start another.
        if (core) {
            EXPECT_EQ(fake_core_protocol_errors(core), 0);
            fake_core_stop(core);
        }
    }
};

// A dispatcher in the shape every module has: the answer code selects the decoder, the
// count is the length over the record size.
struct rec12 {
    int32_t a, b, c;
};
std::atomic<int> g_dispatched{0};
std::mutex g_seen_mu;
std::vector<rec12> g_seen;
// Set to -1 before a request, which tells "the dispatcher never ran" apart from "it ran and found
// 0 records".
int g_seen_count = -1;
void on_test_ipc_callback(int, const sock_msg_head *head, const void *payload)
{
    if (!payload)
        return;
    // An answer carries the request code plus 5000, so request 3400 is answered by 8400.
    if (head->code == 3400 + 5000) {
        // Integer division drops a trailing partial record: 40 bytes over 12 give 3, and 3 bytes
        // give 0. The copy below uses this count and not the raw length, so it stays inside the
        // vector.
        int count = static_cast<int>(head->len / sizeof(rec12));
        std::lock_guard<std::mutex> lk(g_seen_mu);
        g_seen_count = count;
        g_seen.assign(static_cast<size_t>(count), rec12{});
        std::memcpy(g_seen.data(), payload, static_cast<size_t>(count) * sizeof(rec12));
        // Raised last, after the records are stored, because the waiting thread may go on as soon
        // as it sees the flag.
        cgi_callback_done(1);
    } else if (head->code == 1202 + 5000) {
        on_cgi_common_json_cb(static_cast<int>(head->len / 4), static_cast<const int32_t *>(payload));
        // Counted after the decoder has returned, so a test that sees the count rise knows that
        // the output was already written.
        ++g_dispatched;
    }
}

TEST_F(IpcSocket, DelayedAnswerEndsTheWaitAtTheNextPoll)
{
    rec12 r = {1, 2, 3};
    fake_core_add_rule(core, fc_answer(3400, fc_bytes(r), 100));
    EXPECT_EQ(cgi_start_ipc(on_test_ipc_callback, 3400, 0, nullptr, 0), 0);
    // Read before the stop, so the value shows how the wait itself ended.
    int flag = cgi_callback_result();
    cgi_stop_ipc();
    EXPECT_EQ(flag, 1);
    // The wait ended long before its limit of 1000 polls, with the first poll that saw the
    // answer.
    EXPECT_LT(g_main_polls.load(), 1000);
    // Zero is possible too: the answer may land after the sleeper's check but before the client
    // looks at the flag itself.
    EXPECT_LE(g_polls_ending_answered.load(), 1);
    std::lock_guard<std::mutex> lk(g_seen_mu);
    ASSERT_EQ(g_seen_count, 1);
    EXPECT_EQ(g_seen[0].c, 3);
}

TEST_F(IpcSocket, RecordCountIsLengthOverRecordSize)
{
    // Three records are 36 bytes. Four more bytes still give 3 records, while 3 bytes or none give
    // 0. The empty case also shows that the callback gets a non-null payload for a zero length, as
    // the dispatcher would otherwise return early and leave -1.
    std::vector<rec12> recs = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    std::string three(reinterpret_cast<const char *>(recs.data()), 36);
    struct Case {
        std::string payload;
        int count;
    } cases[] = {{three, 3}, {three + "abcd", 3}, {"abc", 0}, {"", 0}};
    for (const Case &c : cases) {
        fake_core_add_rule(core, fc_answer(3400, c.payload));
        g_seen_count = -1;
        cgi_start_ipc(on_test_ipc_callback, 3400, 0, nullptr, 0);
        cgi_stop_ipc();
        std::lock_guard<std::mutex> lk(g_seen_mu);
        EXPECT_EQ(g_seen_count, c.count) << c.payload.size() << " bytes";
        if (c.count == 3) {
            EXPECT_EQ(g_seen[2].b, 8);
        }
        // A new core drops the rule of this case, which would otherwise compete with the next one
        // for the same request code.
        fake_core_stop(core);
        core = fake_core_start(socket_path().c_str(), {}, nullptr);
        ASSERT_NE(core, nullptr);
    }
}

TEST_F(IpcSocket, StatusAnswerThroughTheCommonDecoder)
{
    // A status answer, and one too short for a record: the handler then sees flag 0.
    struct Case {
        std::string payload;
        const char *out;
        int flag;
    } cases[] = {{le32(-2), "Content-type: application/json\r\n\r\n{\"status\":-2}", 1}, {"", "", 0}};
    for (const Case &c : cases) {
        fake_core_add_rule(core, fc_answer(1202, c.payload));
        stdout_capture cap;
        cap.begin();
        // Waited without sleeping, then held open until the decoder has run: a short answer
        // leaves the flag at 0, which a real wait would only show after its limit.
        g_dispatched = 0;
        cgi_ipc_ops ops = {qv_sock_init, qv_sock_send_msg, qv_sock_uninit, no_sleep};
        cgi_ipc_set_ops(&ops);
        cgi_start_ipc(on_test_ipc_callback, 1202, 0, nullptr, 0);
        // Bounded at about 10 s, so a decoder that never runs fails the count below instead of
        // hanging the test.
        for (int i = 0; i < 10000 && g_dispatched.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cgi_stop_ipc();
        EXPECT_EQ(g_dispatched.load(), 1);
        // end() also puts the real standard output back, so it has to run on each pass before the
        // next capture begins.
        EXPECT_EQ(cap.end(), c.out);
        EXPECT_EQ(cgi_callback_result(), c.flag);
        fake_core_stop(core);
        core = fake_core_start(socket_path().c_str(), {}, nullptr);
        ASSERT_NE(core, nullptr);
    }
}

// A decoder that sends further requests (one of them asked as waited) and stops the client
// from inside its callback, as the time setting's decoder does.
void decoder_chaining(int, const sock_msg_head *head, const void *)
{
    // Lets only the answer to 1701 through; an answer to one of the chained requests must not
    // start the chain again.
    if (head->code != 6701)
        return;
    // The last argument 0 asks for a wait, but this runs inside a callback. The test expects no
    // poll from this thread, so the call has to return without waiting.
    cgi_start_ipc(decoder_chaining, 1711, 0, nullptr, 0);
    int32_t rec = 4;
    cgi_start_ipc(decoder_chaining, 3485, 4, &rec, 1);
    // Must not close the connection from within the callback: the test still finds both chained
    // requests on the connection that carried the first one.
    cgi_stop_ipc();
    cgi_callback_done(1);
}

TEST_F(IpcSocket, DecoderSendsAndStopsInsideItsCallback)
{
    fake_core_add_rule(core, fc_answer(1701, le32(0)));
    // The length is passed separately, so the four zero bytes of the literal are sent as payload
    // and not taken for an empty string.
    EXPECT_EQ(cgi_start_ipc(decoder_chaining, 1701, 4, "\0\0\0\0", 0), 0);
    cgi_stop_ipc();
    EXPECT_EQ(cgi_callback_result(), 1);
    EXPECT_EQ(g_other_polls.load(), 0);
    // The chained requests are not waited for, so let the core take in everything before its
    // record is read.
    ASSERT_TRUE(fake_core_wait_idle(core, 10000));
    std::vector<fc_request> reqs = fake_core_requests(core);
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[1].code, 1711);
    EXPECT_EQ(reqs[2].code, 3485);
    int32_t rec = 0;
    EXPECT_TRUE(payload_as(reqs[2], &rec));
    EXPECT_EQ(rec, 4);
    // One connection, requests numbered in order.
    for (size_t i = 0; i < reqs.size(); ++i) {
        EXPECT_EQ(reqs[i].conn, reqs[0].conn);
        // Consecutive numbers show that requests sent from the callback thread share one counter
        // with those of the main thread.
        EXPECT_EQ(reqs[i].seq, reqs[0].seq + i);
        EXPECT_EQ(reqs[i].arg, 1);
        EXPECT_EQ(reqs[i].arg64, 0u);
    }
}

std::atomic<int> g_started{0};
std::atomic<int> g_finished{0};
void slow_decoder(int, const sock_msg_head *, const void *)
{
    // The 5 ms between the two counters is the window in which a stop that returned too early
    // would find them unequal.
    ++g_started;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++g_finished;
}

TEST_F(IpcSocket, NoCallbackRunsAfterStopReturns)
{
    fc_rule r = fc_answer(3400, "");
    // A second answer to the same request keeps callbacks coming around the moment of the stop.
    r.replies.push_back({8400, 1, "", 2});
    fake_core_add_rule(core, r);
    g_started = 0;
    g_finished = 0;
    // Waited (an answer nobody awaits reaches no decoder), without sleeping.
    cgi_ipc_ops ops = {qv_sock_init, qv_sock_send_msg, qv_sock_uninit, no_sleep};
    cgi_ipc_set_ops(&ops);
    for (int i = 0; i < 30; ++i) {
        cgi_start_ipc(slow_decoder, 3400, 0, nullptr, 0);
        // A pause in every third round shifts the stop against the answers, so that some stops
        // come at once and others a little later.
        if (i % 3 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cgi_stop_ipc();
        EXPECT_EQ(g_started.load(), g_finished.load()) << "a callback still ran after stop";
    }
    int after_stop = g_started.load();
    ASSERT_TRUE(fake_core_wait_idle(core, 10000));
    // A callback that ran after the last stop, even while the core was finishing, would have
    // raised the count.
    EXPECT_EQ(g_started.load(), after_stop);
    EXPECT_EQ(fake_core_requests(core, 3400).size(), 30u);
}

// A late answer whose decoder sends a further request just as the handler closes.
std::atomic<bool> g_late_running{false};
// Half of a handshake: g_late_running tells the main thread that the decoder has been entered, and
// this flag tells the decoder that the close has begun, so its send falls into the close every
// time.
std::atomic<bool> g_late_closing{false};
std::atomic<int> g_late_pauses{0};
void late_decoder(int, const sock_msg_head *, const void *)
{
    g_late_running = true;
    while (!g_late_closing.load())
        std::this_thread::yield();
    cgi_start_ipc(on_test_ipc_callback, 3485, 0, nullptr, 1);
    cgi_stop_ipc();
}

TEST_F(IpcSocket, DecoderSendDuringCloseDoesNotHoldTheClose)
{
    fake_core_add_rule(core, fc_answer(3400, ""));
    g_late_running = false;
    g_late_closing = false;
    g_late_pauses = 0;
    cgi_ipc_ops ops = {qv_sock_init, qv_sock_send_msg,
                       [] {
                           // Has to be set before the real close. The close lets a running
                           // callback finish first, and this callback spins until it sees the
                           // flag, so the other order would leave both threads waiting.
                           g_late_closing = true;
                           return qv_sock_uninit();
                       },
                       [](int ms) {
                           // Counts the 10 ms pauses between send tries on the callback's thread.
                           // Nothing here really sleeps, so the main thread's wait runs out while
                           // the decoder is still held.
                           if (ms == 10 && std::this_thread::get_id() != g_main_thread)
                               ++g_late_pauses;
                       }};
    cgi_ipc_set_ops(&ops);
    cgi_start_ipc(late_decoder, 3400, 0, nullptr, 0);
    while (!g_late_running.load())
        std::this_thread::yield();
    cgi_stop_ipc();
    // One try at most: it either went out before the connection closed or was dropped.
    EXPECT_EQ(g_late_pauses.load(), 1);
}

TEST_F(IpcSocket, CoreServiceDown)
{
    fake_core_stop(core);
    // Keeps TearDown from checking or stopping the same core a second time.
    core = nullptr;
    cgi_ipc_ops ops = {qv_sock_init, qv_sock_send_msg, qv_sock_uninit, no_sleep};
    cgi_ipc_set_ops(&ops);
    // A stale success from an earlier request; the 0 expected below proves that a new request
    // clears it even when nothing can be sent.
    g_callback_done.store(1);
    EXPECT_EQ(cgi_start_ipc(on_test_ipc_callback, 3379, 0, nullptr, 0), 0);
    cgi_stop_ipc();
    EXPECT_EQ(cgi_callback_result(), 0);
    // A request that never went out has no answer to poll for. The start above still returns 0, so
    // the flag is the handler's only sign of the failure.
    EXPECT_EQ(g_main_polls.load(), 0);
}

TEST_F(IpcSocket, LateCoreServiceIsReachedByRetries)
{
    fake_core_stop(core);
    core = nullptr;
    // The first sends fail; the core service comes up while the client retries.
    static std::atomic<int> s_pauses;
    static std::atomic<bool> s_up;
    s_pauses = 0;
    s_up = false;
    // The fifth pause holds the client until the core service listens.
    cgi_ipc_ops ops = {qv_sock_init, qv_sock_send_msg, qv_sock_uninit, [](int ms) {
                           if (ms == 10 && ++s_pauses == 5)
                               while (!s_up.load())
                                   std::this_thread::yield();
                       }};
    cgi_ipc_set_ops(&ops);
    std::atomic<int> &pauses = s_pauses;
    std::thread starter([&] {
        // Waiting for five pauses makes sure that several sends have failed before anything
        // listens on the socket.
        while (pauses.load() < 5)
            std::this_thread::yield();
        core = fake_core_start(socket_path().c_str(), {}, nullptr);
        s_up = true;
    });
    cgi_start_ipc(on_test_ipc_callback, 3485, 0, nullptr, 1);
    // The starter thread writes core; joining it is what makes reading core below free of a race.
    starter.join();
    cgi_stop_ipc();
    ASSERT_NE(core, nullptr);
    EXPECT_GE(pauses.load(), 5);
    EXPECT_TRUE(fake_core_wait_requests(core, 3485, 1, 10000));
}

// Several answers to one request arrive in order; a decoder that opens the client again
// only swaps the callback, on the same connection.
std::vector<std::string> g_order;
void second_cb(int, const sock_msg_head *head, const void *payload)
{
    // Built from pointer and length, because a payload is raw bytes with no terminator.
    g_order.push_back("B" + std::to_string(head->code) + ":" + std::string(static_cast<const char *>(payload), head->len));
    if (g_order.size() == 3)
        cgi_callback_done(1);
}
void first_cb(int, const sock_msg_head *head, const void *payload)
{
    g_order.push_back("A" + std::to_string(head->code) + ":" + std::string(static_cast<const char *>(payload), head->len));
    // Called from inside a callback while the client is open: later answers go to second_cb, and
    // the 3 it waits for include the entry pushed just above.
    qv_sock_init(second_cb, 0, 3, qvpath::kCoreSocket);
}

TEST_F(IpcSocket, AnswersInOrderAndNestedInitSwapsTheCallback)
{
    fc_rule r;
    r.code = 1716;
    r.replies = {{6716, 1, "x", 0}, {6716, 1, "y", 5}, {6717, 1, "z", 0}};
    fake_core_add_rule(core, r);
    g_order.clear();
    cgi_start_ipc(first_cb, 1716, 0, nullptr, 0);
    cgi_stop_ipc();
    // The prefix shows who handled each answer: only the first went to first_cb, and the 5 given
    // to the middle one did not let the third overtake it.
    EXPECT_EQ(g_order, (std::vector<std::string>{"A6716:x", "B6716:y", "B6717:z"}));
    ASSERT_TRUE(fake_core_wait_idle(core, 10000));
}

TEST_F(IpcSocket, ScriptRulesByNthAndMatchAndClose)
{
    std::vector<fc_rule> rules;
    std::string err;
    const char script[] = R"({"rules": [
        {"code": 3225, "nth": 2, "replies": [{"hex": "02000000"}]},
        {"code": 3225, "match": {"offset": 4, "hex": "0500"}, "replies": [{"code": 8225, "hex": "05000000"}]},
        {"code": 3225, "replies": [{"hex": "01000000"}]},
        {"code": 9999, "close": true}]})";
    // Less one, to keep the literal's terminator out of the script.
    ASSERT_EQ(fake_core_parse_script(script, sizeof script - 1, nullptr, &rules, &err), 0) << err;
    fake_core_stop(core);
    core = fake_core_start(socket_path().c_str(), rules, nullptr);
    ASSERT_NE(core, nullptr);

    static int32_t s_got;
    static int32_t s_code;
    auto cb = [](int, const sock_msg_head *head, const void *payload) {
        s_code = head->code;
        // Copies nothing when the answer is shorter than four bytes, so s_got keeps its -1.
        std::memcpy(&s_got, payload, head->len >= 4 ? 4 : 0);
        cgi_callback_done(1);
    };
    // The first rule that fits wins. Request 1 has 6 at offset 4 and falls to the general rule,
    // giving 1; request 2 is the second of its code and gives 2 although its 5 also matches;
    // request 3 matches on the 5 and gives 5; request 4 gives 1 again.
    struct Case {
        int32_t key[2];
        int code;
        int32_t got;
    } cases[] = {{{0, 6}, 8225, 1}, {{0, 5}, 8225, 2}, {{0, 5}, 8225, 5}, {{0, 6}, 8225, 1}};
    for (const Case &c : cases) {
        s_got = -1;
        s_code = -1;
        cgi_start_ipc(cb, 3225, 8, c.key, 0);
        cgi_stop_ipc();
        EXPECT_EQ(s_code, c.code);
        EXPECT_EQ(s_got, c.got);
    }
    // Any int is a request code on the wire; its default answer code wraps around.
    fc_rule top;
    top.code = INT32_MAX;
    top.replies = {{0, 0, "", 0}};
    fake_core_add_rule(core, top);
    cgi_start_ipc(cb, INT32_MAX, 0, nullptr, 0);
    cgi_stop_ipc();
    // INT32_MAX + 1 wraps to INT32_MIN, which leaves 4999 of the 5000 to add.
    EXPECT_EQ(s_code, INT32_MIN + 4999);
    // The connection is closed: no answer, the handler sees flag 0 once the wait is over.
    cgi_ipc_ops ops = {qv_sock_init, qv_sock_send_msg, qv_sock_uninit, no_sleep};
    cgi_ipc_set_ops(&ops);
    cgi_start_ipc(cb, 9999, 0, nullptr, 0);
    cgi_stop_ipc();
    EXPECT_EQ(cgi_callback_result(), 0);
    ASSERT_TRUE(fake_core_wait_idle(core, 10000));
    // Recorded once: the client did not send the request again after losing the connection.
    EXPECT_EQ(fake_core_requests(core, 9999).size(), 1u);
}

// A peer that sends one raw frame after the first request, then reports whether the client
// closed the connection.
struct raw_peer {
    int listen_fd = -1;

    bool start()
    {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::string p = socket_path();
        std::strcpy(a.sun_path, p.c_str());
        ::unlink(p.c_str());
        listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return ::bind(listen_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(listen_fd, 4) == 0;
    }
    // true when the client closed after the frame.
    bool answer_and_see_close(const sock_msg_head &h)
    {
        int c = ::accept(listen_fd, nullptr, nullptr);
        sock_msg_head req;
        // Reads a header only, which is the whole frame here because the test's request has no
        // payload.
        if (qv_read_full(c, &req, sizeof req) != static_cast<long>(sizeof req))
            return false;
        // No payload follows even when the header announces one, so the client has to refuse an
        // oversized length from the header alone.
        qv_write_all(c, &h, sizeof h);
        // Without a limit, a client that wrongly kept the connection open would block the test for
        // good.
        timeval tv = {10, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char b;
        ssize_t n = ::recv(c, &b, 1, 0);
        ::close(c);
        // 0 is an orderly close by the client; a timeout gives -1 and stray data gives 1, and both
        // count as failure.
        return n == 0;
    }
    ~raw_peer()
    {
        if (listen_fd >= 0)
            ::close(listen_fd);
    }
};

std::atomic<int> g_raw_calls{0};
void raw_cb(int, const sock_msg_head *, const void *) { ++g_raw_calls; }

TEST_F(IpcSocket, BrokenFramesCloseTheConnection)
{
    fake_core_stop(core);
    core = nullptr;
    sock_msg_head good{};
    good.magic = QV_SOCK_MAGIC;
    good.version = 1;
    good.code = 6000;
    // Each copy breaks a single field of an otherwise good header, so a close can be put down to
    // that field.
    sock_msg_head bad_magic = good, too_long = good;
    bad_magic.magic = 0x12345678;
    too_long.len = QV_SOCK_MAX_PAYLOAD + 1;
    for (const sock_msg_head &h : {bad_magic, too_long}) {
        raw_peer peer;
        ASSERT_TRUE(peer.start());
        g_raw_calls = 0;
        ASSERT_EQ(qv_sock_init(raw_cb, 0, 3, qvpath::kCoreSocket), 0);
        // Works on one thread because the kernel queues the connection and buffers the request
        // until the peer accepts it below.
        ASSERT_EQ(qv_sock_send_msg(1, 1000, nullptr, 0, 0), 0);
        EXPECT_TRUE(peer.answer_and_see_close(h));
        qv_sock_uninit();
        // Checked after the close, when no callback can still be on its way.
        EXPECT_EQ(g_raw_calls.load(), 0);
    }
}

TEST_F(IpcSocket, SendRefusesBadArguments)
{
    ASSERT_EQ(qv_sock_init(raw_cb, 0, 3, qvpath::kCoreSocket), 0);
    // A null payload with a length and a negative length are refused; null with length 0 is an
    // ordinary empty request.
    EXPECT_EQ(qv_sock_send_msg(1, 1000, nullptr, 4, 0), -1);
    EXPECT_EQ(qv_sock_send_msg(1, 1000, "x", -1, 0), -1);
    EXPECT_EQ(qv_sock_send_msg(1, 1000, nullptr, 0, 7), 0);
    qv_sock_uninit();
    // Closed: nothing goes out.
    EXPECT_EQ(qv_sock_send_msg(1, 1000, nullptr, 0, 0), -1);
    ASSERT_TRUE(fake_core_wait_idle(core, 10000));
    std::vector<fc_request> reqs = fake_core_requests(core);
    // Only the accepted send was recorded, so the refused ones put nothing on the wire.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].arg64, 7u);
}

// Starts a program with the words of QV_EMULATOR_LIST, split at '|', ahead of its own arguments:
// "a|b" gives a, b and then args, and an empty list gives args alone. Returns -1 when the start
// fails. If out_fd is given, it becomes the child's standard output.
pid_t spawn(const std::vector<std::string> &args, int out_fd = -1)
{
    std::vector<std::string> all;
    const char *emu = QV_EMULATOR_LIST;
    for (const char *p = emu; *p;) {
        const char *e = std::strchr(p, '|');
        all.emplace_back(p, e ? static_cast<size_t>(e - p) : std::strlen(p));
        p = e ? e + 1 : p + std::strlen(p);
    }
    all.insert(all.end(), args.begin(), args.end());
    // Holds pointers into the strings of all, which therefore must not grow or change from here
    // until the spawn.
    std::vector<char *> argv;
    for (std::string &s : all)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int wait_exit(pid_t pid)
{
    int st = 0;
    if (waitpid(pid, &st, 0) != pid)
        return -1;
    // Death by a signal is reported as 128 plus its number, so SIGTERM (15) gives 143 and cannot
    // be mistaken for a normal exit with 0.
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST_F(IpcSocket, ConcurrentProcessesEachOnTheirOwnConnection)
{
    constexpr int kProcs = 8;
    for (int i = 0; i < kProcs; ++i) {
        // The delays run backwards, 160 for id 0 down to 20 for id 7, so answers tend to come in
        // the opposite order to the starts. The match on the id gives each probe its own value,
        // 100 + id.
        fc_rule r = fc_answer(3226, le32(100 + i), 20 * (kProcs - i));
        r.match = le32(i);
        fake_core_add_rule(core, r);
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < kProcs; ++i) {
        pid_t p = spawn({IPC_PROBE_PATH, std::to_string(i)});
        ASSERT_GT(p, 0);
        pids.push_back(p);
    }
    for (pid_t p : pids)
        EXPECT_EQ(wait_exit(p), 0);
    // Each probe's last request went without waiting, just before it exited.
    ASSERT_TRUE(fake_core_wait_idle(core, 20000));
    // Includes the probes with odd ids, which exit without stopping the client: their last record
    // must arrive all the same.
    EXPECT_EQ(fake_core_requests(core, 3485).size(), static_cast<size_t>(kProcs));
    std::vector<fc_request> asks = fake_core_requests(core, 3226);
    ASSERT_EQ(asks.size(), static_cast<size_t>(kProcs));
    for (size_t i = 0; i < asks.size(); ++i)
        for (size_t j = i + 1; j < asks.size(); ++j)
            EXPECT_NE(asks[i].conn, asks[j].conn);
}

// Uses no fixture, because the core is a separate program here; the operations table is therefore
// installed and restored by hand.
TEST(FakeCoreProgram, ServesTheExampleScriptAndRecords)
{
    std::string record = g_root + "/record.jsonl";
    ::unlink(record.c_str());
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = spawn({FAKE_CORE_PATH, "--socket", socket_path(), "--script", FAKE_CORE_EXAMPLE, "--record", record},
                      pipefd[1]);
    ::close(pipefd[1]);
    ASSERT_GT(pid, 0);
    // One byte more than is read, so the text stays terminated for the comparison.
    char ready[7] = {};
    // Blocks until the program reports that it is ready, so the client does not connect too early.
    // The parent has closed its own write end, so a child that dies ends the read instead of
    // hanging it.
    EXPECT_EQ(qv_read_full(pipefd[0], ready, 6), 6);
    ::close(pipefd[0]);
    EXPECT_STREQ(ready, "READY\n");

    cgi_ipc_ops ops = {qv_sock_init, qv_sock_send_msg, qv_sock_uninit, qv_sleep_ms};
    cgi_ipc_ops saved = cgi_ipc_set_ops(&ops);
    static std::vector<std::string> s_got;
    s_got.clear();
    auto cb = [](int, const sock_msg_head *head, const void *payload) {
        s_got.push_back(std::to_string(head->code) + ":" + fc_hex(std::string(static_cast<const char *>(payload), head->len)));
        // The script answers 1716 twice; raising the flag on the first answer could stop the
        // client before the second.
        if (s_got.size() == 2)
            cgi_callback_done(1);
    };
    cgi_start_ipc(cb, 1716, 0, nullptr, 0);
    cgi_stop_ipc();
    cgi_ipc_set_ops(&saved);
    // Payloads in hex, low byte first: 32000000 is 50 and 64000000 is 100.
    EXPECT_EQ(s_got, (std::vector<std::string>{"6716:32000000", "6716:64000000"}));

    ::kill(pid, SIGTERM);
    // Status 0 means that the program handled SIGTERM and left normally. Waiting for it also
    // ensures that the record is complete before it is read.
    EXPECT_EQ(wait_exit(pid), 0);
    std::string lines;
    ASSERT_EQ(qv_read_file(record.c_str(), &lines), 0);
    EXPECT_EQ(lines, "{\"conn\":1,\"seq\":1,\"code\":1716,\"arg\":1,\"len\":0,\"hex\":\"\"}\n");
}

} // namespace

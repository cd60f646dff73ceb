// The fake core service's engine: one thread polls the listener and every connection,
// applies the rules and sends due replies.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "common/fileio.h"
#include "platform/qvsocket/qvsocket.h"
#include "tools/fake_core/fake_core.h"

namespace {

// Plays the core service on a Unix socket with a single engine thread. In each round the thread
// polls, cuts the received bytes into frames, matches every whole frame against the rules, queues
// the replies and sends those that are due. The public functions run on the caller's thread and
// share the fake_core object with the engine, guarded by its mutex. They wake the engine through a
// pipe and learn of finished rounds through a condition variable. The engine lets go of the mutex
// only around poll, so helpers such as take_frames and send_due run with it held.
struct fc_conn {
    int32_t id;
    int fd;
    // Received bytes not yet handled. A frame may arrive in pieces, so the start of one can wait
    // here between rounds.
    std::string in;
};

// One framed reply waiting for its time. It names the connection by id, not by descriptor, because
// the system reuses descriptors and a late reply could otherwise reach a newer client.
struct fc_pending {
    int64_t due_ms;
    uint64_t order;
    int32_t conn;
    std::string frame;
};

} // namespace

// The members above mu are set before the thread starts and not changed after that, so they are
// read without the lock. Those below it belong to whoever holds mu.
struct fake_core {
    std::string path;
    int listen_fd = -1;
    int wake[2] = {-1, -1};
    FILE *record = nullptr;
    std::thread thread;

    std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
    std::vector<fc_rule> rules;
    // Requests seen per code over all connections, which is the number a rule's nth is compared
    // with.
    std::map<int32_t, int32_t> code_count;
    std::vector<fc_request> requests;
    std::vector<fc_conn> conns;
    std::vector<fc_pending> pending;
    // Finished engine rounds. fake_core_wait_idle uses it to tell fresh state from state that was
    // there before its call.
    uint64_t iterations = 0;
    uint64_t order = 0;
    int32_t next_conn = 1;
    int replies_sent = 0;
    int protocol_errors = 0;
};

namespace {

// The steady clock does not jump when the system time is set, so reply delays keep their length.
int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Also drops the replies still queued for the connection. Erasing moves the later entries of
// conns, so iterators and references into it must not be used afterwards.
void close_conn(fake_core *fc, size_t i)
{
    int32_t id = fc->conns[i].id;
    ::close(fc->conns[i].fd);
    fc->conns.erase(fc->conns.begin() + static_cast<long>(i));
    std::erase_if(fc->pending, [id](const fc_pending &p) { return p.conn == id; });
}

// Returns the first rule that fits, or null. The pointer goes into fc->rules, where adding a rule
// may move the entries, so it is good only while mu is held.
const fc_rule *find_rule(fake_core *fc, const fc_request &req, int32_t nth)
{
    for (const fc_rule &r : fc->rules) {
        if (r.code != req.code || (r.nth > 0 && r.nth != nth))
            continue;
        if (!r.match.empty()) {
            // The offset is compared with the size first, so the subtraction cannot wrap below
            // zero. With a 10-byte payload, offset 8 and a 4-byte match, 10 - 8 = 2 is less than 4
            // and the rule does not fit.
            if (r.match_offset < 0 || static_cast<size_t>(r.match_offset) > req.payload.size() ||
                req.payload.size() - static_cast<size_t>(r.match_offset) < r.match.size() ||
                req.payload.compare(static_cast<size_t>(r.match_offset), r.match.size(), r.match) != 0)
                continue;
        }
        return &r;
    }
    return nullptr;
}

// Copies seq and arg from the request, which lets the client pair the answer with its question. A
// reply without its own code gets the request code + 5000.
std::string make_frame(const sock_msg_head &req, const fc_reply &rep)
{
    sock_msg_head h{};
    h.magic = QV_SOCK_MAGIC;
    h.version = QV_SOCK_VERSION;
    h.flags = QV_SOCK_FLAG_ANSWER;
    h.seq = req.seq;
    h.code = rep.code_set ? rep.code : fc_answer_code(req.code);
    h.arg = req.arg;
    h.len = static_cast<uint32_t>(rep.payload.size());
    std::string f(reinterpret_cast<const char *>(&h), sizeof h);
    f += rep.payload;
    return f;
}

// Handles every whole frame in the connection's buffer. false when the connection is to be
// closed (a protocol error or a close rule).
bool take_frames(fake_core *fc, fc_conn &c)
{
    // Counts the bytes already handled. They are cut from the buffer once at the end instead of
    // after every frame.
    size_t at = 0;
    bool keep = true;
    while (keep && c.in.size() - at >= sizeof(sock_msg_head)) {
        // Copied out because a header in the middle of the buffer need not be aligned for direct
        // access.
        sock_msg_head h;
        std::memcpy(&h, c.in.data() + at, sizeof h);
        // The length is checked before waiting for the payload, otherwise a nonsense length would
        // keep the connection collecting bytes for a frame that never completes.
        if (h.magic != QV_SOCK_MAGIC || h.len > QV_SOCK_MAX_PAYLOAD) {
            ++fc->protocol_errors;
            return false;
        }
        // The payload is not complete yet. The header stays in the buffer too and is read again
        // when more bytes come.
        if (c.in.size() - at - sizeof h < h.len)
            break;
        fc_request req{c.id, h.seq, h.code, h.arg, qv_get_u64(h.arg64),
                       c.in.substr(at + sizeof h, h.len)};
        at += sizeof h + h.len;
        int32_t nth = ++fc->code_count[h.code];
        if (fc->record) {
            std::string line = fake_core_record_line(req) + "\n";
            std::fputs(line.c_str(), fc->record);
            std::fflush(fc->record);
        }
        // Has to come before the push below, which moves the payload out of req. The request is
        // listed even when no rule fits or the rule closes the connection.
        const fc_rule *rule = find_rule(fc, req, nth);
        fc->requests.push_back(std::move(req));
        if (!rule)
            continue;
        if (rule->close) {
            keep = false;
            break;
        }
        // Delays add up along the rule: replies with 100 and 50 ms are due 100 and 150 ms from
        // now.
        int64_t due = now_ms();
        for (const fc_reply &rep : rule->replies) {
            due += rep.delay_ms;
            fc->pending.push_back({due, fc->order++, c.id, make_frame(h, rep)});
        }
    }
    c.in.erase(0, at);
    return keep;
}

// Sends the whole frame or fails. MSG_NOSIGNAL turns a vanished client into an error return
// instead of a signal that would end the process. A client that does not read makes send fail
// after the timeout set at accept.
bool send_all(int fd, const std::string &data)
{
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

void send_due(fake_core *fc)
{
    // Orders by due time, then by queueing order, so replies due in the same millisecond leave in
    // the order they were queued.
    std::stable_sort(fc->pending.begin(), fc->pending.end(), [](const fc_pending &a, const fc_pending &b) {
        return a.due_ms != b.due_ms ? a.due_ms < b.due_ms : a.order < b.order;
    });
    int64_t now = now_ms();
    while (!fc->pending.empty() && fc->pending.front().due_ms <= now) {
        // Taken off the queue before sending, because a failed send calls close_conn, which erases
        // from the same queue.
        fc_pending p = std::move(fc->pending.front());
        fc->pending.erase(fc->pending.begin());
        auto it = std::find_if(fc->conns.begin(), fc->conns.end(), [&](const fc_conn &c) { return c.id == p.conn; });
        if (it == fc->conns.end())
            continue;
        if (send_all(it->fd, p.frame))
            ++fc->replies_sent;
        else
            close_conn(fc, static_cast<size_t>(it - fc->conns.begin()));
    }
}

void engine_main(fake_core *fc)
{
    std::vector<pollfd> fds;
    for (;;) {
        // With no reply pending, poll sleeps until a socket or the wake pipe has something.
        int timeout = -1;
        fds.clear();
        {
            std::lock_guard<std::mutex> lk(fc->mu);
            if (fc->stopping)
                break;
            // The order is relied on below: entry 0 is the wake pipe, entry 1 the listener, and
            // connections start at entry 2.
            fds.push_back({fc->wake[0], POLLIN, 0});
            fds.push_back({fc->listen_fd, POLLIN, 0});
            for (const fc_conn &c : fc->conns)
                fds.push_back({c.fd, POLLIN, 0});
            if (!fc->pending.empty()) {
                int64_t due = fc->pending.front().due_ms;
                for (const fc_pending &p : fc->pending)
                    due = std::min(due, p.due_ms);
                // A reply due in 250 ms gives a wait of 250, an overdue one 0. Anything over 1000
                // is cut to 1000, and the next round works out the rest.
                timeout = static_cast<int>(std::clamp<int64_t>(due - now_ms(), 0, 1000));
            }
        }
        int n = ::poll(fds.data(), fds.size(), timeout);
        // An interrupted poll goes on with n = -1. The n > 0 tests then skip all descriptors, but
        // due replies are still sent.
        if (n < 0 && errno != EINTR)
            break;
        std::lock_guard<std::mutex> lk(fc->mu);
        if (n > 0 && (fds[0].revents & POLLIN)) {
            char buf[64];
            // Empties the pipe, which is non-blocking, so the loop ends when nothing is left.
            // Bytes left behind would make every later poll return at once.
            while (::read(fc->wake[0], buf, sizeof buf) > 0) {
            }
        }
        // Connections polled this round, by descriptor; later accepts wait for the next.
        for (size_t k = 2; n > 0 && k < fds.size(); ++k) {
            if (!fds[k].revents)
                continue;
            // Positions in fds and conns drift apart once a connection is closed in this loop, so
            // the entry is looked up by descriptor. New clients are accepted only after the loop,
            // so a descriptor freed here cannot already belong to another one.
            auto it = std::find_if(fc->conns.begin(), fc->conns.end(), [&](const fc_conn &c) { return c.fd == fds[k].fd; });
            if (it == fc->conns.end())
                continue;
            bool keep = true;
            for (;;) {
                char buf[65536];
                // Accepted sockets are blocking, so each read asks not to wait. Otherwise an idle
                // client would hold up the engine with the mutex held.
                ssize_t r = ::recv(it->fd, buf, sizeof buf, MSG_DONTWAIT);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;
                // 0 means the client closed its end. Frames it sent before that were already
                // handled, as take_frames runs after every chunk.
                if (r <= 0) {
                    keep = false;
                    break;
                }
                it->in.append(buf, static_cast<size_t>(r));
                if (!take_frames(fc, *it)) {
                    keep = false;
                    break;
                }
            }
            if (!keep)
                close_conn(fc, static_cast<size_t>(it - fc->conns.begin()));
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                int c = ::accept4(fc->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0)
                    break;
                // Limits a blocking send to two seconds, so a client that stops reading cannot
                // hold the engine and the mutex for good.
                timeval tv = {2, 0};
                ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                fc->conns.push_back({fc->next_conn++, c, {}});
            }
        }
        // Runs after the reads, so a reply without delay leaves in the same round as its request.
        send_due(fc);
        ++fc->iterations;
        fc->cv.notify_all();
    }
}

// Ends a sleeping poll. The result can be ignored: if the pipe is full, the bytes already in it
// wake the engine just as well.
void wake(fake_core *fc)
{
    char b = 1;
    ssize_t r = ::write(fc->wake[1], &b, 1);
    (void)r;
}

} // namespace

fake_core *fake_core_start(const char *path, const std::vector<fc_rule> &rules, FILE *record)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path as long as the field is refused too, since the strcpy below also needs room for the
    // NUL.
    if (!path || std::strlen(path) >= sizeof addr.sun_path)
        return nullptr;
    std::strcpy(addr.sun_path, path);
    std::string dir(path);
    // For "run/core.sock" the folder "run" is created. Neither "core.sock" nor "/core.sock" has a
    // folder to create.
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0)
        qv_mkdirs(dir.substr(0, slash).c_str());
    // Only a socket left by an earlier run is replaced, never another kind of file.
    struct stat st;
    // lstat does not follow links, so a symbolic link to a socket is left in place and bind then
    // fails.
    if (::lstat(path, &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path);

    fake_core *fc = new fake_core;
    fc->path = path;
    fc->rules = rules;
    fc->record = record;
    fc->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Remembered separately so that the cleanup removes the socket file only if this call created
    // it.
    bool bound = fc->listen_fd >= 0 && ::bind(fc->listen_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    if (!bound || ::listen(fc->listen_fd, SOMAXCONN) != 0 || ::pipe2(fc->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (fc->listen_fd >= 0)
            ::close(fc->listen_fd);
        // Leave no socket file that nobody listens on.
        if (bound)
            ::unlink(path);
        delete fc;
        return nullptr;
    }
    // Started last, when every member the thread reads without the lock has its value.
    fc->thread = std::thread(engine_main, fc);
    return fc;
}

// The order matters: set the flag, wake the engine, join, and only then close descriptors and free
// the object the thread was using. Accepts null.
void fake_core_stop(fake_core *fc)
{
    if (!fc)
        return;
    {
        std::lock_guard<std::mutex> lk(fc->mu);
        fc->stopping = true;
    }
    wake(fc);
    fc->thread.join();
    for (const fc_conn &c : fc->conns)
        ::close(c.fd);
    ::close(fc->listen_fd);
    ::close(fc->wake[0]);
    ::close(fc->wake[1]);
    ::unlink(fc->path.c_str());
    delete fc;
}

void fake_core_add_rule(fake_core *fc, const fc_rule &rule)
{
    std::lock_guard<std::mutex> lk(fc->mu);
    fc->rules.push_back(rule);
}

// Returns copies, so the caller can keep them while the engine goes on adding requests.
std::vector<fc_request> fake_core_requests(fake_core *fc, int code)
{
    std::lock_guard<std::mutex> lk(fc->mu);
    std::vector<fc_request> out;
    for (const fc_request &r : fc->requests)
        if (code < 0 || r.code == code)
            out.push_back(r);
    return out;
}

bool fake_core_wait_idle(fake_core *fc, int timeout_ms)
{
    std::unique_lock<std::mutex> lk(fc->mu);
    // Two full rounds after the call: a connection waiting in the backlog is accepted and
    // read to its end before the engine can count as idle.
    uint64_t start = fc->iterations;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (fc->iterations >= start + 2 && fc->conns.empty() && fc->pending.empty())
            return true;
        // An idle engine sleeps in poll and finishes no rounds, so each pass wakes it. With start
        // at 10, the count has to reach 12.
        lk.unlock();
        wake(fc);
        lk.lock();
        // Waits in slices of at most 20 ms so that the wake is repeated. At the deadline the state
        // is checked one last time under the lock.
        if (fc->cv.wait_until(lk, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return fc->iterations >= start + 2 && fc->conns.empty() && fc->pending.empty();
    }
}

bool fake_core_wait_requests(fake_core *fc, int code, size_t count, int timeout_ms)
{
    std::unique_lock<std::mutex> lk(fc->mu);
    // Checked first at once and then after engine rounds, so requests that came before the call
    // count too. No wake is needed, as an arriving request ends the poll itself.
    auto enough = [&] {
        size_t n = 0;
        for (const fc_request &r : fc->requests)
            n += code < 0 || r.code == code;
        return n >= count;
    };
    return fc->cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), enough);
}

int fake_core_replies_sent(fake_core *fc)
{
    std::lock_guard<std::mutex> lk(fc->mu);
    return fc->replies_sent;
}

int fake_core_protocol_errors(fake_core *fc)
{
    std::lock_guard<std::mutex> lk(fc->mu);
    return fc->protocol_errors;
}

// Only the numbers go through the fixed buffer. The payload is appended as hex, so its length has
// no limit here and nothing in it needs escaping in JSON.
std::string fake_core_record_line(const fc_request &req)
{
    char head[160];
    std::snprintf(head, sizeof head, "{\"conn\":%d,\"seq\":%u,\"code\":%d,\"arg\":%d,\"len\":%zu,\"hex\":\"",
                  static_cast<int>(req.conn), static_cast<unsigned>(req.seq), static_cast<int>(req.code),
                  static_cast<int>(req.arg), req.payload.size());
    return head + fc_hex(req.payload) + "\"}";
}

// Leaves nth and match at their defaults, so the rule fits every request of the code. For code 300
// the answer goes out as 5300.
fc_rule fc_answer(int32_t code, const std::string &payload, int32_t delay_ms)
{
    fc_rule r;
    r.code = code;
    r.replies.push_back({fc_answer_code(code), 1, payload, delay_ms});
    return r;
}

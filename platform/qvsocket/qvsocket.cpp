// Client side of the core service's local socket: one connection per open client, one
// receiver thread that hands each answer to the registered callback.
//
// Locks: g_life_mu serialises opening and closing from threads other than the receiver;
// g_send_mu (one frame on the wire at a time, and the close of the descriptor) is taken
// before g_mu (the state). Nothing waits for the receiver thread while holding g_send_mu or
// g_mu, because its callback may call back into this library.

#include "platform/qvsocket/qvsocket.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/paths.h"

static_assert(std::endian::native == std::endian::little, "frames are little-endian");

namespace {

std::mutex g_life_mu;
std::mutex g_send_mu;
std::mutex g_mu;

// Guarded by g_mu.
int g_fd = -1;
// Never destroyed: a process that exits with the client open must not abort on a joinable
// thread object; the receiver simply ends with the process.
std::thread &g_rx = *new std::thread;
bool g_open = false;       // between init and uninit
bool g_broken = false;     // the connection ended or a frame went out half
char g_path[sizeof(sockaddr_un::sun_path)];
uint32_t g_seq = 0;        // requests on the current connection

std::atomic<qv_sock_callback> g_cb{nullptr};
// Set by uninit: the receiver delivers nothing more and ends.
std::atomic<bool> g_stop{false};
// Set while uninit on another thread takes the client down: the receiver's callback may
// neither reopen nor send.
std::atomic<bool> g_teardown{false};

thread_local bool t_on_rx = false;

int connect_to(const char *path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof addr.sun_path)
        return -1;
    std::strcpy(addr.sun_path, path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // A core service that stops reading must not hold a request forever.
    timeval tv = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

// Reads exactly len bytes; false on end of stream or error.
bool read_exact(int fd, void *buf, size_t len)
{
    char *p = static_cast<char *>(buf);
    while (len > 0) {
        ssize_t n = ::recv(fd, p, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void rx_main(int fd)
{
    t_on_rx = true;
    for (;;) {
        sock_msg_head head;
        if (!read_exact(fd, &head, sizeof head))
            break;
        // A peer that does not speak the protocol gets the connection closed.
        if (head.magic != QV_SOCK_MAGIC || head.len > QV_SOCK_MAX_PAYLOAD)
            break;
        // Never null, and ends with a NUL so text answers can be read safely.
        char *payload = static_cast<char *>(std::malloc(head.len + 1));
        if (!payload)
            break;
        if (!read_exact(fd, payload, head.len)) {
            std::free(payload);
            break;
        }
        payload[head.len] = '\0';
        if (!g_stop.load(std::memory_order_acquire)) {
            qv_sock_callback cb = g_cb.load(std::memory_order_acquire);
            if (cb)
                cb(0, &head, payload);
        }
        std::free(payload);
        if (g_stop.load(std::memory_order_acquire))
            break;
    }
    // The descriptor stays open until uninit closes it (a sender may hold it); shutting it
    // down lets the peer see the end and makes later sends fail at once.
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_fd == fd)
        g_broken = true;
}

// Connects and starts the receiver. Called with g_mu held and no connection.
int open_locked()
{
    int fd = connect_to(g_path);
    if (fd < 0)
        return -1;
    g_fd = fd;
    g_seq = 0;
    g_broken = false;
    g_stop.store(false, std::memory_order_release);
    g_rx = std::thread(rx_main, fd);
    return 0;
}

// Takes the connection down from a thread other than the receiver: stops delivery, waits
// for a running callback to return, closes. Called with lk held; returns with it held.
void teardown(std::unique_lock<std::mutex> &lk)
{
    int fd = g_fd;
    std::thread rx = std::move(g_rx);
    g_open = false;
    g_teardown.store(true, std::memory_order_release);
    g_stop.store(true, std::memory_order_release);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    lk.unlock();
    if (rx.joinable())
        rx.join();
    {
        std::lock_guard<std::mutex> sl(g_send_mu);
        lk.lock();
        if (fd >= 0)
            ::close(fd);
        g_fd = -1;
        g_broken = false;
        g_cb.store(nullptr, std::memory_order_release);
        g_teardown.store(false, std::memory_order_release);
    }
}

} // namespace

int qv_sock_init(qv_sock_callback cb, int, int, const char *path)
{
    if (!path)
        return -1;
    std::unique_lock<std::mutex> life(g_life_mu, std::defer_lock);
    if (!t_on_rx)
        life.lock();
    std::unique_lock<std::mutex> lk(g_mu);
    if (t_on_rx) {
        // A decoder opening the client for a further request: the connection it runs on
        // stays, only the callback changes (and a close it asked for earlier is taken back).
        if (g_teardown.load(std::memory_order_acquire))
            return -1;
        g_cb.store(cb, std::memory_order_release);
        g_open = true;
        g_stop.store(false, std::memory_order_release);
        return 0;
    }
    if (g_open && !g_stop.load(std::memory_order_acquire)) {
        g_cb.store(cb, std::memory_order_release);
        return 0;
    }
    // A connection left over from a close deferred inside a callback is finished first.
    if (g_fd >= 0 || g_rx.joinable())
        teardown(lk);
    if (qv_map_path(path, g_path, sizeof g_path) != 0)
        return -1;
    g_cb.store(cb, std::memory_order_release);
    g_open = true;
    // A failed connect is retried by the next send, so a core service that starts late is
    // still reached.
    return open_locked();
}

int qv_sock_send_msg(int arg, int code, const void *payload, int len, uint64_t arg64)
{
    if (len < 0 || static_cast<uint32_t>(len) > QV_SOCK_MAX_PAYLOAD || (!payload && len > 0))
        return -1;
    std::lock_guard<std::mutex> sl(g_send_mu);
    int fd;
    sock_msg_head head{};
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (!g_open || g_broken || g_teardown.load(std::memory_order_acquire))
            return -1;
        if (g_fd < 0) {
            if (t_on_rx || open_locked() != 0)
                return -1;
        }
        fd = g_fd;
        head.seq = ++g_seq;
    }
    head.magic = QV_SOCK_MAGIC;
    head.version = QV_SOCK_VERSION;
    head.code = code;
    head.arg = arg;
    head.len = static_cast<uint32_t>(len);
    qv_set_u64(head.arg64, arg64);

    iovec iov[2] = {{&head, sizeof head}, {const_cast<void *>(payload), static_cast<size_t>(len)}};
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = len > 0 ? 2 : 1;
    size_t left = sizeof head + static_cast<size_t>(len);
    while (left > 0) {
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A timeout before the first byte leaves the stream intact (try again later);
            // part of a frame on the wire, or a dead peer, ends the connection.
            bool partial = left < sizeof head + static_cast<size_t>(len);
            bool dead = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            if (partial || dead) {
                ::shutdown(fd, SHUT_RDWR);
                std::lock_guard<std::mutex> lk(g_mu);
                if (g_fd == fd)
                    g_broken = true;
            }
            return -1;
        }
        left -= static_cast<size_t>(n);
        size_t done = static_cast<size_t>(n);
        while (msg.msg_iovlen > 0 && done >= msg.msg_iov[0].iov_len) {
            done -= msg.msg_iov[0].iov_len;
            ++msg.msg_iov;
            --msg.msg_iovlen;
        }
        if (msg.msg_iovlen > 0) {
            msg.msg_iov[0].iov_base = static_cast<char *>(msg.msg_iov[0].iov_base) + done;
            msg.msg_iov[0].iov_len -= done;
        }
    }
    return 0;
}

int qv_sock_uninit(void)
{
    std::unique_lock<std::mutex> life(g_life_mu, std::defer_lock);
    if (!t_on_rx)
        life.lock();
    std::unique_lock<std::mutex> lk(g_mu);
    if (t_on_rx) {
        // Inside a callback: joining ourselves would deadlock. The receiver ends after the
        // callback returns; the next init or uninit on another thread closes the descriptor.
        g_open = false;
        g_stop.store(true, std::memory_order_release);
        return 0;
    }
    if (!g_open && g_fd < 0 && !g_rx.joinable())
        return 0;
    teardown(lk);
    return 0;
}

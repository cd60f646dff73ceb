/*
 * Carries a relay exchange over plain TCP on a non-blocking descriptor. A caller creates the
 * socket, connects it, sends and receives, then destroys it; the descriptor is the only state
 * passed between these calls. Connect, send and receive try the system call first and wait in poll
 * only when it cannot finish at once.
 */
#include "platform/p2p/p2p_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/hooks.h"

namespace {

// Ten seconds, shortened with the simulation's time divisor (never below a quarter
// second, so that a loaded machine still reaches a local relay).
int limit_ms(void)
{
    int div = qv_hook_time_divisor();
    // A divisor of 10 gives 1000 ms; 100 gives 100 ms, raised to 250.
    int ms = 10000 / (div > 0 ? div : 1);
    return std::max(ms, 250);
}

int wait_for(int fd, short events)
{
    pollfd p = {fd, events, 0};
    for (;;) {
        // The limit covers one wait, not a whole transfer, and starts afresh after a signal.
        int rc = ::poll(&p, 1, limit_ms());
        if (rc < 0 && errno == EINTR)
            continue;
        return rc > 0 ? 0 : -1;
    }
}

} // namespace

int socket_create(int domain, int type, int protocol, int *handle)
{
    if (!handle)
        return -1;
    // Non-blocking, or connect, send and recv could block past the limit poll sets.
    int fd = ::socket(domain, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
    if (fd < 0)
        return -1;
    *handle = fd;
    return 0;
}

int socket_connect(int handle, const char *ipv4, int port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (!ipv4 || inet_pton(AF_INET, ipv4, &sa.sin_addr) != 1)
        return -1;
    if (::connect(handle, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0)
        return 0;
    if (errno != EINPROGRESS || wait_for(handle, POLLOUT) != 0)
        return -1;
    // A refused connection also makes the socket writable, so only SO_ERROR tells whether it
    // succeeded.
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
}

void socket_destroy(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

int p2p_create_keyfile(void) { return 0; }

int p2p_cli_switch_keyfile(int handle) { return handle >= 0 ? 0 : -1; }

int p2p_send(int handle, const void *data, int len, void *, int)
{
    if (!data || len < 0)
        return -1;
    const char *p = static_cast<const char *>(data);
    int sent = 0;
    while (sent < len) {
        // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and by default end
        // the process.
        ssize_t n = ::send(handle, p + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(handle, POLLOUT) == 0)
            continue;
        return -1;
    }
    return sent;
}

int p2p_recv(int handle, void *, int len, void *out, int out_size)
{
    if (!out || len < 0)
        return -1;
    // With len 4096 and out_size 1000, at most 1000 bytes are read.
    int want = std::min(len, out_size);
    char *p = static_cast<char *>(out);
    int got = 0;
    while (got < want) {
        ssize_t n = ::recv(handle, p + got, static_cast<size_t>(want - got), 0);
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        // The peer's close ends the answer normally: the count so far is returned, possibly 0.
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(handle, POLLIN) == 0)
            continue;
        // Bytes already received stay in out, but their count is lost.
        return -1;
    }
    return got;
}

int rsa_cal_ensize(int n) { return n; }

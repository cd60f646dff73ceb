/*
 * Starts a program with three pipes as its standard streams and an environment built from the
 * request, feeds it the body while collecting both outputs, then reaps it and reports its status
 * and CPU time. One deadline covers the input, the output and the exit. The argument and
 * environment strings must outlive the spawn, and the parent must drop the child's pipe ends
 * before it reads. A run leaves SIGPIPE ignored in the calling process. Separate helpers cut the
 * collected output into headers and body and look up a header.
 */
#include "tests/support/cgi_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "common/clock.h"
#include "tests/support/test_root.h"

#ifndef QV_BIN_DIR
#error "QV_BIN_DIR must name the build's bin folder"
#endif
#ifndef QV_EMULATOR_CMD
#define QV_EMULATOR_CMD ""
#endif

// Empty words are dropped, so "emu||-x" gives two words and an empty setting gives none, in which
// case the program is started directly.
std::vector<std::string> qv_emulator(void)
{
    // CMake's list, with "|" between the words.
    std::vector<std::string> words;
    std::string s = QV_EMULATOR_CMD, w;
    for (char c : s) {
        if (c == '|') {
            if (!w.empty())
                words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty())
        words.push_back(w);
    return words;
}

std::string qv_bin_path(const std::string &program)
{
    if (!program.empty() && program[0] == '/')
        return program;
    return std::string(QV_BIN_DIR) + "/" + program;
}

CgiResult run_cgi(const TestRoot &root, const CgiRequest &req, const CgiOptions &opt)
{
    return run_cgi_in(root.dir, req, opt);
}

namespace {

// This is the child's whole environment; nothing is inherited from the test process.
std::vector<std::string> build_env(const std::string &root_dir, const CgiRequest &req)
{
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",
        "TZ=UTC",
        "GATEWAY_INTERFACE=CGI/1.1",
        "SERVER_PROTOCOL=HTTP/1.1",
        "SERVER_SOFTWARE=qv-test",
        "SERVER_NAME=127.0.0.1",
        "SERVER_PORT=8080",
        "SCRIPT_NAME=/cgi-bin/webcgi",
        "REQUEST_METHOD=" + req.method,
        "PATH_INFO=" + req.path,
        "QUERY_STRING=" + req.query,
        "REMOTE_ADDR=" + req.remote_addr,
        "HTTP_HOST=" + req.host,
    };
    if (!root_dir.empty())
        env.push_back("QV_SIM_ROOT=" + root_dir);
    if (req.content_type)
        env.push_back("CONTENT_TYPE=" + *req.content_type);
    // An explicit length is passed on even when it is wrong for the body. Otherwise a POST, in any
    // letter case, gets the body's size: "abc" gives 3.
    if (req.content_length)
        env.push_back("CONTENT_LENGTH=" + *req.content_length);
    else if (!req.no_length && strcasecmp(req.method.c_str(), "POST") == 0)
        env.push_back("CONTENT_LENGTH=" + std::to_string(req.body.size()));
    // An empty field means no variable at all. To send one that is set but empty, a test must use
    // req.env.
    if (!req.cookie.empty())
        env.push_back("HTTP_COOKIE=" + req.cookie);
    if (!req.origin.empty())
        env.push_back("HTTP_ORIGIN=" + req.origin);
    if (!req.referer.empty())
        env.push_back("HTTP_REFERER=" + req.referer);
    // These are appended, not merged: a name already set above ends up in the list twice.
    for (const auto &kv : req.env)
        env.push_back(kv.first + "=" + kv.second);
    return env;
}

void set_nonblock(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

CgiResult run_cgi_in(const std::string &root_dir, const CgiRequest &req, const CgiOptions &opt)
{
    CgiResult res;
    // A program that leaves its input unread must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);

    std::vector<std::string> args = qv_emulator();
    args.push_back(qv_bin_path(opt.program));
    args.insert(args.end(), opt.args.begin(), opt.args.end());
    // argv holds pointers into the strings of args, so args must not change from here until the
    // spawn. The same holds for envp and env.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = build_env(root_dir, req);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    // Close-on-exec leaves the child with just the copies made by dup2 on 0, 1 and 2. Otherwise it
    // would also hold the write end of its own input and never see its end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        res.err = "pipe failed";
        return res;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The SIGPIPE setting ignored above would survive exec, so the child gets the default back.
    sigaddset(&defaults, SIGPIPE);
    if (!opt.ignore_sigchld)
        sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    // An ignored disposition survives exec; that is how a server passes it on.
    struct sigaction old_chld {};
    if (opt.ignore_sigchld) {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigaction(SIGCHLD, &ign, &old_chld);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), envp.data());
    // Restored at once, because while SIGCHLD is ignored the system discards a child's exit status
    // and wait4 could not return it.
    if (opt.ignore_sigchld)
        sigaction(SIGCHLD, &old_chld, nullptr);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // The read side reports the end of output only when every write end is closed, the parent's
    // copies included.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        close(err[0]);
        res.err = std::string("spawn failed: ") + std::strerror(rc);
        return res;
    }

    // Non-blocking ends keep a body larger than the pipe from blocking this loop while the child
    // waits for its own output to be read.
    set_nonblock(in[1]);
    set_nonblock(out[0]);
    set_nonblock(err[0]);
    size_t written = 0;
    int in_fd = in[1];
    if (req.body.empty() && opt.close_stdin) {
        close(in_fd);
        in_fd = -1;
    }
    int64_t deadline = qv_monotonic_ms() + opt.timeout_ms;
    bool out_open = true, err_open = true;
    // The loop runs until both outputs are closed, so a descendant that keeps one open holds it
    // until the deadline.
    while (out_open || err_open) {
        int64_t left = deadline - qv_monotonic_ms();
        if (left <= 0) {
            res.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (out_open)
            fds[n++] = {out[0], POLLIN, 0};
        if (err_open)
            fds[n++] = {err[0], POLLIN, 0};
        int in_index = -1;
        // The input is polled only while bytes remain. An idle writable pipe would make poll
        // return at once and turn the loop into a busy wait.
        if (in_fd >= 0 && written < req.body.size()) {
            in_index = n;
            fds[n++] = {in_fd, POLLOUT, 0};
        }
        if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left)) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Any event counts, not just POLLIN: a hang-up is reported here too, and the read that
            // follows then returns 0.
            if (!fds[i].revents)
                continue;
            if (i == in_index) {
                // A write may take part of the body; the count carries over to the next round, and
                // EAGAIN simply tries again.
                ssize_t w = write(in_fd, req.body.data() + written, req.body.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if (w < 0 && errno != EAGAIN) {
                    close(in_fd);  // the program went away without reading it all
                    in_fd = -1;
                } else if (written == req.body.size() && opt.close_stdin) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buf[65536];
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                (fds[i].fd == out[0] ? res.out : res.err).append(buf, static_cast<size_t>(r));
            } else if (r == 0 || errno != EAGAIN) {
                if (fds[i].fd == out[0])
                    out_open = false;
                else
                    err_open = false;
            }
        }
    }
    // Still open when close_stdin is false or when the loop ended before the whole body was
    // written.
    if (in_fd >= 0)
        close(in_fd);
    close(out[0]);
    close(err[0]);

    int status = 0;
    struct rusage ru {};
    // The output ends before the process: give it the rest of the time to exit.
    for (;;) {
        // After a kill in the loop above the wait may block; otherwise it polls every millisecond
        // so that the deadline still applies.
        pid_t w = wait4(pid, &status, res.timed_out ? 0 : WNOHANG, &ru);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            break;
        if (qv_monotonic_ms() > deadline) {
            res.timed_out = true;
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &ru);
            break;
        }
        usleep(1000);
    }
    // Microseconds: 1.25 s of user time and 0.5 s of system time give 1000000 + 250000 + 500000 =
    // 1750000.
    res.cpu_us = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000L + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
    if (WIFEXITED(status))
        res.exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        res.term_signal = WTERMSIG(status);
    return res;
}

// Without a blank line the whole output becomes the body and complete stays false, so an error
// printed before any header can still be read. In "A: 1\r\n\r\nhi" the break is at 4 and the body
// starts at 8.
CgiAnswer split_answer(const std::string &out)
{
    CgiAnswer a;
    size_t p = out.find("\r\n\r\n");
    if (p == std::string::npos) {
        a.body = out;
        return a;
    }
    a.complete = true;
    a.headers = out.substr(0, p);
    a.body = out.substr(p + 4);
    return a;
}

std::string header_value(const std::string &headers, const std::string &name)
{
    size_t start = 0;
    while (start <= headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos)
            end = headers.size();
        std::string line = headers.substr(start, end - start);
        size_t colon = line.find(':');
        // Comparing the colon's position with the name's length demands the full name: "Content"
        // does not match "Content-Type". The first matching line wins.
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ')
                ++v;
            return line.substr(v);
        }
        // Skips the CR LF. After the last line, end is the text's size, so start passes it and the
        // loop stops.
        start = end + 2;
    }
    return "";
}

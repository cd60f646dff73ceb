/*
 * Starts programs from an argument vector and waits for them, optionally collecting their standard
 * output. Both entry points go through one start helper, where the program hook either refuses,
 * names an exact path or leaves the search to PATH. A started child is reaped by waitpid before
 * its status is returned.
 */
#include "common/spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/hooks.h"

extern char **environ;

namespace {

int wait_status(pid_t pid)
{
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int start(const char *const argv[], posix_spawn_file_actions_t *fa, pid_t *pid)
{
    if (!argv || !argv[0])
        return -1;
    std::string prog;
    int how = qv_hook_program(argv, &prog);
    if (how < 0)
        return -1;
    // Checked here as well: under qemu-user a failed exec shows only as exit status 127.
    if (how == 0 && ::access(prog.c_str(), X_OK) != 0)
        return -1;
    char *const *av = const_cast<char *const *>(argv);
    int rc = how == 0 ? ::posix_spawn(pid, prog.c_str(), fa, nullptr, av, environ)
                      : ::posix_spawnp(pid, prog.c_str(), fa, nullptr, av, environ);
    return rc == 0 ? 0 : -1;
}

} // namespace

int qv_run(const char *const argv[])
{
    pid_t pid;
    if (start(argv, nullptr, &pid) != 0)
        return -1;
    return wait_status(pid);
}

int qv_run_capture(const char *const argv[], std::string *out, size_t max)
{
    int fds[2];
    if (!out || ::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    out->clear();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both pipe ends are close-on-exec, but the copy made at descriptor 1 is not, so the program
    // keeps just that one.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    pid_t pid;
    int rc = start(argv, &fa, &pid);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Reading goes on past max so that the child does not block on a full pipe. With max 5000,
        // a second read of 4096 bytes keeps 904.
        size_t keep = out->size() < max ? std::min(max - out->size(), static_cast<size_t>(n)) : 0;
        out->append(buf, keep);
    }
    ::close(fds[0]);
    return wait_status(pid);
}

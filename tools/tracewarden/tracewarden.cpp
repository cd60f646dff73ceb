// tracewarden NAME SECONDS: after SECONDS, stops the recorded capture process if it still
// runs program NAME (a pid that was reused by another program is left alone).

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/hooks.h"
#include "common/paths.h"

namespace {

long recorded_pid(void)
{
    FILE *f = std::fopen(qv_path(qvpath::kCapturePidFile).c_str(), "re");
    if (!f)
        return 0;
    long pid = 0;
    if (std::fscanf(f, "%ld", &pid) != 1 || pid <= 1)
        pid = 0;
    std::fclose(f);
    return pid;
}

bool runs(long pid, const char *name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", pid);
    FILE *f = std::fopen(path, "re");
    if (!f)
        return false;
    char comm[32] = "";
    bool read = std::fgets(comm, sizeof comm, f) != nullptr;
    std::fclose(f);
    comm[std::strcspn(comm, "\n")] = '\0';
    return read && std::strcmp(comm, name) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tracewarden NAME SECONDS\n");
        return 2;
    }
    char *end = nullptr;
    long seconds = std::strtol(argv[2], &end, 10);
    if (!*argv[1] || end == argv[2] || *end || seconds < 0 || seconds > 86400) {
        std::fprintf(stderr, "tracewarden: bad arguments\n");
        return 2;
    }
    long pid = recorded_pid();
    long ms = seconds * 1000 / qv_hook_time_divisor();
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0) {
    }
    // The capture may have been restarted meanwhile: act on the pid recorded now.
    long now = recorded_pid();
    if (now > 0 && now == pid && runs(pid, argv[1]))
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    return 0;
}

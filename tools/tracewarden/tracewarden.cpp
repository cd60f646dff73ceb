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
#include "common/tool_args.h"
#include "webcgi/status/capture_pid.h"

int main(int argc, char **argv)
{
    static const char kUsage[] = "usage: tracewarden NAME SECONDS\n";
    int rc = qv_tool_args(argc, argv, kUsage);
    if (rc >= 0)
        return rc;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    char *end = nullptr;
    long seconds = std::strtol(argv[2], &end, 10);
    if (!*argv[1] || end == argv[2] || *end || seconds < 0 || seconds > 86400) {
        std::fprintf(stderr, "tracewarden: bad arguments\n");
        return 2;
    }
    pid_t pid = capture_recorded_pid();
    long ms = seconds * 1000 / qv_hook_time_divisor();
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0) {
    }
    // The capture may have been restarted meanwhile: act on the pid recorded now.
    pid_t now = capture_recorded_pid();
    if (now > 0 && now == pid && capture_process_is(pid, argv[1]))
        ::kill(pid, SIGTERM);
    return 0;
}

#pragma once
// The pid file of the running packet capture, shared by the capture pages and tracewarden.

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "common/paths.h"

// The recorded capture's pid, or 0.
inline pid_t capture_recorded_pid(void)
{
    FILE *f = std::fopen(qv_path(qvpath::kCapturePidFile).c_str(), "re");
    if (!f)
        return 0;
    long pid = 0;
    if (std::fscanf(f, "%ld", &pid) != 1 || pid <= 1)
        pid = 0;
    std::fclose(f);
    return static_cast<pid_t>(pid);
}

// True when process pid still runs program name (a pid reused by another program is not).
inline bool capture_process_is(pid_t pid, const char *name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", static_cast<long>(pid));
    FILE *f = std::fopen(path, "re");
    if (!f)
        return false;
    char comm[32] = "";
    bool read = std::fgets(comm, sizeof comm, f) != nullptr;
    std::fclose(f);
    comm[std::strcspn(comm, "\n")] = '\0';
    return read && std::strcmp(comm, name) == 0;
}

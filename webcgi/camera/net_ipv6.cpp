// Stand-in of the maker's utility that tells whether the recorder has an IPv6 address.

#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"

namespace {
constexpr const char kIfInet6[] = "/proc/net/if_inet6";
constexpr const char kLoopback[] = "00000000000000000000000000000001";
} // namespace

// 1 when an interface holds an IPv6 address other than the loopback one, else 0.
int net_is_haveipv6(void)
{
    FILE *f = std::fopen(qv_path(kIfInet6).c_str(), "re");
    if (!f)
        return 0;
    char line[256];
    int found = 0;
    while (!found && std::fgets(line, sizeof line, f)) {
        if (std::strlen(line) >= 32 && std::strncmp(line, kLoopback, 32) != 0)
            found = 1;
    }
    std::fclose(f);
    return found;
}

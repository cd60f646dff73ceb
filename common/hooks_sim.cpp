#include "common/hooks.h"

#include <cstdlib>

// Read once: the environment does not change during a request.
const char *qv_hook_root(void)
{
    static const char *root = [] {
        const char *r = std::getenv("QV_SIM_ROOT");
        return r ? r : "";
    }();
    return root;
}

int qv_hook_time_divisor(void)
{
    static const int divisor = [] {
        const char *d = std::getenv("QV_SIM_TIME_DIVISOR");
        long v = d ? std::strtol(d, nullptr, 10) : 1;
        return v >= 1 && v <= 1000000 ? static_cast<int>(v) : 1;
    }();
    return divisor;
}

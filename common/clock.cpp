/*
 * Scales sleeps by the hook's time divisor and reads the monotonic clock.
 */
#include "common/clock.h"

#include <cerrno>
#include <ctime>

#include "common/hooks.h"

int qv_time_divisor(void) { return qv_hook_time_divisor(); }

void qv_sleep_ms(int ms)
{
    if (ms <= 0)
        return;
    // Microseconds keep short sleeps alive: 5 ms with divisor 1000 is 5 us.
    int64_t us = static_cast<int64_t>(ms) * 1000 / qv_hook_time_divisor();
    struct timespec ts = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    // nanosleep stores the unslept rest in ts.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

int64_t qv_monotonic_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

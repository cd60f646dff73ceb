#pragma once
// Sleeps and clocks. The simulation flavour divides sleeps by QV_SIM_TIME_DIVISOR.

#include <cstdint>

// Sleeps ms milliseconds (divided by the time divisor), going on after signals.
void qv_sleep_ms(int ms);

// Milliseconds of the monotonic clock.
int64_t qv_monotonic_ms(void);

// The time divisor (1 on the device).
int qv_time_divisor(void);

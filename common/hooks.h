#pragma once
// Link-time switch between the shipped programs and their simulation flavour.

// Root prefix put before every fixed device path at the file-system boundary; "" when the
// program runs on the device.
const char *qv_hook_root(void);

// Divisor for the client's sleeps and wait limits; 1 on the device.
int qv_hook_time_divisor(void);

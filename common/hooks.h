#pragma once
// Link-time switch between the shipped programs and their simulation flavour.

#include <string>

// Root prefix put before every fixed device path at the file-system boundary; "" when the
// program runs on the device.
const char *qv_hook_root(void);

// Divisor for the client's sleeps and wait limits; 1 on the device.
int qv_hook_time_divisor(void);

// The file qv_run starts for argv (argv[0] a device path or a bare name): 0 and *path the
// file's real path, 1 and *path a bare name to look up in PATH, -1 when nothing may be started.
// On the device: argv[0] as it stands. In the simulation under a root the host's programs
// are never run: only the stub <root>/sim/bin/<last part of argv[0]> is; a call without stub
// fails and its command line is appended to <root>/sim/commands.log. Without
// a root (test programs that run build tools) argv[0] is taken as on the device.
int qv_hook_program(const char *const argv[], std::string *path);

// 1 when the programs this process runs are stubs (the simulation under a root), else 0.
int qv_hook_programs_stubbed(void);

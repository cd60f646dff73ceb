#pragma once
// Running the outside programs (flash_erase, reboot, sync, qvchip_update) with an argument
// vector, never a shell. The simulation flavour fakes them.

#include <string>

// Runs the null-terminated argv and waits. Returns its exit status, or -1 when it could not
// be started.
int upd_run(const char *const argv[]);

// The same, with its standard output captured into out.
int upd_run_capture(const char *const argv[], std::string *out);

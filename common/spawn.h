#pragma once
// Running programs without a shell: no request or peer text is ever parsed by sh.

#include <string>

// Runs argv (null-terminated) and waits for it. argv[0] is a device path or a bare name
// looked up in PATH; the simulation under a root runs only the stubs of its root (see
// qv_hook_program in common/hooks.h). Returns the exit status (0..255), or -1 when it could
// not be started or ended by a signal.
int qv_run(const char *const argv[]);

// The same, with the program's standard output captured into out (at most max bytes kept;
// the rest is read and dropped).
int qv_run_capture(const char *const argv[], std::string *out, size_t max = 65536);

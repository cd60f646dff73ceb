/*
 * Forwards both calls unchanged to the common spawn helpers.
 */
#include "update/runner.h"

#include "common/spawn.h"

int upd_run(const char *const argv[]) { return qv_run(argv); }
int upd_run_capture(const char *const argv[], std::string *out) { return qv_run_capture(argv, out); }

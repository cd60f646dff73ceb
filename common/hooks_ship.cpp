#include "common/hooks.h"

const char *qv_hook_root(void) { return ""; }
int qv_hook_time_divisor(void) { return 1; }

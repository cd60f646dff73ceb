/*
 * Answers the hooks with no redirection: an empty root, a time divisor of 1 and argv[0] unchanged.
 */
#include "common/hooks.h"

const char *qv_hook_root(void) { return ""; }
int qv_hook_time_divisor(void) { return 1; }

int qv_hook_program(const char *const argv[], std::string *path)
{
    if (!argv || !argv[0] || !argv[0][0] || !path)
        return -1;
    *path = argv[0];
    return argv[0][0] == '/' ? 0 : 1;
}

int qv_hook_programs_stubbed(void) { return 0; }

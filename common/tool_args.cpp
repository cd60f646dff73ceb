/*
 * Screens a tool's arguments from left to right, so the first help request or unknown option
 * decides the result.
 */
#include "common/tool_args.h"

#include <cstdio>
#include <cstring>

int qv_tool_args(int argc, char **argv, const char *usage, const qv_tool_option *known, size_t count)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (a[0] != '-')
            continue;
        const qv_tool_option *o = nullptr;
        for (size_t k = 0; k < count && !o; ++k)
            if (!std::strcmp(a, known[k].name))
                o = &known[k];
        if (!o) {
            std::fputs(usage, stderr);
            return 2;
        }
        // Steps over the values, so one starting with '-' is not taken for an option.
        i += o->values;
    }
    return -1;
}

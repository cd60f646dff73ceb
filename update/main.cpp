// update: the firmware update tool.
#include <cstdio>
#include <cstdlib>

#include "update/cli.h"

int main(int argc, char **argv)
{
    int code = update_main(argc, argv);
    std::fflush(stdout);
    // The caller sees the low 8 bits: -14 arrives as 242.
    std::exit(code);
}

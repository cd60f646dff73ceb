#pragma once
// A private simulation root for an in-process fuzz target, made before anything maps a
// path and removed at exit; and a stream to write the target's output to nowhere.

#include <ftw.h>
#include <stdlib.h>
#include <stdio.h>
#include <string>

#include "common/fileio.h"

inline const std::string &fuzz_root(void)
{
    static std::string root = [] {
        char templ[] = "/tmp/qv.XXXXXX";
        if (!mkdtemp(templ))
            abort();
        std::string r = templ;
        for (const char *sub : {"/tmp", "/var/run", "/mnt/nand"})
            qv_mkdirs((r + sub).c_str());
        setenv("QV_SIM_ROOT", r.c_str(), 1);
        // A decoder's notice to a core that is not there is tried 3000 times: no real
        // sleeps between the tries, or one input takes 30 s.
        setenv("QV_SIM_TIME_DIVISOR", "1000000", 1);
        return r;
    }();
    static bool cleanup = [] {
        atexit([] {
            nftw(fuzz_root().c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p), 0; },
                 16, FTW_DEPTH | FTW_PHYS);
        });
        return true;
    }();
    (void)cleanup;
    return root;
}

// One /dev/null stream for the program: answer streams and writers under test write there.
inline FILE *fuzz_null_out(void)
{
    static FILE *null_out = [] {
        FILE *f = fopen("/dev/null", "w");
        if (!f)
            abort();
        return f;
    }();
    return null_out;
}

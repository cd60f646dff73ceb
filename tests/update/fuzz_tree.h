#pragma once
// A simulated recorder root for the update fuzz targets, made on first use and removed at
// exit. QV_SIM_ROOT must be set before the first path is mapped.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/support/fuzz_root.h"

inline const std::string &fuzz_sim_root()
{
    // Never destroyed: the exit handler below still needs it.
    static const std::string &root = *new std::string([] {
        char tmpl[] = "/tmp/qvfz.XXXXXX";
        const char *d = ::mkdtemp(tmpl);
        if (!d)
            std::abort();
        std::string r = d;
        ::setenv("QV_SIM_ROOT", r.c_str(), 1);
        for (const char *sub : {"/dev/shm", "/mnt/nand", "/mnt/nand2", "/proc"})
            std::filesystem::create_directories(r + sub);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(fuzz_sim_root(), ec);
        });
        return r;
    }());
    return root;
}

// Sends standard output to /dev/null while it lives: the readers print a lot.
struct quiet_stdout {
    int saved;
    quiet_stdout()
    {
        std::fflush(stdout);
        saved = ::dup(1);
        ::dup2(::fileno(fuzz_null_out()), 1);
    }
    ~quiet_stdout()
    {
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, 1);
            ::close(saved);
        }
    }
};

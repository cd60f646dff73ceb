#pragma once
// Standard output capture for the tests of the client and its common decoders.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/fileio.h"

// Captures what the process writes on standard output between begin and end.
struct stdout_capture {
    int saved = -1;
    FILE *tmp = nullptr;

    void begin()
    {
        std::fflush(stdout);
        tmp = std::tmpfile();
        saved = ::dup(1);
        ::dup2(::fileno(tmp), 1);
    }
    std::string end()
    {
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        std::string out;
        std::rewind(tmp);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0)
            out.append(buf, n);
        std::fclose(tmp);
        return out;
    }
};

#pragma once
// Shared pieces of the status and certificate tests: folders and program stubs under the
// simulated root.

#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "tests/support/sim_programs.h"
#include <string>

#include "tests/support/test_root.h"

// Makes a device folder and its parents under the root.
inline void sim_mkdirs(const TestRoot &root, const std::string &dev)
{
    std::string real = root.path(dev);
    for (size_t i = 1; i <= real.size(); i++)
        if (i == real.size() || real[i] == '/')
            mkdir(real.substr(0, i).c_str(), 0755);
}

// Writes an executable shell stub at a device path under the root, and where the
// simulation runs it (<root>/sim/bin/<name>, tests/support/sim_programs.h).
inline void sim_stub(const TestRoot &root, const std::string &dev, const std::string &body)
{
    std::string real = root.path(dev);
    std::ofstream(real) << "#!/bin/sh\n" << body;
    chmod(real.c_str(), 0755);
    provide_stub(root, dev.substr(dev.rfind('/') + 1), body);
}

inline std::string le32_bytes(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// Stubs: tcpdump records its arguments one a line (then "---") in <root>/sim/commands.log,
// writes its two files and waits for a signal; tracewarden and vudizedad record a line.
extern const char kTcpdumpStub[];
extern const char kTracewardenStub[];
extern const char kProfileToolLogStub[];

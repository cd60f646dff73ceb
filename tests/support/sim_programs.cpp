/*
 * Writes shell scripts for the simulation and reads back what they and the runner logged, all
 * through real paths under the given root.
 */
#include "tests/support/sim_programs.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/test_root.h"

namespace {

// The line break at the end of the text adds no empty last line, but empty lines in between are
// kept.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

void provide_stub(const TestRoot &root, const std::string &name, const std::string &body)
{
    // Real paths: the test process may have a simulation root of its own.
    std::string dir = root.dir + "/sim/bin";
    std::filesystem::create_directories(dir);
    std::string path = dir + "/" + name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it becomes executable.
    std::ofstream(path, std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

void provide_recording_stub(const TestRoot &root, const std::string &name, int status)
{
    // The file is overwritten by each call, so the last one counts. A call without arguments still
    // writes one empty line.
    provide_stub(root, name,
                 "printf '%s\\n' \"$@\" > '" + root.dir + "/sim/args_" + name + "'\nexit " + std::to_string(status));
}

std::vector<std::string> stub_arguments(const TestRoot &root, const std::string &name)
{
    return lines_of(qv_slurp(root.dir + "/sim/args_" + name));
}

std::vector<std::string> command_log(const TestRoot &root) { return lines_of(qv_slurp(root.dir + "/sim/commands.log")); }

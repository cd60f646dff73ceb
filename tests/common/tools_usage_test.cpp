// Every tool answers "--help" and "-h" with its usage and refuses an option it does not know,
// and neither is ever taken for a file name: the tool creates nothing.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out, err;
    std::vector<std::string> created;  // in the folder it ran in
};

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs tool with args in an empty folder (through the emulator on the cross build).
ToolRun run_tool(const std::string &tool, const std::vector<std::string> &args)
{
    char base[] = "/tmp/qv.XXXXXX";
    ToolRun r;
    if (!mkdtemp(base))
        return r;
    fs::path dir = fs::path(base) / "cwd";
    fs::create_directory(dir);
    std::vector<std::string> cmd;
    std::stringstream emu(QV_EMULATOR_LIST);
    for (std::string part; std::getline(emu, part, '|');)
        if (!part.empty())
            cmd.push_back(part);
    cmd.push_back(tool);
    cmd.insert(cmd.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : cmd)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The simulated root of the tools that read one lies outside the folder they run in.
    std::string root = std::string("QV_SIM_ROOT=") + base;
    std::vector<char *> env{root.data(), nullptr};

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    std::string out = std::string(base) + "/out", err = std::string(base) + "/err";
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env.data()) == 0) {
        int st = 0;
        waitpid(pid, &st, 0);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.out = slurp(out);
    r.err = slurp(err);
    for (const auto &e : fs::recursive_directory_iterator(dir))
        r.created.push_back(e.path().filename().string());
    fs::remove_all(base);
    return r;
}

const char *const kTools[] = {FAKE_CORE, QV_SESSION, QVDB_DUMP, QVDB_INIT, TRACEWARDEN, TRACEWARDEN_SIM, UPFW_BUILD};

TEST(ToolsUsage, HelpAnswersAndUnknownOptionsAreRefused)
{
    struct Case {
        std::vector<std::string> args;
        int status;  // 0: usage on standard output; 2: on standard error
    } cases[] = {
        {{"--help"}, 0}, {{"-h"}, 0}, {{"x.db", "--help"}, 0}, {{"--bogus"}, 2}, {{"x.db", "-x"}, 2}, {{"-"}, 2},
    };
    for (const char *tool : kTools) {
        std::string name = fs::path(tool).filename().string();
        for (const Case &c : cases) {
            std::string what = name + " " + c.args.back();
            ToolRun r = run_tool(tool, c.args);
            EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
            const std::string &usage = c.status == 0 ? r.out : r.err;
            const std::string &other = c.status == 0 ? r.err : r.out;
            std::string head = "usage: " + name.substr(0, name.find("_sim"));
            EXPECT_EQ(usage.compare(0, head.size(), head), 0) << what << ": " << usage;
            EXPECT_EQ(other, "") << what;
            EXPECT_TRUE(r.created.empty()) << what << " created " << r.created.front();
        }
    }
}

} // namespace

// The simulation program itself: image options over a simulated root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "tests/update/sim_root.h"
#include "tools/upfw_build/upfw_builder.h"

// Handed to the child in run_update. sim_root() has put QV_SIM_ROOT into this environment, which
// is how the program finds the same tree as the test.
extern char **environ;

namespace {

// Runs update_sim (through the emulator of a cross build) and returns its exit status.
int run_update(const std::vector<std::string> &args)
{
    // The command line is built as emulator words, program path, arguments. The emulator setting
    // is split at '|', so "emu|-x" gives two words, and empty pieces are dropped.
    std::vector<std::string> words;
    std::stringstream emu(QV_TEST_EMULATOR);
    for (std::string w; std::getline(emu, w, '|');)
        if (!w.empty())
            words.push_back(w);
    words.push_back(UPDATE_SIM_PATH);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer into the strings of words, so words must not change from here until the
    // spawn is done.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawnp returns an error number directly, and then there is no child to wait for.
    if (rc != 0)
        return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    // A child ended by a signal gives -1, which no exit status (0 to 255) can equal.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

} // namespace

TEST(Program, ImageOptions)
{
    sim_reset();
    upfw_part_spec fs, cmd;
    fs.index = 2;
    fs.data = upfw_pattern(3000, 2);
    fs.version = upfw_version(71, 8, 0, 20);
    cmd.index = 3;
    // Exactly one 2048-byte block, so the extracted file can be compared with the data without
    // padding.
    cmd.data = upfw_pattern(2048, 3);
    put_file("/dev/shm/updateFM.bin", upfw_build({fs, cmd}));
    std::vector<std::string> env = {"bootargs=ubi.mtd=fs1", "fs1=name:fs1\tver:0x47090013\tsize:1\tdate:0x0 "};
    write_env_flash(env_copy(env, 1), env_copy(env, 0));

    EXPECT_EQ(run_update({}), 0);
    EXPECT_EQ(run_update({"-l"}), 0);
    // An exit status keeps eight bits, so -1 arrives as 255, just as -14 arrives as 256 - 14 = 242
    // below.
    EXPECT_EQ(run_update({"-l", "/dev/shm/missing"}), 255);
    EXPECT_EQ(run_update({"-e"}), 0);
    EXPECT_EQ(get_file("/dev/shm/update"), std::string(cmd.data.begin(), cmd.data.end()));
    // 8.x on a recorder running 9.x is refused: -14 as an exit status.
    EXPECT_EQ(run_update({"-a"}), 242);
}

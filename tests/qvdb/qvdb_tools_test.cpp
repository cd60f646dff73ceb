// qvdb_init seeds a file that qvdb_dump prints; the library maps device paths under the
// simulation root.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/spawn.h"
#include "platform/qvdb/qvdb.h"
#include "qvdb_fixture.h"

namespace {

// The simulation root is read once, at the first mapping: set it before anything runs.
char g_root[] = "/tmp/qv.XXXXXX";
const bool g_root_set = mkdtemp(g_root) && setenv("QV_SIM_ROOT", g_root, 1) == 0;

// Runs a tool (through the emulator on the cross build); its exit status and output.
int run_tool(const char *tool, std::vector<std::string> args, std::string *out)
{
    std::vector<std::string> cmd;
    std::stringstream emu(QVDB_EMULATOR);
    for (std::string part; std::getline(emu, part, '|');)
        if (!part.empty())
            cmd.push_back(part);
    // The simulation runs only the stubs of its root: the tool (or the emulator that runs
    // it) is given one, and called by its name.
    std::string launcher = cmd.empty() ? std::string(tool) : cmd[0];
    std::string name = std::filesystem::path(launcher).filename().string();
    std::filesystem::path stub = std::filesystem::path(g_root) / "sim" / "bin" / name;
    std::error_code ec;
    std::filesystem::create_directories(stub.parent_path(), ec);
    if (!std::filesystem::exists(stub))
        std::filesystem::create_symlink(launcher, stub, ec);
    if (cmd.empty()) {
        cmd.push_back(name);
    } else {
        cmd[0] = name;
        cmd.push_back(tool);
    }
    cmd.insert(cmd.end(), args.begin(), args.end());
    std::vector<const char *> argv;
    for (auto &a : cmd)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // A whole dump grows with every module's default rows: keep all of it.
    return qv_run_capture(argv.data(), out, 16u << 20);
}

TEST(QvdbTools, InitSeedsAndDumpPrints)
{
    ASSERT_TRUE(g_root_set);
    std::string file = std::string(g_root) + "/seed/ruzo.db", out;
    ASSERT_EQ(run_tool(QVDB_INIT, {file}, &out), 0);
    ASSERT_EQ(set_param_value(("/seed/ruzo.db"), "deviceid", "7"), 0);  // device path, mapped
    qvdb_close_all();
    ASSERT_EQ(run_tool(QVDB_DUMP, {file, "alarm_audio_file"}, &out), 0);
    EXPECT_EQ(out.rfind("alarm_audio_file 0 0 0 [136] \n", 0), 0u) << out;
    EXPECT_NE(out.find("alarm_audio_file 9 0 0 [136] 09000000\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("camera"), std::string::npos);
    ASSERT_EQ(run_tool(QVDB_DUMP, {file}, &out), 0);
    EXPECT_NE(out.find("param deviceid = \"7\"\n"), std::string::npos);
    EXPECT_NE(out.find("camera 63 0 0 [1464] 3f000000\n"), std::string::npos);
    EXPECT_EQ(run_tool(QVDB_DUMP, {file, "no_such_kind"}, &out), 2);
    EXPECT_EQ(run_tool(QVDB_INIT, {}, &out), 2);
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

} // namespace

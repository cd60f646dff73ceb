/*
 * Gives the maintenance tests a root without leftovers and a shell script in the profile tool's
 * place. SetUp runs the base fixture first, because the later steps use its root, then removes
 * files an earlier run may have left and installs the script. Tests and script meet in the same
 * files below that root.
 */
#include "tests/system/maintenance/maint_e2e.h"

#include "tests/support/sim_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

// Argv and umask are appended, one line per run, so a test can read the order of calls. The marker
// holds the device path, without the root and without a newline.
const char kProfileToolStub[] = R"(#!/bin/sh
R="$QV_SIM_ROOT"
echo "$*" >> "$R/tmp/tool.argv"
umask >> "$R/tmp/tool.umask"
case "$1" in
-e) printf 'profile bytes\n' > "$R$2/cfg_NVR.bin"
    printf '%s' "$2/cfg_NVR.bin" > "$R/tmp/.export_down_file" ;;
-i) if [ -f "$R/tmp/import_fails" ]; then
      cat "$R/tmp/changed.db" > "$R/mnt/nand/app/ruzo.db"
      exit 3
    fi ;;
esac
exit 0
)";

void MaintE2E::SetUp()
{
    WebE2E::SetUp();
    for (const char *f : {"/tmp/tool.argv", "/tmp/tool.umask", "/tmp/.export_down_file", "/tmp/import_fails",
                          qvpath::kCoreRunning, qvpath::kLogExportMarker})
        ::unlink(root->path(f).c_str());
    put_program(qvpath::kProfileTool, kProfileToolStub);
}

void MaintE2E::put_program(const std::string &device_path, const std::string &script)
{
    // provide_stub adds its own first line.
    std::string body = script.rfind("#!/bin/sh\n", 0) == 0 ? script.substr(10) : script;
    provide_stub(*root, std::filesystem::path(device_path).filename().string(), body);
}

void MaintE2E::put_file(const std::string &device_path, const std::string &bytes, int mode)
{
    std::string p = root->path(device_path);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    ::unlink(p.c_str());
    std::ofstream(p, std::ios::binary) << bytes;
    ::chmod(p.c_str(), static_cast<mode_t>(mode));
}

bool MaintE2E::exists(const std::string &device_path)
{
    struct stat st;
    // lstat counts a symlink itself, even if its target is gone.
    return ::lstat(root->path(device_path).c_str(), &st) == 0;
}

std::string MaintE2E::slurp(const std::string &device_path) { return qv_slurp(root->path(device_path)); }

std::vector<int> MaintE2E::codes()
{
    std::vector<int> out;
    for (const fc_request &r : requests())
        out.push_back(r.code);
    return out;
}

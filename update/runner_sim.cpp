// Fake outside programs for the simulation flavour. Nothing here ever starts a real
// reboot or touches a host device: unknown programs are refused.
//   flash_erase DEV 0 0   erases the simulated device (bad blocks skipped);
//   reboot, sync          only recorded, status 0;
//   qvchip_update         prints "<root>/sim/qvchip_update" (missing: cannot start).
// "<root>/sim/fail_<name>" present makes that program exit with status 1.
#include "update/runner.h"

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "common/fileio.h"
#include "common/paths.h"
#include "update/mtd_sim.h"
#include "update/sim_log.h"
#include "update/update_paths.h"

void upd_sim_log(const std::string &line)
{
    std::string dir = std::string(qv_root()) + "/sim";
    if (::access(dir.c_str(), F_OK) != 0)
        return;
    // Appended, not rewritten: no rereading of the whole log per line, and two processes
    // logging at once keep both their lines.
    std::string log = dir + "/commands.log";
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string text = line + "\n";
    qv_write_all(fd, text.data(), text.size());
    ::close(fd);
}

namespace {

std::string sim_file(const char *name) { return std::string(qv_root()) + "/sim/" + name; }

int run(const char *const argv[], std::string *out)
{
    if (!argv || !argv[0])
        return -1;
    std::string line;
    for (int i = 0; argv[i]; ++i)
        line += (i ? " " : "") + std::string(argv[i]);
    upd_sim_log("run " + line);
    const char *slash = std::strrchr(argv[0], '/');
    std::string name = slash ? slash + 1 : argv[0];
    if (name != "flash_erase" && name != "reboot" && name != "sync" && name != "qvchip_update")
        return -1;
    if (::access(sim_file(("fail_" + name).c_str()).c_str(), F_OK) == 0)
        return 1;
    if (name == "flash_erase")
        return argv[1] ? mtd_sim_erase_all(qv_path(argv[1]).c_str()) : 1;
    if (name == "qvchip_update") {
        std::string text;
        if (qv_read_file(sim_file("qvchip_update").c_str(), &text) != 0)
            return -1;
        if (out)
            *out = text;
        return 0;
    }
    return 0;
}

} // namespace

int upd_run(const char *const argv[]) { return run(argv, nullptr); }
int upd_run_capture(const char *const argv[], std::string *out)
{
    if (out)
        out->clear();
    return run(argv, out);
}

// bench_update_full [MiB]: runs update_sim -u on a simulated recorder with an image of about
// MiB mebibytes (default 64) and compares its time with copying the same parts from the
// image into plain files and reading them back; prints both, their ratio and the peak
// resident memory of the update.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>

#include "tests/update/e2e/sim_root.h"

using namespace simroot;

namespace {

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Span {
    const char *name;
    uint64_t offset, size;
};

// The baseline: each part copied from the image with plain reads and writes in the NOR
// writer's chunk size, synced (unless sync is false), then read back and compared with the
// image.
double copy_and_read_back(const std::string &image, const std::vector<Span> &spans, const std::string &dir, bool sync)
{
    double t0 = now_s();
    int in = ::open(image.c_str(), O_RDONLY);
    std::vector<uint8_t> buf(10240), back(10240);
    for (const Span &p : spans) {
        std::string out = dir + "/copy_" + p.name;
        int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        for (uint64_t done = 0; done < p.size; done += buf.size()) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), p.size - done));
            if (::pread(in, buf.data(), n, static_cast<off_t>(p.offset + done)) != static_cast<ssize_t>(n) ||
                ::write(fd, buf.data(), n) != static_cast<ssize_t>(n))
                std::abort();
        }
        if (sync)
            ::fsync(fd);
        for (uint64_t done = 0; done < p.size; done += buf.size()) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), p.size - done));
            if (::pread(in, buf.data(), n, static_cast<off_t>(p.offset + done)) != static_cast<ssize_t>(n) ||
                ::pread(fd, back.data(), n, static_cast<off_t>(done)) != static_cast<ssize_t>(n) ||
                std::memcmp(buf.data(), back.data(), n) != 0)
                std::abort();
        }
        ::close(fd);
        ::unlink(out.c_str());
    }
    ::close(in);
    return now_s() - t0;
}

// The resident memory a child reports includes what its parent had resident when it forked.
// So update_sim is started by a launcher forked before this process grew: it reads
// "root arg" lines and answers "status peak_kib" for each run.
struct Launcher {
    int to = -1, from = -1;
};

Launcher start_launcher()
{
    int a[2], b[2];
    if (::pipe(a) != 0 || ::pipe(b) != 0)
        std::abort();
    if (::fork() == 0) {
        ::close(a[1]);
        ::close(b[0]);
        FILE *in = ::fdopen(a[0], "r");
        char line[4096], root[4096], arg[64];
        while (std::fgets(line, sizeof line, in) && std::sscanf(line, "%4095s %63s", root, arg) == 2) {
            pid_t pid = ::fork();
            if (pid == 0) {
                std::string out = std::string(root) + "/update.out";
                int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(fd, 1);
                ::dup2(fd, 2);
                ::setenv("QV_SIM_ROOT", root, 1);
                ::execl(UPDATE_SIM, UPDATE_SIM, arg, static_cast<char *>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            rusage ru{};
            ::wait4(pid, &status, 0, &ru);
            ::dprintf(b[1], "%d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, ru.ru_maxrss);
        }
        ::_exit(0);
    }
    ::close(a[0]);
    ::close(b[1]);
    return {a[1], b[0]};
}

int run_update(const Launcher &l, const Root &root, const char *arg, long *peak_kib)
{
    ::dprintf(l.to, "%s %s\n", root.dir.c_str(), arg);
    char line[64] = {};
    ssize_t n = ::read(l.from, line, sizeof line - 1);
    int status = -1;
    if (n <= 0 || std::sscanf(line, "%d %ld", &status, peak_kib) != 2)
        return -1;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Launcher launcher = start_launcher();
    uint32_t mib = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 64;
    if (mib < 4 || mib > 1024) {
        std::fprintf(stderr, "usage: bench_update_full [MiB 4..1024]\n");
        return 2;
    }
    const uint32_t MiB = 1u << 20;
    // An eighth kernel, the rest file system, plus a boot loader and a logo.
    uint32_t ker = mib / 8 * MiB, fs = mib * MiB - ker - 256 * 1024 - 8192 - 2048;
    uint32_t ker_part = (ker + 4 * MiB) / MiB * MiB, fs_part = (fs + 4 * MiB) / MiB * MiB;
    std::vector<Device> devs = {{0, "uboot", false, 0x100000, 0x10000}, {1, "env", false, 0x20000, 0x10000},
                                {2, "logo", true, 0x40000, 0x20000},    {3, "ker1", true, ker_part, 0x20000},
                                {4, "ker2", true, ker_part, 0x20000},   {5, "fs1", true, fs_part, 0x20000},
                                {6, "fs2", true, fs_part, 0x20000}};
    Root root(devs);
    root.put_env({{"bootargs", "mem=1024M console=ttyAMA0,115200 ubi.mtd=fs1 root=ubi0:rootfs rw rootfstype=ubifs"},
                  {"bootcmd", "nand read 0x82000000 ker1; bootm 0x82000000"},
                  {"uboot", record("uboot", 0x0701021B, 0x40000)},
                  {"logo", record("logo", 0x07010001, 8192)},
                  {"fs1", record("fs1", 0x47090013, fs)}});
    std::vector<Part> parts = {{0, "bld", {}, 0x0701021C}, {1, "ker", {}, 0x07010013},
                               {2, "fs", {}, 0x47090014}, {4, "jpg", {}, 0x07010002}};
    const uint32_t sizes[] = {256 * 1024, ker, fs, 8192};
    std::string image = root.path("/dev/shm/updateFM.bin");
    // The image is built in a child, so that this process stays small for the measurement.
    pid_t builder = ::fork();
    if (builder == 0) {
        for (size_t i = 0; i < parts.size(); i++)
            parts[i].data = pattern(sizes[i], parts[i].index + 1);
        _exit(write_file(image, build_image(parts)) ? 0 : 1);
    }
    int bst = 0;
    ::waitpid(builder, &bst, 0);
    if (bst != 0)
        return 1;
    std::vector<Span> spans;
    uint64_t at = 2048;
    for (size_t i = 0; i < parts.size(); i++) {
        uint64_t padded = (sizes[i] + 2047) / 2048 * 2048;
        spans.push_back({parts[i].name, at, padded});
        at += padded;
    }
    std::printf("image: %llu bytes (%.1f MiB); partitions ker %u MiB, fs %u MiB\n",
                static_cast<unsigned long long>(at), static_cast<double>(at) / MiB, ker_part / MiB, fs_part / MiB);

    std::string out = root.dir + "/update.out";
    long floor_kib = 0, peak_kib = 0;
    run_update(launcher, root, "--help", &floor_kib);
    double t0 = now_s();
    int rc = run_update(launcher, root, "-u", &peak_kib);
    double t_update = now_s() - t0;
    if (rc != 0 || root.env().get("bootargs").find("fs2") == std::string::npos) {
        std::fprintf(stderr, "update_sim failed (status %d):\n%s\n", rc, read_text(out).c_str());
        return 1;
    }

    double t_copy = copy_and_read_back(image, spans, root.dir, true);
    // Information: the simulated flash syncs nothing (a power cut is simulated by its knob),
    // so the same copy without fsync shows how much of the baseline the sync is.
    double t_nosync = copy_and_read_back(image, spans, root.dir, false);
    std::printf("full update on simulated flash: %.3f s\n", t_update);
    std::printf("plain copy + read-back:         %.3f s (without fsync %.3f s, ratio %.2f)\n", t_copy, t_nosync,
                t_update / t_nosync);
    double ratio = t_update / t_copy;
    std::printf("ratio update / plain copy:      %.2f (goal <= 1.00: %s)\n", ratio, ratio <= 1.0 ? "met" : "NOT met");
    std::printf("peak memory of the update:      %ld KiB (update_sim --help: %ld KiB)\n", peak_kib, floor_kib);
    return 0;
}

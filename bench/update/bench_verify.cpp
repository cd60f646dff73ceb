// Verification speed and memory of upgrade images.
//   bench_update                   runs everything and prints the figures
//   bench_update --arm PROGRAM     the same, then PROGRAM (this benchmark from the ARM build)
//                                  under qemu-arm for its speed figure, as information
//   bench_update --speed           the speed figure only (what runs under the emulator)
//   bench_update --verify P        (internal) verifies one image, for the memory figure
// Images are generated on tmpfs ("/dev/shm", where the recorder keeps its image too) and
// deleted at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "common/fileio.h"
#include "tools/upfw_build/upfw_builder.h"
#include "update/upfw.h"

namespace {

constexpr uint32_t kMiB = 1024 * 1024;

struct part_layout {
    int index;
    uint32_t size;
};

// Writes an image of about total bytes (kernel 1/8, file system the rest, a small tool),
// streaming the data so the generator itself stays small.
bool write_image(const std::string &path, uint32_t total)
{
    std::vector<part_layout> parts = {{1, total / 8}, {2, total - total / 8 - 2048 - 65536}, {3, 65536}};
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    uint8_t header[2048] = {};
    std::vector<uint8_t> chunk(kMiB);
    uint32_t offset = 2048;
    if (qv_write_all(fd, header, sizeof header) != 0)
        return false;
    for (const part_layout &p : parts) {
        uLong crc = crc32(0, nullptr, 0);
        for (uint32_t done = 0; done < p.size;) {
            uint32_t n = std::min<uint32_t>(kMiB, p.size - done);
            for (uint32_t i = 0; i < n; ++i)
                chunk[i] = static_cast<uint8_t>(p.index * 31 + done + i);
            crc = crc32(crc, chunk.data(), n);
            if (qv_write_all(fd, chunk.data(), n) != 0)
                return false;
            done += n;
        }
        upfw_put_entry(header, p.index, offset, p.size, upfw_version(7, 1, 0, 1), 0, 0, UPFW_BUILD_DATE,
                       upfw_build_name(p.index), false, static_cast<uint32_t>(crc));
        offset += p.size;
    }
    upfw_put_texts(header, {});
    bool ok = ::pwrite(fd, header, sizeof header, 0) == sizeof header;
    return ::close(fd) == 0 && ok;
}

int verify_quiet(const char *device_path)
{
    std::fflush(stdout);
    int saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
    int rc = UPFW_verify(device_path);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return rc;
}

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Peak resident memory (KiB) of this program verifying one image in a child process.
long child_peak_kib(const char *self, const char *device_path)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(self, self, device_path ? "--verify" : "--idle", device_path, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int st = 0;
    struct rusage ru {};
    if (pid < 0 || ::wait4(pid, &st, 0, &ru) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0)
        return -1;
    return ru.ru_maxrss;
}

// Runs the ARM build of this benchmark under the emulator for its speed figure.
int run_arm(const char *program)
{
    std::vector<std::string> words = {QV_ARM_EMULATOR};
    words.push_back(program);
    words.push_back("--speed");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::printf("ARM build under %s (information; an emulator's speed says little about the device):\n",
                words[0].c_str());
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int st = 0;
    return pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--verify") == 0)
        return verify_quiet(argv[2]) == 0 ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0)
        return 0;
    bool speed_only = argc == 2 && std::strcmp(argv[1], "--speed") == 0;
    const char *arm = argc == 3 && std::strcmp(argv[1], "--arm") == 0 ? argv[2] : nullptr;
    if (argc > 1 && !speed_only && !arm) {
        std::fprintf(stderr, "usage: bench_update [--speed | --arm PROGRAM]\n");
        return 2;
    }

    char tmpl[] = "/dev/shm/qvbench.XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::perror("/dev/shm");
        return 1;
    }
    std::string root = tmpl;
    ::setenv("QV_SIM_ROOT", root.c_str(), 1);
    std::filesystem::create_directories(root + "/dev/shm");
    int rc = 0;

    // Speed: one 64 MiB image, verified from the page cache, against crc32 of its parts
    // already in memory. Best of five each.
    const char *img64 = "/dev/shm/img64.bin";
    if (!write_image(root + img64, 64 * kMiB)) {
        std::fprintf(stderr, "cannot write the 64 MiB image\n");
        rc = 1;
    } else {
        std::string bytes;
        qv_read_file((root + img64).c_str(), &bytes);
        upfw_header h;
        std::memcpy(&h, bytes.data(), sizeof h);
        double best_verify = 1e9, best_crc = 1e9;
        for (int run = 0; run < 5; ++run) {
            auto t0 = std::chrono::steady_clock::now();
            if (verify_quiet(img64) != 0)
                rc = 1;
            best_verify = std::min(best_verify, seconds_since(t0));
            t0 = std::chrono::steady_clock::now();
            uint32_t sum = 0;
            for (const upfw_entry &e : h.entry)
                if (upfw_present(&e))
                    sum ^= static_cast<uint32_t>(
                        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()) + e.offset, e.size));
            best_crc = std::min(best_crc, seconds_since(t0));
            if (sum == 0x12345678)
                std::printf(" ");
        }
        double ratio = best_verify / best_crc;
        std::printf("verify 64 MiB image on tmpfs: %.1f ms (%.0f MiB/s); zlib crc32 of its parts in memory: "
                    "%.1f ms (%.0f MiB/s)\n",
                    best_verify * 1e3, 64 / best_verify, best_crc * 1e3, 64 / best_crc);
        std::printf("ratio verify / zlib crc32 = %.2f (goal <= 1.00: %s)\n", ratio, ratio <= 1.0 ? "met" : "NOT met");
        std::filesystem::remove(root + img64);
    }
    if (speed_only) {
        std::filesystem::remove_all(root);
        return rc;
    }

    // Memory: the peak resident size of verifying 16 MiB and 256 MiB images, beside a run
    // that only starts.
    long idle = child_peak_kib(argv[0], nullptr);
    long peak[2] = {-1, -1};
    const uint32_t sizes[2] = {16 * kMiB, 256 * kMiB};
    for (int i = 0; i < 2; ++i) {
        std::string dev = "/dev/shm/img" + std::to_string(sizes[i] / kMiB) + ".bin";
        if (!write_image(root + dev, sizes[i])) {
            rc = 1;
            continue;
        }
        peak[i] = child_peak_kib(argv[0], dev.c_str());
        std::filesystem::remove(root + dev);
    }
    // Flat: the 240 MiB more of the larger image cost no more than a few read pieces; the
    // peaks themselves wander by about 100 KiB between runs (program text mapped or not).
    long growth = peak[1] - peak[0];
    std::printf("peak memory: start only %ld KiB; verify 16 MiB image %ld KiB; verify 256 MiB image %ld KiB "
                "(growth %ld KiB; goal flat, <= 256 KiB: %s)\n",
                idle, peak[0], peak[1], growth, growth <= 256 ? "met" : "NOT met");
    if (peak[0] < 0 || peak[1] < 0)
        rc = 1;
    std::filesystem::remove_all(root);
    if (arm && run_arm(arm) != 0)
        rc = 1;
    return rc;
}

// Frame data per second through the download's data path (chunk decoder, assembly, queue,
// writer thread, AVI writer) into a pipe, as a ratio against writing the same bytes to a
// pipe directly, and the process's peak resident memory after each recording length.
// Usage: download_bench [MiB ...] (default 16 64 256).

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "webcgi/playback/playback_live.h"
#include "webcgi/playback/remote_backup.h"

extern std::atomic<qv_avi *> g_download_avi;

namespace {

constexpr int32_t kFrame = 200000;  // bytes per frame, one piece each

double now_s()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A pipe whose far end a thread drains; returns the write end as a stream.
struct Drain {
    int fds[2];
    std::thread reader;
    FILE *out = nullptr;
    Drain()
    {
        if (pipe(fds) != 0)
            std::exit(1);
        reader = std::thread([fd = fds[0]] {
            std::vector<char> buf(1 << 16);
            while (::read(fd, buf.data(), buf.size()) > 0) {
            }
        });
        out = fdopen(fds[1], "w");
    }
    ~Drain()
    {
        std::fclose(out);
        reader.join();
        ::close(fds[0]);
    }
};

double through_download(int frames, const std::vector<unsigned char> &rec)
{
    Drain d;
    qv_avi *avi = nullptr;
    double t0 = now_s();
    if (remote_backup_qvfs_open(d.out, &avi) != 0)
        std::exit(1);
    g_download_avi.store(avi);
    for (int i = 0; i < frames; i++)
        on_get_download_playtime_cb(1, rec.data());
    g_download_avi.store(nullptr);
    remote_backup_qvfs_close(avi);
    std::fflush(d.out);
    return now_s() - t0;
}

double straight(int frames, const std::vector<unsigned char> &rec)
{
    Drain d;
    double t0 = now_s();
    for (int i = 0; i < frames; i++)
        std::fwrite(rec.data() + 96, 1, kFrame, d.out);
    std::fflush(d.out);
    return now_s() - t0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> lengths;
    for (int i = 1; i < argc; i++)
        lengths.push_back(std::atoi(argv[i]));
    if (lengths.empty())
        lengths = {16, 64, 256};
    std::vector<unsigned char> rec(DOWNLOAD_CHUNK_SIZE, 'x');
    std::memset(rec.data(), 0, 96);
    qv_avi_frame h{};
    h.kind = QV_AVI_KEY;
    h.codec = QV_AVI_H264;
    h.width = 1920;
    h.height = 1080;
    h.frame_rate = 25;
    h.data_size = kFrame;
    std::memcpy(rec.data(), &h, sizeof h);
    int32_t len = kFrame;
    std::memcpy(rec.data() + 92, &len, 4);
    std::printf("%8s %12s %12s %8s %14s\n", "MiB", "download/s", "pipe/s", "ratio", "peak RSS KiB");
    for (int mib : lengths) {
        int frames = static_cast<int>((static_cast<int64_t>(mib) << 20) / kFrame);
        double a = through_download(frames, rec);
        double b = straight(frames, rec);
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        double bytes = static_cast<double>(frames) * kFrame / (1 << 20);
        std::printf("%8d %10.1f M %10.1f M %8.2f %14ld\n", mib, bytes / a, bytes / b, b / a, ru.ru_maxrss);
    }
    return 0;
}

// The operation-log CSV export ("/1003") of a large core export file against a small one:
// the program's peak memory must stay flat (records are streamed one at a time), and its
// time is given as a ratio to copying the same file in the same run.
//
//   bench_log_export [LARGE] [SMALL]     (records; default 200000 and 2000)

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/support/cgi_bench.h"
#include "common/paths.h"
#include "common/op_log.h"
#include "tests/support/cgi_runner.h"
#include "tests/support/test_root.h"
#include "tools/fake_core/fake_core.h"
#include "webcgi/frontend/answer.h"

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static long children_peak_kb(void)
{
    struct rusage ru {};
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_maxrss;
}

// A core export file of n records, each with a detail that needs quoting.
static bool write_export(const std::string &path, int n)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    int32_t count = n;
    std::fwrite(&count, 4, 1, f);
    op_log_info r{};
    r.main_type = 4;
    r.sub_type = 203;
    r.param_type = 900;
    std::snprintf(r.ip, sizeof r.ip, "::ffff:192.0.2.9");
    std::snprintf(r.user, sizeof r.user, "admin");
    char detail[4096] = {};
    std::snprintf(detail, sizeof detail, "upgrade \"V1.2\", from the web page");
    for (int i = 0; i < n; i++) {
        r.time = 1767225600 + i;
        std::fwrite(&r, sizeof r, 1, f);
        std::fwrite(detail, sizeof detail, 1, f);
    }
    return std::fclose(f) == 0;
}

static double copy_file(const std::string &from, const std::string &to)
{
    double t0 = now_s();
    int in = ::open(from.c_str(), O_RDONLY);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    static char buf[1 << 16];
    ssize_t n;
    while (in >= 0 && out >= 0 && (n = ::read(in, buf, sizeof buf)) > 0)
        if (::write(out, buf, static_cast<size_t>(n)) != n)
            break;
    ::close(in);
    ::close(out);
    return now_s() - t0;
}

struct run_result {
    double copy_s;
    double export_s;
    long peak_kb;
    size_t lines;
};

static bool run_export(TestRoot &root, const std::string &sid, int records, run_result *res)
{
    std::string source = root.path("/tmp/bench_src.bin");
    if (!write_export(source, records))
        return false;
    // The copy the program streams (and removes) is the file whose copy was timed.
    res->copy_s = copy_file(source, root.path("/tmp/bench.bin"));
    ::unlink(source.c_str());
    CgiRequest req;
    req.method = "POST";
    req.path = "/1003";
    req.content_type = "application/json";
    req.cookie = "lang=en; sessionId=" + sid;
    req.body = R"({"language": "en", "mainType": 4, "subTypeArr": [10], "startTime": "2026-01-01T00:00:00",
        "endTime": "2026-01-02T00:00:00", "curPageNum": 1, "ch": "0", "na": 1})";
    req.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    CgiOptions opt;
    opt.timeout_ms = 900000;
    double t0 = now_s();
    CgiResult r = run_cgi(root, req, opt);
    res->export_s = now_s() - t0;
    res->peak_kb = children_peak_kb();
    res->lines = 0;
    for (char c : r.out)
        res->lines += c == '\n';
    if (r.exit_status != 0) {
        std::fprintf(stderr, "export failed (%d): %s\n", r.exit_status, r.err.c_str());
        return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    int large = argc > 1 ? std::atoi(argv[1]) : 200000;
    int small = argc > 2 ? std::atoi(argv[2]) : 2000;
    TestRoot root;
    std::string sid;
    if (!bench_admin_root(root, &sid))
        return 1;
    // Every export answers with the same file name.
    std::string answer(68, '\0');
    std::memcpy(&answer[4], "/tmp/bench.bin", 14);
    fake_core *core = fake_core_start(root.path(qvpath::kCoreSocket).c_str(), {fc_answer(3494, answer)}, nullptr);
    if (!core)
        return 1;
    run_result s{}, l{};
    bool ok = run_export(root, sid, small, &s) && run_export(root, sid, large, &l);
    fake_core_stop(core);
    if (!ok)
        return 1;
    std::printf("records %d: %zu lines, export %.3f s, copy %.3f s, ratio %.2f, peak of the programs so far %ld KiB\n",
                small, s.lines, s.export_s, s.copy_s, s.copy_s > 0 ? s.export_s / s.copy_s : 0.0, s.peak_kb);
    std::printf("records %d: %zu lines, export %.3f s, copy %.3f s, ratio %.2f, peak of the programs so far %ld KiB\n",
                large, l.lines, l.export_s, l.copy_s, l.copy_s > 0 ? l.export_s / l.copy_s : 0.0, l.peak_kb);
    return 0;
}

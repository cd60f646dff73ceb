// Cost of one request that reaches a handler without core-service traffic (environment,
// access gate with its session store, GET reader, registry, answer), against a trivial C
// program started the same way in the same run. Prints the ratio of the medians and the
// peak memory of one request.
//
//   bench_frontend [ROUNDS]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/paths.h"
#include "tests/support/cgi_runner.h"
#include "tests/support/test_root.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "webcgi/frontend/session.h"

static double now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    if (rounds < 1)
        rounds = 1;
    TestRoot root;
    char sid[CGI_SESSION_ID_LEN + 1];
    std::string db = root.path(qvpath::kDatabase);
    if (qvdb_init_file(db.c_str()) != 0 || write_admin_user(db.c_str(), "admin", "21232f297a57a5a743894a0e4a801fc3") != 0 ||
        cgi_session_create(root.path(qvpath::kSessionStore).c_str(), "admin", 0, 0, 0, sid) != 0) {
        std::fprintf(stderr, "cannot create a session\n");
        return 1;
    }
    CgiRequest req;
    req.path = "/echo";
    req.query = "chnid=3&name=%22cam%22";
    req.cookie = std::string("lang=en; sessionId=") + sid;
    CgiOptions front, trivial;
    front.program = "webcgi_echo_sim";
    trivial.program = "bench_trivial_cgi";

    std::vector<double> t_front, t_trivial, c_front, c_trivial;
    long rss_front, rss_trivial;
    // Interleaved, so that both see the same machine state.
    for (int i = 0; i < rounds + 10; ++i) {
        double a = now_us();
        CgiResult f = run_cgi(root, req, front);
        double b = now_us();
        CgiResult t = run_cgi(root, req, trivial);
        double c = now_us();
        if (f.exit_status != 0 || f.out.find("chnid=3") == std::string::npos || t.exit_status != 0) {
            std::fprintf(stderr, "unexpected answer: %s / %s\n", f.out.c_str(), t.out.c_str());
            return 1;
        }
        if (i < 10)
            continue;  // warm-up
        t_front.push_back(b - a);
        t_trivial.push_back(c - b);
        c_front.push_back(static_cast<double>(f.cpu_us));
        c_trivial.push_back(static_cast<double>(t.cpu_us));
    }
    // Peak memory through the small runner; the runner's own peak is the floor of both.
    auto peak = [&](const std::string &program) {
        CgiOptions o;
        o.program = "bench_peak_rss";
        o.args = {qv_bin_path(program)};
        CgiResult r = run_cgi(root, req, o);
        size_t at = r.err.find("maxrss_kb=");
        return at == std::string::npos ? -1L : std::atol(r.err.c_str() + at + 10);
    };
    rss_front = peak("webcgi_echo_sim");
    rss_trivial = peak("bench_trivial_cgi");
    double mf = median(t_front), mt = median(t_trivial);
    std::printf("rounds: %d\n", rounds);
    double cf = median(c_front), ct = median(c_trivial);
    std::printf("front-end request (webcgi_echo_sim): median %.0f us wall, %.0f us cpu\n", mf, cf);
    std::printf("trivial C program:                   median %.0f us wall, %.0f us cpu\n", mt, ct);
    std::printf("ratio: %.2f (cpu %.2f)\n", mt > 0 ? mf / mt : 0.0, ct > 0 ? cf / ct : 0.0);
    std::printf("peak memory of one request: %ld KiB (trivial C program %ld KiB)\n", rss_front, rss_trivial);
    return 0;
}

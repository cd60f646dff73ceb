#include "bench/support/cgi_bench.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/cgi_runner.h"
#include "tools/fake_core/fake_core.h"
#include "webcgi/frontend/session.h"

namespace {

double now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Takes its own copy to sort. With an even count it returns the upper middle value: 10, 20, 30, 40
// gives v[2] = 30.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

bool bench_admin_root(const TestRoot &root, std::string *sid)
{
    setenv("QV_SIM_ROOT", root.dir.c_str(), 1);
    if (qvdb_init_file(qvpath::kDatabase) != 0 ||
        write_admin_user(qvpath::kDatabase, "admin", "21232f297a57a5a743894a0e4a801fc3") != 0) {
        std::fprintf(stderr, "cannot create the database: %s\n", qvdb_last_error());
        return false;
    }
    qvdb_close_all();
    char id[CGI_SESSION_ID_LEN + 1];
    if (cgi_session_create(root.path(qvpath::kSessionStore).c_str(), "admin", 0, 0, 0, id) != 0) {
        std::fprintf(stderr, "cannot create a session\n");
        return false;
    }
    *sid = id;
    return true;
}

int bench_rounds(int argc, char **argv, int default_rounds)
{
    // atoi gives 0 for text that is not a number, so such an argument ends up as 1 round, not as
    // the default.
    int rounds = argc > 1 ? std::atoi(argv[1]) : default_rounds;
    return rounds < 1 ? 1 : rounds;
}

int run_paired_requests(const char *path, int rounds, const PairedRequest &first, const PairedRequest &second)
{
    TestRoot root;
    std::string sid;
    if (!bench_admin_root(root, &sid))
        return 1;
    fake_core *core = fake_core_start(root.path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    if (!core) {
        std::fprintf(stderr, "cannot start the core service stand-in\n");
        return 1;
    }

    CgiRequest a, b;
    for (CgiRequest *r : {&a, &b}) {
        r->method = "POST";
        r->path = path;
        r->content_type = "application/json";
        r->cookie = "lang=en; sessionId=" + sid;
        // Shrinks sleeps made through qv_sleep_ms: 500 ms becomes 0.5 ms, so they hardly weigh on
        // the medians.
        r->env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    }
    a.body = first.body;
    b.body = second.body;

    std::vector<double> t_a, t_b;
    for (int i = 0; i < rounds + 3; ++i) {
        // t1 ends the first timing and starts the second; the answers are searched only after t2,
        // outside both.
        double t0 = now_us();
        CgiResult c = run_cgi(root, a);
        double t1 = now_us();
        CgiResult s = run_cgi(root, b);
        double t2 = now_us();
        // Warm-up rounds are checked too.
        if (c.exit_status != 0 || c.out.find(first.expect) == std::string::npos || s.exit_status != 0 ||
            s.out.find(second.expect) == std::string::npos) {
            std::fprintf(stderr, "unexpected answer (%d, %d): %s / %s\n%s\n", c.exit_status, s.exit_status,
                         c.out.c_str(), s.out.c_str(), c.err.c_str());
            fake_core_stop(core);
            return 1;
        }
        if (i < 3)
            continue;  // warm-up
        t_a.push_back(t1 - t0);
        t_b.push_back(t2 - t1);
    }
    fake_core_stop(core);
    double ma = median(t_a), mb = median(t_b);
    std::printf("rounds: %d\n", rounds);
    std::printf("%s: median %.0f us\n", first.label.c_str(), ma);
    std::printf("%s: median %.0f us\n", second.label.c_str(), mb);
    // Above 1 the first request is the slower: 3000 us against 1500 us prints 2.00.
    std::printf("ratio: %.2f\n", mb > 0 ? ma / mb : 0.0);
    return 0;
}

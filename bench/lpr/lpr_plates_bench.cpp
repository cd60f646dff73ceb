// Cost of "/6184" adding a batch of 1000 plates against adding 1 plate, in the same run.
// A batch is one transaction, so the ratio stays far below 1000.
//
//   bench_lpr_plates [ROUNDS]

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
#include "tests/support/test_root.h"
#include "tools/fake_core/fake_core.h"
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

// count plates "<prefix>%2D<n>" (the "-" URL-encoded) on the black list.
static std::string body(const char *prefix, int count)
{
    std::string plates;
    for (int n = 0; n < count; n++)
        plates += std::string(n ? ", " : "") + "[\"black\", \"" + prefix + "%2D" + std::to_string(n) + "\"]";
    return "{\"cnt\": " + std::to_string(count) + ", \"plate\": [" + plates + "]}";
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    if (rounds < 1)
        rounds = 1;
    TestRoot root;
    setenv("QV_SIM_ROOT", root.dir.c_str(), 1);
    // The session belongs to an enabled administrator, as the access gate requires.
    if (qvdb_init_file(qvpath::kDatabase) != 0 ||
        write_admin_user(qvpath::kDatabase, "admin", "21232f297a57a5a743894a0e4a801fc3") != 0) {
        std::fprintf(stderr, "cannot create the database: %s\n", qvdb_last_error());
        return 1;
    }
    qvdb_close_all();
    char sid[CGI_SESSION_ID_LEN + 1];
    if (cgi_session_create(root.path(qvpath::kSessionStore).c_str(), "admin", 0, 0, 0, sid) != 0) {
        std::fprintf(stderr, "cannot create a session\n");
        return 1;
    }
    fake_core *core = fake_core_start(root.path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    if (!core) {
        std::fprintf(stderr, "cannot start the core service stand-in\n");
        return 1;
    }

    CgiRequest batch, one;
    for (CgiRequest *r : {&batch, &one}) {
        r->method = "POST";
        r->path = "/6184";
        r->content_type = "application/json";
        r->cookie = std::string("lang=en; sessionId=") + sid;
        r->env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    }
    batch.body = body("B", 1000);
    one.body = body("O", 1);

    std::vector<double> t_batch, t_one;
    // Interleaved, so that both see the same machine state; each round replaces the same
    // plates, so the list does not grow.
    for (int i = 0; i < rounds + 3; ++i) {
        double a = now_us();
        CgiResult c = run_cgi(root, batch);
        double b = now_us();
        CgiResult s = run_cgi(root, one);
        double e = now_us();
        if (c.exit_status != 0 || c.out.find("\"count\":1000") == std::string::npos || s.exit_status != 0 ||
            s.out.find("\"count\":1") == std::string::npos) {
            std::fprintf(stderr, "unexpected answer (%d, %d): %s / %s\n%s\n", c.exit_status, s.exit_status,
                         c.out.c_str(), s.out.c_str(), c.err.c_str());
            fake_core_stop(core);
            return 1;
        }
        if (i < 3)
            continue;  // warm-up
        t_batch.push_back(b - a);
        t_one.push_back(e - b);
    }
    fake_core_stop(core);
    double mb = median(t_batch), mo = median(t_one);
    std::printf("rounds: %d\n", rounds);
    std::printf("/6184 adding 1000 plates: median %.0f us\n", mb);
    std::printf("/6184 adding 1 plate: median %.0f us\n", mo);
    std::printf("ratio: %.2f\n", mo > 0 ? mb / mo : 0.0);
    return 0;
}

// Cost of "/6112" saving a channel's whole motion setup and copying it to the 63 other
// channels, against the same save with an empty copy mask, in the same run. The copy is one
// transaction whatever the number of channels, so the ratio stays small.
//
//   bench_motion_copy [ROUNDS]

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

static std::string schedule(const char *start)
{
    std::string day = std::string("[[\"") + start + "\", \"23:59\", 1]]";
    std::string week = "[";
    for (int d = 0; d < 8; d++)
        week += (d ? ", " : "") + day;
    return week + "]";
}

// Every part of the action object, so that the copy has every part to carry.
static std::string body(const std::string &copy, int count)
{
    std::string dialog = R"({"chnid": 0, "enable": 1, "triChannels": "0110", "triAlarms": 3, "interval": 30,
        "email_interval": 60, "audioId": 1, "triChnAlarms": ["1", "01"], "effective": )" + schedule("00:10") +
                         R"(, "audible": )" + schedule("00:20") + R"(, "email": )" + schedule("00:30") +
                         R"(, "ptz": )" + schedule("00:40") + R"(, "white": )" + schedule("00:50") +
                         R"(, "warningLight": )" + schedule("01:00") + R"(, "httpSche": )" + schedule("01:10") +
                         R"(, "whiteInfo": [[3, 1, 10], [4, 1, 10]], "warningLightInfo": [[4, 20]],
        "httpParams": {"url": "http://192.0.2.8/n", "username": "op", "password": "pw"},
        "ptzParams": [{"acto_ptz_channel": 6, "acto_ptz_type": 1, "acto_ptz_preset": 2}]})";
    return R"({"chnid": 0, "enableQV": 1, "sensitivity": 5, "motionTable": "map", "copyChn": )" + copy +
           R"(, "copyCnt": )" + std::to_string(count) + R"(, "dialog": )" + dialog + "}";
}

int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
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

    std::string all = "[";
    for (int n = 1; n < 64; n++)
        all += (n > 1 ? ", " : "") + std::to_string(n);
    all += "]";
    CgiRequest copy, alone;
    for (CgiRequest *r : {&copy, &alone}) {
        r->method = "POST";
        r->path = "/6112";
        r->content_type = "application/json";
        r->cookie = std::string("lang=en; sessionId=") + sid;
        r->env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    }
    copy.body = body(all, 63);
    alone.body = body("[]", 0);

    std::vector<double> t_copy, t_alone;
    // Interleaved, so that both see the same machine state.
    for (int i = 0; i < rounds + 3; ++i) {
        double a = now_us();
        CgiResult c = run_cgi(root, copy);
        double b = now_us();
        CgiResult s = run_cgi(root, alone);
        double e = now_us();
        if (c.exit_status != 0 || c.out.find("OK") == std::string::npos || s.exit_status != 0 ||
            s.out.find("OK") == std::string::npos) {
            std::fprintf(stderr, "unexpected answer (%d, %d): %s / %s\n%s\n", c.exit_status, s.exit_status,
                         c.out.c_str(), s.out.c_str(), c.err.c_str());
            fake_core_stop(core);
            return 1;
        }
        if (i < 3)
            continue;  // warm-up
        t_copy.push_back(b - a);
        t_alone.push_back(e - b);
    }
    fake_core_stop(core);
    double mc = median(t_copy), ma = median(t_alone);
    std::printf("rounds: %d\n", rounds);
    std::printf("/6112 copying to 63 channels: median %.0f us\n", mc);
    std::printf("/6112 with an empty copy mask: median %.0f us\n", ma);
    std::printf("ratio: %.2f\n", ma > 0 ? mc / ma : 0.0);
    return 0;
}

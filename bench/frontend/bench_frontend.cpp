// Cost of one request against a trivial C program, both started by a small C harness the
// way a web server starts them (fork, exec, output to /dev/null, no shell), in the same run:
//   "/2034"  of the CGI program (webcgi_sim): access gate (session store and the user's
//            row), a small file read, the answer; no database read of its own;
//   "/2018"  of the CGI program: the same with one database read of its own;
//   "/echo"  of the front end's echo program: the GET reader and registry.
// webcgi_sim is the shipped program's objects, linked the same way, with the hooks that
// map device paths under a root. Prints the medians, their ratios to the trivial program
// (wall and CPU) and the peak memory of one request.
//
// With --order it prints instead the functions the CGI program runs for a few common
// requests (a read without and with the database, a JSON read, a JSON write, a login), in
// the order callgrind first meets them: the function order of the program's link
// (scripts/cgi-order.sh writes it to cmake/webcgi.order).
//
//   bench_frontend [ROUNDS]
//   bench_frontend --order

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/support/cgi_bench.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "tests/support/cgi_runner.h"
#include "tests/support/test_root.h"
#include "tools/fake_core/fake_core.h"

namespace {

struct Case {
    const char *label;
    std::string program;
    const char *path;
    const char *query;
    const char *expect;  // text the answer must contain
    double goal;         // wall ratio to reach, 0: none
    double wall = 0, cpu = 0;
    long rss = 0;
};

// Runs the harness and reads its lines into the cases.
bool run_harness(int rounds, const std::vector<std::string> &env, std::vector<Case> *cases)
{
    std::vector<std::string> words = {qv_bin_path("bench_cgi_harness"), std::to_string(rounds)};
    for (const std::string &e : env) {
        words.push_back("-e");
        words.push_back(e);
    }
    words.push_back("--");
    for (const Case &c : *cases) {
        words.push_back(c.program);
        words.push_back(c.path);
        words.push_back(c.query);
    }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return false;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "harness failed: %s\n", text.c_str());
        return false;
    }
    size_t at = 0;
    for (size_t k = 0; k < cases->size(); ++k) {
        int index = -1;
        Case &c = (*cases)[k];
        if (std::sscanf(text.c_str() + at, "%d wall_us=%lf cpu_us=%lf maxrss_kib=%ld", &index, &c.wall, &c.cpu,
                        &c.rss) != 4 ||
            index != static_cast<int>(k))
            return false;
        at = text.find('\n', at);
        if (at == std::string::npos)
            return k + 1 == cases->size();
        ++at;
    }
    return true;
}

// The names callgrind gives the functions a request runs, first met first, added to *names
// when new. Recursion marks ("'2") are dropped, and entries without a symbol.
bool collect_functions(const TestRoot &root, const CgiRequest &req, std::vector<std::string> *names,
                       std::set<std::string> *seen)
{
    std::string out = root.path("/tmp/callgrind.out");
    CgiOptions opt;
    opt.program = "/usr/bin/valgrind";
    opt.args = {"--tool=callgrind", "--demangle=no", "--compress-strings=no", "--callgrind-out-file=" + out,
                qv_bin_path("webcgi_sim")};
    opt.timeout_ms = 300000;
    CgiResult r = run_cgi(root, req, opt);
    std::string text;
    if (r.exit_status != 0 || qv_read_file(out.c_str(), &text) != 0) {
        std::fprintf(stderr, "%s: callgrind failed: %s\n", req.path.c_str(), r.err.c_str());
        return false;
    }
    ::unlink(out.c_str());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(at, 3, "fn=") == 0) {
            std::string name = text.substr(at + 3, end - at - 3);
            name = name.substr(0, name.find('\''));
            if (!name.empty() && name[0] != '(' && name.compare(0, 2, "0x") != 0 && seen->insert(name).second)
                names->push_back(name);
        }
        at = end + 1;
    }
    return true;
}

int print_order(const TestRoot &root, const std::string &cookie)
{
    auto get = [&](const char *path, const char *query) {
        CgiRequest r;
        r.path = path;
        r.query = query;
        r.cookie = cookie;
        return r;
    };
    auto post = [&](const char *path, const char *body) {
        CgiRequest r;
        r.method = "POST";
        r.path = path;
        r.content_type = "application/json";
        r.body = body;
        r.cookie = cookie;
        return r;
    };
    // Most needed first: what every request runs comes out of the first one.
    const CgiRequest requests[] = {
        get("/2034", ""),
        get("/2018", ""),
        get("/2000", "{\"chnid\":1}"),
        post("/2017", "{\"id\":1,\"userName\":\"admin\",\"password\":\"order\"}"),
        post("/1000", "{\"userName\":\"admin\",\"md5\":\"00000000000000000000000000000000\"}"),
    };
    // The write tells the core service, as on the recorder.
    fake_core *core = fake_core_start(root.path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    if (!core) {
        std::fprintf(stderr, "cannot start the core service stand-in\n");
        return 1;
    }
    std::vector<std::string> names;
    std::set<std::string> seen;
    bool ok = true;
    for (const CgiRequest &req : requests)
        ok = ok && collect_functions(root, req, &names, &seen);
    fake_core_stop(core);
    if (!ok)
        return 1;
    for (const std::string &name : names)
        std::printf("%s\n", name.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool order = argc > 1 && std::strcmp(argv[1], "--order") == 0;
    int rounds = order ? 0 : bench_rounds(argc, argv, 400);
    TestRoot root;
    std::string sid;
    // The session's user is a real row, as the access gate requires.
    if (!bench_admin_root(root, &sid) || set_param_int(qvpath::kDatabase, "max_poe_num", 8) != 0) {
        std::fprintf(stderr, "cannot set up the root\n");
        return 1;
    }
    // An interface with a global IPv6 address, so that "/2034" reads a real table.
    std::string if_inet6 = root.path("/proc/net/if_inet6");
    std::string dir = if_inet6.substr(0, if_inet6.rfind('/'));
    const char line[] = "20010db8000000000000000000000001 02 40 00 80     eth0\n";
    if (qv_mkdirs(dir.c_str()) != 0 || qv_write_file(if_inet6.c_str(), line, sizeof line - 1, 0644) != 0) {
        std::fprintf(stderr, "cannot write %s\n", if_inet6.c_str());
        return 1;
    }

    if (order)
        return print_order(root, std::string("lang=en; sessionId=") + sid);

    // Each program is timed as an installed file, written whole into the root the way an
    // installation writes it. As the linker leaves it (written through a memory map) the same
    // bytes sit in the page cache in single pages, and a request runs some 5 % slower.
    auto install = [&](const char *program, std::string *to) {
        std::string bytes;
        *to = root.path("/usr/bin/") + program;
        return qv_read_file(qv_bin_path(program).c_str(), &bytes) == 0 &&
               qv_write_file(to->c_str(), bytes.data(), bytes.size(), 0755) == 0;
    };
    std::string trivial, cgi, echo;
    if (qv_mkdirs(root.path("/usr/bin").c_str()) != 0 || !install("bench_trivial_cgi", &trivial) ||
        !install("webcgi_sim", &cgi) || !install("webcgi_echo_sim", &echo)) {
        std::fprintf(stderr, "cannot install the programs under %s\n", root.path("/usr/bin").c_str());
        return 1;
    }
    std::vector<Case> cases = {
        {"trivial C program", trivial, "/2034", "", "OK", 0},
        {"\"/2034\" (gate only)", cgi, "/2034", "", "1", 1.1},
        {"\"/2018\" (one more read)", cgi, "/2018", "", "8", 1.2},
        {"\"/echo\" (echo program)", echo, "/echo", "chnid=3&name=%22cam%22", "chnid", 0},
    };
    std::string cookie = std::string("lang=en; sessionId=") + sid;
    // Each answer is checked once, so that the figures are those of a request that worked.
    for (const Case &c : cases) {
        CgiRequest req;
        req.path = c.path;
        req.query = c.query;
        req.cookie = cookie;
        CgiOptions opt;
        opt.program = c.program;
        CgiResult r = run_cgi(root, req, opt);
        CgiAnswer a = split_answer(r.out);
        if (r.exit_status != 0 || !a.complete || a.body.find(c.expect) == std::string::npos) {
            std::fprintf(stderr, "%s: unexpected answer: %s\n", c.label, r.out.c_str());
            return 1;
        }
    }
    std::vector<std::string> env = {
        "PATH=/usr/bin:/bin",          "TZ=UTC",
        "GATEWAY_INTERFACE=CGI/1.1",   "SERVER_PROTOCOL=HTTP/1.1",
        "SERVER_NAME=127.0.0.1",       "SERVER_PORT=8080",
        "SCRIPT_NAME=/cgi-bin/webcgi", "REQUEST_METHOD=GET",
        "REMOTE_ADDR=192.0.2.7",       "HTTP_HOST=127.0.0.1:8080",
        "HTTP_COOKIE=" + cookie,       "QV_SIM_ROOT=" + root.dir,
    };
    if (!run_harness(rounds, env, &cases)) {
        std::fprintf(stderr, "the harness gave no figures\n");
        return 1;
    }

    const Case &base = cases[0];
    std::printf("rounds: %d, each program started by a C harness, output to /dev/null\n", rounds);
    std::printf("%-30s %10s %10s %8s %8s %12s\n", "", "wall us", "cpu us", "wall x", "cpu x", "peak KiB");
    int missed = 0;
    for (const Case &c : cases) {
        double rw = base.wall > 0 ? c.wall / base.wall : 0, rc = base.cpu > 0 ? c.cpu / base.cpu : 0;
        std::printf("%-30s %10.0f %10.0f %8.2f %8.2f %12ld", c.label, c.wall, c.cpu, rw, rc, c.rss);
        if (c.goal > 0) {
            std::printf("   goal wall <= %.2fx, peak <= 2560 KiB: %s", c.goal,
                        rw <= c.goal && c.rss <= 2560 ? "met" : "NOT met");
            missed += rw > c.goal || c.rss > 2560;
        }
        std::printf("\n");
    }
    std::printf("goals: %s\n", missed ? "NOT all met" : "all met");
    return 0;
}

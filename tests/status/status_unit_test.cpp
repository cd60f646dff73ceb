// Interface queries, the route reader and tracewarden in process.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "webcgi/status/capture.h"
#include "webcgi/status/netif_util.h"

namespace {

// The stream is rewound so that a reader starts at the first byte. tmpfile removes the file when
// it is closed, so the caller has only to call fclose.
FILE *text_file(const std::string &text)
{
    FILE *f = tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    return f;
}

TEST(Routes, DefaultGatewayOfTheNamedInterface)
{
    // The gateway is compared as the hex number printed in the column, with no byte swap: 0102A8C0
    // is expected as 0x0102A8C0. The first eth0 row has a non-zero destination and must be passed
    // over for the last one. The row with a 30-character name and missing columns stands before
    // that row, so a reader that stops there would never find the eth0 gateway.
    const std::string table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                              "eth1\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n"
                              "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                              "averyveryverylonginterfacename\t00000000\t01010101\t0003\n"
                              "eth0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\n";
    // eth9 is not in the table: the call still returns 0 and leaves the output alone, which the
    // preset 0xdeadbeef makes visible.
    struct {
        const char *ifname;
        uint32_t gw;
    } cases[] = {{"eth0", 0x0100000Au}, {"eth1", 0x0102A8C0u}, {"eth9", 0xdeadbeefu}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ifname);
        // Each case needs a fresh stream, because the reader consumes it.
        FILE *f = text_file(table);
        uint32_t gw = 0xdeadbeefu;
        EXPECT_EQ(if_route_default_gateway(f, c.ifname, &gw), 0);
        EXPECT_EQ(gw, c.gw);
        std::fclose(f);
    }
}

TEST(Netconf, LoopbackAndAMissingName)
{
    netconf_info n;
    std::memset(&n, 0, sizeof n);
    ASSERT_EQ(if_get_netconf("lo", &n), 0);
    EXPECT_STREQ(n.ip, "127.0.0.1");
    EXPECT_STREQ(n.netmask, "255.0.0.0");
    EXPECT_EQ(n.up, 1);
    EXPECT_GT(n.mtu, 0);
    EXPECT_STREQ(n.mac, "00:00:00:00:00:00");
    // Clearing the record keeps the loopback values from standing in for the second answer. An
    // unknown interface is not an error: it returns 0 with empty fields, while a null argument
    // returns -1.
    std::memset(&n, 0, sizeof n);
    EXPECT_EQ(if_get_netconf("nosuchif0", &n), 0);
    EXPECT_EQ(n.up, 0);
    EXPECT_STREQ(n.ip, "");
    EXPECT_EQ(if_get_netconf(nullptr, &n), -1);
    EXPECT_EQ(if_get_netconf("lo", nullptr), -1);
}

TEST(Capture, FilterShapes)
{
    EXPECT_EQ(capture_filter("10.0.0.2", "", "", ""), "host 10.0.0.2");
    // In pcap filter syntax || and && have equal precedence and group from the left, so this reads
    // as either own address, and the peer, and the port. Empty arguments add no term, as the line
    // above shows.
    EXPECT_EQ(capture_filter("10.0.0.2", "2001:db8::2", "10.0.0.9", "80"),
              "host 10.0.0.2 || host 2001:db8::2 && host 10.0.0.9 && port 80");
}

} // namespace

namespace {

// Runs the simulation flavour of tracewarden under root with the wait divided by 1000.
int run_tracewarden(const std::string &root, const char *name, const char *seconds)
{
    // The emulator's words (cross build), then the tool and its arguments.
    std::vector<std::string> words;
    // Splits the list at each bar: "a|b" gives the words a and b. An empty list gives none, so the
    // tool itself becomes argv[0].
    for (const char *p = QV_EMULATOR_LIST; *p;) {
        const char *e = std::strchr(p, '|');
        words.emplace_back(p, e ? static_cast<size_t>(e - p) : std::strlen(p));
        p = e ? e + 1 : p + std::strlen(p);
    }
    for (const char *w : {QV_TRACEWARDEN_SIM, name, seconds})
        words.emplace_back(w);
    // The pointers refer into the strings of words, so words must not change from here until
    // execv.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Set after the fork, so the environment of the test process stays as it was.
        setenv("QV_SIM_ROOT", root.c_str(), 1);
        setenv("QV_SIM_TIME_DIVISOR", "1000", 1);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // A tool killed by a signal gives -1, which no exit code can equal.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Tracewarden, StopsOnlyTheRecordedProcessOfItsName)
{
    char tmpl[] = "/tmp/qvtw.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string root = tmpl;
    ASSERT_EQ(system(("mkdir -p " + root + "/var/run").c_str()), 0);
    // Both cases start the same sleep process; what differs is the name handed to tracewarden.
    const struct {
        const char *name;
        bool stopped;
    } cases[] = {{"sleep", true}, {"tcpdump", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pid_t child = fork();
        if (child == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
            _exit(127);
        }
        // Mode "w" replaces the process id left by the previous case.
        FILE *f = std::fopen((root + "/var/run/webcgi_capture.pid").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%ld\n", static_cast<long>(child));
        std::fclose(f);
        // 300 s, divided: a third of a second.
        EXPECT_EQ(run_tracewarden(root, c.name, "300"), 0);
        int st = 0;
        // WNOHANG returns 0 while the child still runs, so the test can tell a spared process from
        // an ended one without blocking.
        pid_t done = waitpid(child, &st, WNOHANG);
        if (!c.stopped) {
            EXPECT_EQ(done, 0) << "a process of another name is left alone";
            kill(child, SIGKILL);
            waitpid(child, &st, 0);
        } else {
            // The child may not have ended yet when the tool returns, so wait for it. If no signal
            // came, sleep would end by itself after 30 seconds and the SIGTERM check would fail.
            if (done == 0)
                done = waitpid(child, &st, 0);
            EXPECT_EQ(done, child);
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
        }
    }
    EXPECT_EQ(run_tracewarden(root, "sleep", "x"), 2);
    EXPECT_EQ(run_tracewarden(root, "", "1"), 2);
    ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
}

} // namespace

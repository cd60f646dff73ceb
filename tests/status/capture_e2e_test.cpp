// Packet capture end to end: stubs under the simulated root stand in for tcpdump and
// tracewarden and record their argument vectors.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <chrono>

#include "common/paths.h"
#include "tests/status/status_e2e.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/json.h"

// The arguments go out in one write: tracewarden's stub appends to the same log meanwhile.
const char kTcpdumpStub[] = "args=$(printf '%s\\n' \"$@\" ---); echo \"$args\" >> \"$QV_SIM_ROOT/sim/commands.log\"\n"
                           "for a; do w=$a; done\n"
                           "echo one > \"$QV_SIM_ROOT${w}0\"; echo two > \"$QV_SIM_ROOT${w}1\"\n"
                           "trap 'exit 0' TERM\n"
                           "while :; do sleep 0.02; done\n";
const char kTracewardenStub[] = "echo \"tracewarden $*\" >> \"$QV_SIM_ROOT/sim/commands.log\"\n";
const char kProfileToolLogStub[] = "echo \"vudizedad $*\" >> \"$QV_SIM_ROOT/sim/commands.log\"\n";

namespace {

class Capture : public WebE2E {
protected:
    // The base set-up runs first, because the lines after it use root.
    void SetUp() override
    {
        WebE2E::SetUp();
        for (const char *d : {"/mnt/usb1", "/sim", "/usr/sbin", "/www", "/var/run", "/proc/net"})
            mkdirs(d);
        std::ofstream(root->path(qvpath::kProcNetRoute)) << "Iface\tDestination\tGateway\n"
                                                          << "lo\t00000000\t0100007F\n";
        sim_stub(*root, qvpath::kTcpdump, kTcpdumpStub);
        sim_stub(*root, qvpath::kTracewarden, kTracewardenStub);
    }
    // Stops a capture that a test left running before the base tears down, since the tcpdump stub
    // loops until it gets TERM. The IPv6 file goes too, as one test writes it.
    void TearDown() override
    {
        get("/8006", "");
        std::remove(root->path(qvpath::kProcIfInet6).c_str());
        WebE2E::TearDown();
    }
    void mkdirs(const std::string &dev) { sim_mkdirs(*root, dev); }
    std::string log()
    {
        // The stubs run detached: give them a moment to write (a loaded machine may need seconds).
        for (int i = 0; i < 1000; i++) {
            std::string l = qv_slurp(root->path("/sim/commands.log"));
            // Both markers are needed, since either stub may write first: --- ends tcpdump's
            // arguments, and tracewarden starts the other stub's line. After 1000 tries of 10 ms,
            // about 10 seconds, the log is returned as it stands.
            if (l.find("---") != std::string::npos && l.find("tracewarden") != std::string::npos)
                return l;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return qv_slurp(root->path("/sim/commands.log"));
    }
    // Gives 0 when the pid file is missing or holds no number.
    long recorded()
    {
        long pid = 0;
        FILE *f = std::fopen(root->path(qvpath::kCapturePidFile).c_str(), "r");
        if (f) {
            if (std::fscanf(f, "%ld", &pid) != 1)
                pid = 0;
            std::fclose(f);
        }
        return pid;
    }
};

std::string field(const std::string &body, const std::string &key)
{
    JsonPtr o(json_tokener_parse(body.c_str()));
    return json_object_get_string(json_object_object_get(o.get(), key.c_str()));
}

// Lists a tar archive with Python's tarfile: "name size" a line.
int run_python_list(const std::string &tar, std::string *out)
{
    // The newline inside the quotes is needed: Python does not accept a for statement after import
    // on the same line.
    std::string cmd = "python3 -c 'import sys,tarfile\nfor m in tarfile.open(sys.argv[1]): print(m.name, m.size)' " + tar;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        *out += buf;
    return pclose(p);
}

TEST_F(Capture, RefusedInputRunsNothing)
{
    symlink(root->path("/mnt/usb1").c_str(), root->path("/mnt/link").c_str());
    // This directory exists, so its refusal comes from where it lies and not from a missing path.
    mkdirs("/mnt/nand/cap");
    const char *bodies[] = {
        R"({"nic": "lo 0", "mntPath": "/mnt/usb1"})",  R"({"nic": "", "mntPath": "/mnt/usb1"})",
        R"({"nic": "lo", "mntPath": "mnt/usb1"})",     R"({"nic": "lo", "mntPath": "/mnt/usb1/../usb1"})",
        R"({"nic": "lo", "mntPath": "/mnt/missing"})", R"({"nic": "lo", "mntPath": "/mnt/link"})",
        R"({"nic": "lo", "mntPath": "/mnt/nand/cap"})", R"({"nic": "lo", "mntPath": "/mnt"})",
        R"({"nic": "lo", "mntPath": "/tmp"})",
        R"({"nic": "lo", "mntPath": "/mnt/usb1", "ip": "1.2.3"})",
        R"({"nic": "lo", "mntPath": "/mnt/usb1", "ip": "host"})",
        R"({"nic": "lo", "mntPath": "/mnt/usb1", "port": "0"})",
        R"({"nic": "lo", "mntPath": "/mnt/usb1", "port": "65536"})",
        R"({"nic": "lo", "mntPath": "/mnt/usb1", "port": "80 or"})",
    };
    for (const char *b : bodies) {
        SCOPED_TRACE(b);
        EXPECT_EQ(post("/8005", b).body, R"({status:"CGI ERROR"})");
    }
    expect_silent(post("/8005", "nope"));
    // Read directly, because log() would wait about 10 seconds for lines that must not come.
    EXPECT_EQ(qv_slurp(root->path("/sim/commands.log")), "");
}

TEST_F(Capture, FilterShapesAndTheBoundedCapture)
{
    struct {
        const char *body;
        const char *filter;
    } cases[] = {
        {R"({"nic": "lo", "mntPath": "/mnt/usb1"})", "host 127.0.0.1"},
        {R"({"nic": "lo", "mntPath": "/mnt/usb1", "ip": "192.0.2.7"})", "host 127.0.0.1 && host 192.0.2.7"},
        {R"({"nic": "lo", "mntPath": "/mnt/usb1", "port": "554"})", "host 127.0.0.1 && port 554"},
        {R"({"nic": "lo", "mntPath": "/mnt/usb1", "ip": "2001:db8::7", "port": "80"})",
         "host 127.0.0.1 && host 2001:db8::7 && port 80"},
        // The interface's IPv6 address joins the interface's own part of the filter.
        {R"({"nic": "lo", "mntPath": "/mnt/usb1", "ip": "192.0.2.7", "port": "80"})",
         "host 127.0.0.1 || host 2001:db8::2 && host 192.0.2.7 && port 80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        // Written for the last case alone: the file stays in place, so a case after it would get
        // the IPv6 address in its filter too.
        if (std::string(c.filter).find("||") != std::string::npos)
            std::ofstream(root->path(qvpath::kProcIfInet6)) << "20010db8000000000000000000000002 01 40 00 80       lo\n";
        // Removed so that log() waits for this case's lines and does not match the previous ones.
        std::remove(root->path("/sim/commands.log").c_str());
        CgiAnswer a = post("/8005", c.body);
        std::string name = field(a.body, "fileName");
        EXPECT_EQ(field(a.body, "dirPath"), "/mnt/usb1");
        // The prefix rvpcap- has 7 characters and 14 digits follow, as in rvpcap-20261217101010.
        ASSERT_EQ(name.size(), 21u);
        EXPECT_EQ(name.substr(0, 7), "rvpcap-");
        std::string l = log();
        // The stub prints one argument per line, so this also shows that the filter is passed as a
        // single argument, spaces included. -W 2 with -C 25 makes tcpdump rotate over two files of
        // about 25 million bytes.
        EXPECT_NE(l.find(std::string("-i\nlo\n-s0\n") + c.filter + "\n-W\n2\n-C\n25\n-w\n/mnt/usb1/" + name +
                         "\n---\n"),
                  std::string::npos)
            << l;
        EXPECT_NE(l.find("tracewarden tcpdump 300\n"), std::string::npos) << l;
        struct stat st;
        ASSERT_EQ(stat(root->path(qvpath::kCapturePidFile).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_F(Capture, StopSignalsOnlyTheRecordedProcess)
{
    // A bystander process that the stop must not touch; the child leaves with _exit if exec fails,
    // so it does not run on as a second copy of the test.
    pid_t other = fork();
    if (other == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
        _exit(127);
    }
    post("/8005", R"({"nic": "lo", "mntPath": "/mnt/usb1"})");
    log();
    long pid = recorded();
    ASSERT_GT(pid, 1);
    EXPECT_EQ(kill(static_cast<pid_t>(pid), 0), 0);
    // A restart stops the first capture and records the second.
    post("/8005", R"({"nic": "lo", "mntPath": "/mnt/usb1"})");
    long second = recorded();
    EXPECT_NE(second, pid);
    expect_text(get("/8006", ""), "OK");
    // Signal 0 only tests whether a pid exists. The processes end some time after the stop, so
    // both are polled for up to 200 x 10 ms = 2 seconds.
    for (int i = 0; i < 200 && (kill(static_cast<pid_t>(pid), 0) == 0 || kill(static_cast<pid_t>(second), 0) == 0); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(kill(static_cast<pid_t>(pid), 0), 0);
    EXPECT_NE(kill(static_cast<pid_t>(second), 0), 0);
    EXPECT_EQ(kill(other, 0), 0) << "a process the capture did not start is left alone";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

TEST_F(Capture, DownloadPacksOnlyTheCaptureFilesAndRemovesThem)
{
    CgiAnswer a = post("/8005", R"({"nic": "lo", "mntPath": "/mnt/usb1"})");
    std::string name = field(a.body, "fileName");
    log();
    expect_text(get("/8006", ""), "OK");
    std::string dir = root->path("/mnt/usb1");
    std::ofstream(dir + "/other.pcap") << "keep";
    // In turn: no path, a name without the 14 digits, a directory under /mnt/nand, and a place
    // outside /mnt.
    for (const char *bad : {"nope", "/mnt/usb1/rvpcap-1", "/mnt/nand/rvpcap-20261217101010", "/tmp/x/y"}) {
        SCOPED_TRACE(bad);
        expect_text(get("/8007", bad), "CGI ERROR");
    }
    CgiAnswer d = get("/8007", "/mnt/usb1/" + name);
    EXPECT_NE(d.headers.find("Content-Disposition: attachment; filename= packet.tar"), std::string::npos);
    // Placed one directory up, so the archive does not turn up in the final listing of the capture
    // directory.
    std::string tar = dir + "/../list.tar";
    std::ofstream(tar, std::ios::binary) << d.body;
    std::string listing;
    ASSERT_EQ(run_python_list(tar, &listing), 0);
    // The capture left files ending in 0 and 1, and the archive adds .pcap to their names. The
    // sizes are those of the stub's words, one and two, with their newlines: 4 bytes each.
    EXPECT_EQ(listing, name + "0.pcap 4\n" + name + "1.pcap 4\n");
    EXPECT_EQ(qv_list_dir(dir), std::vector<std::string>{"other.pcap"});
}

} // namespace

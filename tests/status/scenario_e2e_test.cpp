// An administrator's session: install a certificate, switch HTTPS on and read the details;
// then start, stop and download a packet capture.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <chrono>

#include "common/paths.h"
#include "tests/status/status_e2e.h"
#include "tests/support/multipart_builder.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/json.h"
#include "webcgi/network/network_records.h"

namespace {

using Scenario = WebE2E;

// Runs one session through pages that the other tests take singly, so that each step builds on
// what the one before left behind. HTTPS is first refused for want of a certificate, then accepted
// once the upload has installed one. The capture part starts a stub in place of tcpdump, stops it
// and downloads the result, using the file name returned by the start page for the later steps.
TEST_F(Scenario, CertificateHttpsAndACapture)
{
    for (const char *d : {qvpath::kSslTmpDir, "/usr/bin", "/usr/sbin", "/www", "/sim", "/var/run", "/proc/net",
                          "/mnt/usb2", "/work"})
        sim_mkdirs(*root, d);
    sim_stub(*root, qvpath::kProfileTool, kProfileToolLogStub);
    sim_stub(*root, qvpath::kTcpdump, kTcpdumpStub);
    sim_stub(*root, qvpath::kTracewarden, kTracewardenStub);
    // A routing table with its heading and no routes.
    std::ofstream(root->path(qvpath::kProcNetRoute)) << "Iface\tDestination\tGateway\n";
    std::string work = root->path("/work");
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + work + "/k.pem -out " + work +
                           "/c.pem -days 2 -subj /CN=scenario.test >/dev/null 2>&1")
                              .c_str()),
              0);

    expect_text(post("/7086", R"({"httpsenable": 1})"), "NOFILE");
    // Install reports success only when the core answers 1.
    answer(REQ_CERT_INSTALL, le32_bytes(1));
    CgiRequest up;
    up.method = "POST";
    up.path = "/7084";
    up.content_type = multipart_content_type("S");
    up.body = multipart_body("S", {{"file", "mine.pem", qv_slurp(work + "/c.pem"), "", ""}});
    up.cookie = "lang=en; userName=guest; sessionId=" + sid;
    up.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
    expect_text(split_answer(run_cgi(*root, up).out), "OK");
    expect_text(post("/7086", R"({"httpsenable": 1})"), "OK");
    JsonPtr info(json_tokener_parse(get("/7081", "").body.c_str()));
    EXPECT_EQ(json_object_get_int(json_object_object_get(info.get(), "enable")), 1);
    EXPECT_STREQ(json_object_get_string(json_object_object_get(info.get(), "checkfile")), "OK");

    CgiAnswer start = post("/8005", R"({"nic": "lo", "mntPath": "/mnt/usb2", "port": "443"})");
    JsonPtr names(json_tokener_parse(start.body.c_str()));
    std::string name = json_object_get_string(json_object_object_get(names.get(), "fileName"));
    // The name is used to build paths below, so a wrong length stops the test here.
    ASSERT_EQ(name.size(), 21u) << start.body;
    // The stub writes its files once it runs.
    std::string first = root->path("/mnt/usb2/" + name + "1");
    // The capture runs on after the start page has answered, so wait for its file, up to 300 times
    // 10 ms, or 3 seconds. Stopping sooner could leave nothing to download.
    for (int i = 0; i < 300 && !std::ifstream(first).good(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    expect_text(get("/8006", ""), "OK");
    CgiAnswer tar = get("/8007", "/mnt/usb2/" + name);
    // The smallest tar archive holding an entry: one 512-byte header and the two zero blocks that
    // end it, 1536 bytes.
    ASSERT_GE(tar.body.size(), 3u * 512u);
    // A tar header begins with the entry's name, so the body starts with the 21 characters of name
    // and the six of "0.pcap".
    EXPECT_EQ(tar.body.compare(0, name.size() + 6, name + "0.pcap"), 0);
    // The download also removes the capture files from the disk.
    EXPECT_TRUE(qv_list_dir(root->path("/mnt/usb2")).empty());
}

} // namespace

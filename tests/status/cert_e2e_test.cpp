// HTTPS certificate pages end to end: keys and certificates made by the openssl command,
// the upload through a multipart request, the profile tool a stub under the root.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_status.h"
#include "tests/support/multipart_builder.h"
#include "tests/status/status_e2e.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/json.h"
#include "webcgi/network/network_records.h"
#include "webcgi/network/p2p_records.h"

namespace {

// Sends requests to the certificate pages and compares what each one answers, what it leaves in
// the certificate folders and database, and what it asks of the fake core. The fixture first
// builds the folders, a stub for the profile tool and a real key and certificate, since the pages
// tell certificates from other files. A test plants earlier state, scripts the core's answer and
// only then sends the request, because the page talks to the core while it runs. The recorded
// requests and the stub's log then show which steps a refused or accepted input reached.
const char *const kDb = qvpath::kDatabase;

// The meaning of the number depends on the request: the create page turns 0 into "OK", while the
// install page needs 1 for "OK" and turns 0 into "Error".
std::string le32_text(int32_t v = 0) { return le32_bytes(v); }

class Cert : public WebE2E {
protected:
    std::string work;

    void SetUp() override
    {
        WebE2E::SetUp();
        work = root->path("/work");
        mkdir(work.c_str(), 0700);
        // These come before sim_stub, whose file stream creates no missing folders.
        for (const char *d : {qvpath::kSslTmpDir, "/usr/bin", "/sim"})
            sim_mkdirs(*root, d);
        // Both folders start wide open, by chmod because mkdir is subject to the umask. The 0700
        // expected after a create request therefore has to come from the page.
        chmod(root->path(qvpath::kSslDir).c_str(), 0777);
        chmod(root->path(qvpath::kSslTmpDir).c_str(), 0777);
        sim_stub(*root, qvpath::kProfileTool, kProfileToolLogStub);
        // A certificate and a file that is not one, made at test time.
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + work + "/k.pem -out " + work +
                          "/c.pem -days 2 -subj /CN=nvr.test >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void TearDown() override
    {
        // Runs before the base TearDown, because the paths are still built from root.
        std::string cmd = "rm -rf " + root->path("/mnt") + " " + work + " " + root->path("/sim/commands.log");
        std::system(cmd.c_str());
        WebE2E::TearDown();
    }
    std::string ssl(const std::string &name) { return root->path(qvpath::kSslDir) + "/" + name; }
    // Uploads content to "/7084" as the browser does.
    CgiAnswer upload(const std::string &content, const std::string &file_name = "server.pem")
    {
        // Built by hand because the file needs a multipart body. The boundary in content_type and
        // the one in the body must be the same text, or the parts can't be found.
        CgiRequest req;
        req.method = "POST";
        req.path = "/7084";
        req.content_type = multipart_content_type("B0und");
        req.body = multipart_body("B0und", {{"file", file_name, content, "application/x-pem-file", ""}});
        req.cookie = "lang=en; userName=guest; sessionId=" + sid;
        req.env.push_back({"QV_SIM_TIME_DIVISOR", "1000"});
        return split_answer(run_cgi(*root, req).out);
    }
    static std::string slurp(const std::string &p) { return qv_slurp(p); }
    static unsigned mode(const std::string &p)
    {
        // lstat judges a symbolic link itself, not its target. A path that can't be read gives
        // 01000, which lies outside the 0777 mask and so equals no mode a test expects.
        struct stat st;
        return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
    }
};

TEST_F(Cert, CreateRebuildsTheCaFolderWithPrivateModes)
{
    // Leftovers of an earlier run: a key open to everyone and a demoCA folder holding a file that
    // must not survive.
    std::ofstream(ssl("ssl_key.pem")) << "key";
    chmod(ssl("ssl_key.pem").c_str(), 0666);
    mkdir(ssl("demoCA").c_str(), 0777);
    std::ofstream(ssl("demoCA/stale")) << "old";
    answer(REQ_CERT_CREATE, le32_text());
    // The values are chosen to be altered on the way: Country has three letters and Password 19
    // characters.
    expect_text(post("/7080", R"({"InstallType": 2, "Validity": 9, "startTime": "2026", "Country": "USA",)"
                              R"( "CommonName": "nvr", "Password": "0123456789abcdefXYZ", "Email": "a@b.c"})"),
                "OK");
    ssl_params p = one_request<ssl_params>(requests(), REQ_CERT_CREATE);
    EXPECT_EQ(p.InstallType, 2);
    // Validity was posted as 9 and startTime as "2026", yet the core gets 0 and an empty string:
    // the page doesn't pass these two on.
    EXPECT_EQ(p.Validity, 0);
    EXPECT_STREQ(p.startTime, "");
    EXPECT_STREQ(p.Country, "US");
    EXPECT_STREQ(p.CommonName, "nvr");
    // The 19 characters arrive cut to the first 15, still ended by a NUL.
    EXPECT_STREQ(p.Password, "0123456789abcde");
    EXPECT_STREQ(p.Email, "a@b.c");
    EXPECT_EQ(mode(root->path(qvpath::kSslDir)), 0700u);
    EXPECT_EQ(mode(root->path(qvpath::kSslTmpDir)), 0700u);
    EXPECT_EQ(mode(ssl("ssl_key.pem")), 0600u);
    EXPECT_EQ(mode(ssl("demoCA")), 0700u);
    EXPECT_EQ(mode(ssl("demoCA/newcerts")), 0700u);
    // The whole listing is compared, so a surviving "stale" fails here as surely as a missing
    // file.
    EXPECT_EQ(qv_list_dir(ssl("demoCA")), (std::vector<std::string>{"index.txt", "newcerts", "serial"}));
    // An empty index and a serial of 01 are the starting state that the openssl ca command works
    // from.
    EXPECT_EQ(slurp(ssl("demoCA/index.txt")), "");
    EXPECT_EQ(slurp(ssl("demoCA/serial")), "01\n");
}

TEST_F(Cert, InstallTakesOnlyACertificate)
{
    // A certificate is already installed, so the test can see whether it is kept, replaced or
    // saved.
    std::ofstream(ssl("ssl_cert.pem")) << slurp(work + "/c.pem");
    // Not a certificate: refused, nothing changed, no tool run.
    // A certificate block cut short keeps its markers but not its outline.
    std::string good = slurp(work + "/c.pem"), cut = good.substr(0, good.size() / 2);
    // Drops the broken last line and adds the end marker, so the block looks whole by its markers
    // and line ends while its data stops halfway.
    cut = cut.substr(0, cut.rfind('\n') + 1) + "-----END CERTIFICATE-----\n";
    // Four kinds of wrong input: plain text, a PEM block of another type, a truncated certificate,
    // and a block with both markers but almost no data.
    for (const std::string &bad : {std::string("not a certificate"), slurp(work + "/k.pem"), cut,
                                   std::string("-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n")}) {
        expect_text(upload(bad), "CGI ERROR");
    }
    EXPECT_EQ(slurp(root->path("/sim/commands.log")), "");
    // No saved copy means the refusal came before the installed certificate was moved aside.
    EXPECT_FALSE(std::ifstream(ssl("ssl_cert_save.pem")).good());
    EXPECT_TRUE(requests(REQ_CERT_INSTALL).empty());
    EXPECT_FALSE(std::ifstream(root->path("/tmp/server.pem")).good()) << "a refused upload is removed";

    // A different subject lets the checks below tell the new certificate from the saved one.
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + work + "/k2.pem -out " + work +
                      "/c2.pem -days 2 -subj /CN=second.test >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    answer(REQ_CERT_INSTALL, le32_text(1));
    expect_text(upload(slurp(work + "/c2.pem")), "OK");
    EXPECT_EQ(slurp(ssl("ssl_cert.pem")), slurp(work + "/c2.pem"));
    // The certificate that was in place before the upload is kept under the second name.
    EXPECT_EQ(slurp(ssl("ssl_cert_save.pem")), slurp(work + "/c.pem"));
    EXPECT_EQ(mode(ssl("ssl_cert.pem")), 0644u);
    std::string subject;
    // openssl reads the installed file back, which proves it is still usable and not merely equal
    // in bytes.
    FILE *p = popen(("openssl x509 -noout -subject -in " + ssl("ssl_cert.pem")).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        subject += buf;
    EXPECT_EQ(pclose(p), 0);
    EXPECT_NE(subject.find("second.test"), std::string::npos) << subject;
    std::string log = slurp(root->path("/sim/commands.log"));
    // rfind with position 0 only matches at the start, so this is a prefix test. The tool is given
    // the device path, without the simulated root in front.
    EXPECT_EQ(log.rfind("vudizedad -i /tmp/server", 0), 0u) << log;
    for (const std::string &n : qv_list_dir(root->path("/tmp")))
        EXPECT_EQ(n.find("server"), std::string::npos) << "no upload stays behind: " << n;
}

TEST_F(Cert, InstallPathRule)
{
    // This test posts a path as the plain body, the other way into "/7084" besides a multipart
    // upload.
    std::string good = root->path("/tmp/c.pem");
    std::ofstream(good) << slurp(work + "/c.pem");
    std::string outside = work + "/c.pem";
    // The first and last paths lead to a real certificate, so only the path rule can refuse them.
    // The others carry a blank, a quote and a semicolon, which a shell would treat specially.
    for (const std::string &path : {outside, root->path("/tmp/a b.pem"), root->path("/tmp/a\".pem"),
                                    root->path("/tmp/a;b.pem"), root->path("/tmp/../work/c.pem")}) {
        SCOPED_TRACE(path);
        expect_text(post("/7084", path), "CGI ERROR");
    }
    EXPECT_EQ(slurp(root->path("/sim/commands.log")), "");
    // The front end's " & param" is cut off.
    answer(REQ_CERT_INSTALL, le32_text(0));
    expect_text(post("/7084", good + " & x"), "Error");
    // The core answered 0 and the page said "Error", yet the new certificate is in place: it is
    // copied before the core is asked and isn't taken back.
    EXPECT_EQ(slurp(ssl("ssl_cert.pem")), slurp(work + "/c.pem"));
}

TEST_F(Cert, SwitchDeleteAndDetails)
{
    // Switching on without a certificate is refused before the core hears of it; switching off
    // needs no certificate.
    expect_text(post("/7086", R"({"httpsenable": 1})"), "NOFILE");
    EXPECT_TRUE(requests().empty());
    expect_text(post("/7086", R"({"httpsenable": 0})"), "OK");
    expect_json(get("/7081", ""), R"({"enable":0,"checkfile":"NOFILE"})");
    expect_json(get("/7089", ""), R"({"checkfile":"NOFILE"})");
    expect_text(get("/7082", ""), "NotFile");

    std::ofstream(ssl("ssl_cert.pem")) << slurp(work + "/c.pem");
    // InstallType stays 0 for the details that "/7081" shows; the row written with 2 further down
    // feeds "/7089".
    ssl_params row{};
    std::strcpy(row.Country, "DE");
    std::strcpy(row.CommonName, "nvr");
    std::strcpy(row.dates, "2026-2027");
    ASSERT_EQ(write_ssl_params(kDb, &row), 0);
    expect_text(post("/7086", R"({"httpsenable": 1})"), "OK");
    expect_json(get("/7087", ""), R"({"enable":1})");
    expect_json(get("/7081", ""),
                R"({"enable":1,"checkfile":"OK","country":"DE","common_name":"nvr","email":"","dates":"2026-2027"})");

    // Not a complete request, as it has no end marker: these pages look for the file and send it
    // without parsing it.
    std::string csr = "-----BEGIN CERTIFICATE REQUEST-----\nabc\n";
    std::ofstream(root->path(qvpath::kSslTmpDir) + "/ssl_cert.csr") << csr;
    row = {};
    row.InstallType = 2;
    std::strcpy(row.CommonName, "req");
    ASSERT_EQ(write_ssl_params(kDb, &row), 0);
    expect_json(get("/7089", ""), R"({"checkfile":"OK","country_req":"","common_name_req":"req","email_req":""})");
    CgiAnswer d = get("/7082", "");
    // The blank after "filename=" is part of the expected header.
    EXPECT_NE(d.headers.find("Content-Disposition: attachment; filename= ssl_cert.csr"), std::string::npos);
    EXPECT_EQ(d.body, csr);

    expect_text(get("/7085", ""), "OK");
    expect_json(get("/7081", ""), R"({"enable":0,"checkfile":"NOFILE"})");
    ssl_params cleared{};
    ASSERT_EQ(read_ssl_params(kDb, &cleared, ssl_row::certificate), 0);
    // Deleting leaves a single blank in these columns, not an empty string.
    EXPECT_STREQ(cleared.Country, " ");
    EXPECT_STREQ(cleared.dates, " ");
    auto reqs = requests();
    std::vector<int32_t> codes;
    for (const auto &r : reqs)
        codes.push_back(r.code);
    // In order: the switch off, the switch on, the delete, and a switch request sent by the delete
    // page itself. The refused switch on left no entry.
    EXPECT_EQ(codes, (std::vector<int32_t>{REQ_HTTPS_ENABLE_SET, REQ_HTTPS_ENABLE_SET, REQ_CERT_DELETE,
                                           REQ_HTTPS_ENABLE_SET}));
    int32_t off = -1;
    // The last request carries 0, so deleting the certificate also turns HTTPS off.
    ASSERT_TRUE(payload_as(reqs.back(), &off));
    EXPECT_EQ(off, 0);
}

} // namespace

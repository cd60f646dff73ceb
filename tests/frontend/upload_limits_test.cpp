// Uploads a resource does not take, and client file names too long to keep: through
// webcgi_echo_sim, whose upload resources answer the data string and the stored file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "tests/support/cgi_runner.h"
#include "tests/support/multipart_builder.h"
#include "tests/support/test_root.h"
#include "tests/support/text_like.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "webcgi/frontend/session.h"

namespace {

class UploadLimits : public ::testing::Test {
protected:
    TestRoot root;
    CgiRequest req;

    void SetUp() override
    {
        // A session of an enabled administrator, as the access gate requires.
        std::string db = root.path(qvpath::kDatabase);
        ASSERT_EQ(qvdb_init_file(db.c_str()), 0);
        ASSERT_EQ(write_admin_user(db.c_str(), "admin", "21232f297a57a5a743894a0e4a801fc3"), 0);
        qvdb_close_all();
        char id[CGI_SESSION_ID_LEN + 1];
        ASSERT_EQ(cgi_session_create(root.path(qvpath::kSessionStore).c_str(), "admin", 0, 0, 0, id), 0);
        req.method = "POST";
        req.cookie = std::string("sessionId=") + id;
        req.content_type = multipart_content_type("Bnd");
    }
    CgiResult upload(const std::string &path, const std::string &client, CgiOptions opt = {})
    {
        req.path = path;
        req.body = multipart_body("Bnd", {{"file", client, "DATA", "", ""}});
        opt.program = "webcgi_echo_sim";
        CgiResult r = run_cgi(root, req, opt);
        EXPECT_FALSE(r.timed_out) << path;
        return r;
    }
    std::vector<std::string> tmp_files() const { return qv_list_dir(root.path("/tmp")); }
};

TEST_F(UploadLimits, ResourceThatTakesNoUploadRefusesItBeforeReadingTheBody)
{
    const std::string refused = "Status: 415 Unsupported Media Type\r\nContent-type: text/plain\r\n\r\n"
                                "Unsupported Media Type";
    // A file part that has not ended yet, on an input that stays open: reading it would
    // never end.
    req.body = "--Bnd\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n\r\nDATA";
    req.content_length = "1000000";
    CgiOptions open_input;
    open_input.program = "webcgi_echo_sim";
    open_input.close_stdin = false;
    open_input.timeout_ms = 5000;
    for (const char *path : {"/echo", "/json", "/1000", "/log"}) {
        req.path = path;
        CgiResult r = run_cgi(root, req, open_input);
        EXPECT_FALSE(r.timed_out) << path;
        EXPECT_EQ(r.out, refused) << path;
        EXPECT_EQ(r.exit_status, 0) << path;
        EXPECT_TRUE(tmp_files().empty()) << path;
    }
    // The log resource never ran.
    EXPECT_EQ(qv_slurp(root.path(qvpath::kCgiLog)), "");

    // Resources that take an upload still get theirs.
    req.content_length.reset();
    CgiResult r = upload("/upload", "a.txt");
    EXPECT_EQ(split_answer(r.out).body, root.path("/tmp/a.txt") + "\n[file 384 DATA]");
}

TEST_F(UploadLimits, OverlongClientNameIsStoredUnderTheFallbackName)
{
    struct Case {
        std::string client, stored;  // a pattern of the stored name
    } cases[] = {
        {std::string(127, 'n'), std::string(127, 'n')},
        {std::string(128, 'n'), "upload_+"},
        {std::string(124, 'n') + ".png", "upload_+.png"},
        {std::string(900, 'n') + ".tar.gz", "upload_+.gz"},
        {std::string(200, 'n') + "." + std::string(40, 'e'), "upload_+"},
        // Only the base name has to fit.
        {"C:\\" + std::string(200, 'd') + "\\pic.png", "pic.png"},
        {std::string(200, 'd') + "/" + std::string(130, 'n') + ".txt", "upload_+.txt"},
    };
    for (const Case &c : cases) {
        CgiResult r = upload("/upload", c.client);
        std::vector<std::string> m;
        ASSERT_TRUE(qv_like(r.out, qv_like_literal("Content-type: text/plain\r\n\r\n" + root.path("/tmp/")) +
                                       "*\n[file 384 DATA]",
                            &m))
            << c.client.size() << " characters\n" << r.out;
        EXPECT_TRUE(qv_like(m[0], c.stored)) << m[0];
        EXPECT_EQ(tmp_files(), std::vector<std::string>{m[0]});
        ::unlink(root.path("/tmp/" + m[0]).c_str());
    }
}

} // namespace

// One answer per request: the writers give the first answer and drop every later one, in
// process and through the real program when the core service answers more than once.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/paths.h"
#include "tests/support/web_e2e.h"
#include "webcgi/video/video_records.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_env.h"

namespace {

using OneAnswer = WebE2E;

std::string cgi_log_text() { return qv_slurp(OneAnswer::root->path(qvpath::kCgiLog)); }

TEST_F(OneAnswer, WritersAnswerOncePerRequest)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *saved = cgiOut;
    cgiOut = open_memstream(&buf, &len);
    ASSERT_NE(cgiOut, nullptr);
    size_t log_before = cgi_log_text().size();

    cgi_answer_begin();
    EXPECT_EQ(cgi_writeback_webserver(CGI_ANSWER_JSON, "[{\"id\":1}]"), 0);
    EXPECT_EQ(cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"), -1);
    cgi_error_to_webserver(CGI_ANSWER_TEXT);
    EXPECT_EQ(cgi_writeback_webserver(2, "raw"), -1);
    std::fflush(cgiOut);
    EXPECT_EQ(std::string(buf, len), "Content-type: application/json\r\n\r\n[{\"id\":1}]");
    // A line per dropped answer, without its text.
    std::string log = cgi_log_text().substr(log_before);
    size_t lines = 0;
    for (size_t at = 0; (at = log.find("second answer dropped", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u) << log;
    EXPECT_EQ(log.find("OK"), std::string::npos) << log;

    // The next request answers again.
    cgi_answer_begin();
    EXPECT_EQ(cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"), 0);
    std::fflush(cgiOut);
    EXPECT_EQ(std::string(buf, len), "Content-type: application/json\r\n\r\n[{\"id\":1}]Content-type: text/plain\r\n\r\nOK");
    std::fclose(cgiOut);
    std::free(buf);
    cgiOut = saved;
}

// The core service answers the waited request twice, or first under another decoder's code:
// the browser gets the first answer to the request alone.
TEST_F(OneAnswer, LaterAnswersOfTheCoreServiceAreDropped)
{
    const std::string body = R"({"ch": 6, "enable_text": 1, "text_name": "Yard", "textpos": 2,
        "enable_date": 1, "datepos": 3, "dateformat": 1, "fontSize": 9})";
    const fisheye_mode fish = {6, 1, 2, 3, 0};
    struct Case {
        std::vector<fc_reply> replies;
        std::string answer;
    } cases[] = {
        {{{8210, 1, fc_bytes(int32_t{0}), 0}, {8210, 1, fc_bytes(int32_t{5}), 0}}, kTextHeader + "\r\n\r\nOK"},
        {{{8232, 1, fc_bytes(fish), 0}, {8210, 1, fc_bytes(int32_t{0}), 0}}, kTextHeader + "\r\n\r\nOK"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        fc_rule r;
        r.code = REQ_CAMERA_OSD_SET;
        r.nth = static_cast<int32_t>(i + 1);
        r.replies = cases[i].replies;
        rule(r);
        // Both answers are on their way before the client's first look at its flag.
        CgiRequest req;
        req.method = "POST";
        req.path = "/6996";
        req.content_type = "application/json";
        req.body = body;
        req.cookie = "sessionId=" + sid;
        req.env.push_back({"QV_SIM_TIME_DIVISOR", "10"});
        CgiResult res = run_cgi(*root, req);
        EXPECT_EQ(res.exit_status, 0);
        EXPECT_EQ(res.out, cases[i].answer) << "case " << i;
    }
    EXPECT_EQ(requests(REQ_CAMERA_OSD_SET).size(), 2u);
}

} // namespace

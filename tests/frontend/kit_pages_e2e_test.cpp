// The kit's rules for texts and answers, seen through real pages of webcgi_sim: a text with
// an embedded NUL is no text, a cut never splits a character, and an answer that no waited
// request of the page awaits never answers the page.

#include <string>

#include "tests/support/web_e2e.h"
#include "webcgi/camera/camera_records.h"

namespace {

using KitPages = WebE2E;

const char kEdit[] = R"({"id": 1, "type": 0, "name": "Gate", "enable": 1, "camProtocol": 0, "ipAddr": "10.0.0.7",
    "managePort": 80, "userName": "admin", "password": "pw", "transmitProtocol": 0})";

std::string with(const std::string &body, const std::string &from, const std::string &to)
{
    std::string s = body;
    s.replace(s.find(from), from.size(), to);
    return s;
}

bool valid_utf8(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// An address of only a NUL is no address: the camera pages refuse it like a missing one.
TEST_F(KitPages, ATextHoldingANulIsRefusedLikeAWrongType)
{
    std::string before = database_dump();
    for (const char *path : {"/2004", "/2003"})
        for (const char *addr : {R"("\u0000")", R"("\u000010.0.0.7")", R"("10.0.0.7\u0000")"}) {
            expect_silent(call(path, with(kEdit, R"("10.0.0.7")", addr)));
            EXPECT_EQ(database_dump(), before) << path << " " << addr;
            EXPECT_TRUE(requests().empty()) << path << " " << addr;
        }
}

// "/2003" only sends notices: a camera list the core sends meanwhile is nobody's answer.
TEST_F(KitPages, AnAnswerNoRequestAwaitsNeverAnswersThePage)
{
    std::string list(sizeof(ipc_status), '\0');
    for (int code : {REQ_CAMERA_CHANGED, REQ_OP_LOG_ADD}) {
        fc_rule r = fc_answer(code, list);
        r.replies[0].code = REQ_CAMERA_LIST_GET + 5000;
        r.replies[0].code_set = 1;
        rule(r);
    }
    expect_text(call("/2003", kEdit), "OK");
    EXPECT_EQ(requests(REQ_CAMERA_CHANGED).size(), 1u);
}

// The sender name's field keeps 64 bytes: "a" and 31 whole "ü", not half of the 32nd, so
// that the page that reads it back answers valid UTF-8.
TEST_F(KitPages, AStoredTextIsCutAtAWholeCharacter)
{
    std::string name = "a";
    for (int i = 0; i < 40; ++i)
        name += "\xc3\xbc";
    expect_text(call("/7031", R"({"enable": 1, "userName": "nvr@example.com", "smtpServer": "smtp.example.com",
        "smtpPort": 587, "enableTls": 2, "enableAttach": 1, "captureInterval": 5, "senderName": ")" + name +
                                   R"(", "senderAddr": "nvr@example.com", "enableHostName": 0,
        "receivers": [{"receiverAddr": "a@example.com", "receiverName": "A"}]})"),
                "OK");
    CgiAnswer got = call("/7030");
    EXPECT_TRUE(valid_utf8(got.body)) << got.body;
    JsonPtr mail(json_tokener_parse(got.body.c_str()));
    ASSERT_TRUE(mail) << got.body;
    EXPECT_EQ(jstr(mail.get(), "senderName"), name.substr(0, 63));
}

} // namespace

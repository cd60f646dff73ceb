// The core service gives some answers under either of two codes that one decoder takes.
// Driven by the registered modules' answer tables: for every code of a shared decoder that a
// page waits for, the page answers the same whichever code of that decoder the answer comes
// under, and not as it answers silence. A twin row added later is covered by the page that
// waits for either of its codes.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/web_e2e.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/module.h"

namespace {

struct waiting_page {
    int32_t request;      // the waited request
    const char *path;
    std::string body;     // posted as JSON, or a GET's query when get is set
    bool get = false;
    std::string payload = "";  // the answer; empty: one record of zeros
};

void PrintTo(const waiting_page &p, std::ostream *os) { *os << p.path << " waiting for " << p.request; }

std::string le32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }

std::string vca_body(const std::string &extra)
{
    return R"({"chnid": 1, "enable": 1, )" + extra +
           R"( "copyChn": "", "dialog": {"chnid": 1, "triChannels": "0101", "interval": 30}})";
}

const std::vector<waiting_page> kWaitingPages = {
    // Playback: the play time, the record search and its pages.
    {1153, "/4002", "7", true, le32(1709280000)},
    {1159, "/4000", R"({"channelId": 3, "sid": -1, "streamType": 1, "time": "2024-03-01 00:00:00",
        "endTime": "2024-03-01 23:59:59"})"},
    {1161, "/4023", R"({"sid": 9})"},
    // Storage: format, RAID and local disk removal, network disks.
    {3434, "/6102", "7", true},
    {3421, "/6105", "11"},
    {3421, "/6207", R"({"port": 11, "hddType": 4})"},
    {3496, "/6207", R"({"port": 3, "hddType": 1})"},
    {3439, "/6203", R"({"port": 6, "type": 3, "address": "10.0.0.6", "directory": "/rec"})"},
    {3507, "/6201", R"({"num": 1, "port": [5], "address": ["10.0.0.5"], "directory": ["/rec"]})"},
    // Cameras: the connection tests and the GUI command.
    {3202, "/2014", R"({"ipAddr": "h", "managePort": 0, "camProtocol": 0})", false, le32(4)},
    {3227, "/2015", R"({"ipAddr": "h", "managePort": 0, "camProtocol": 0})", false, le32(4)},
    {4002, "/2026", R"({"cmd": "a"})", false, std::string(16, '\x7f') + "done"},
    // Network: the address-conflict tests.
    {3005, "/7070", R"({"ip": "192.0.2.44"})"},
    {3006, "/7071", R"({"dev": "eth1", "ip": "2001:db8::5"})"},
    // PTZ: the information of a PTZ or fisheye channel.
    {1265, "/5005", R"({"chn": 3, "fisheyeType": 0, "streamId": 9})"},
    {1268, "/5005", R"({"chn": 3, "fisheyeType": 1, "streamId": 2})"},
    // Analytics: the region reads and the eleven saves.
    {3237, "/6132", R"({"channel": 10, "type": 0})"},
    {3238, "/6132", R"({"channel": 11, "type": 7})"},
    {3244, "/6133", vca_body(R"("type": 0, "sensitivity": 3,)")},
    {3245, "/6133", vca_body(R"("type": 7, "sensitivity": 3,)")},
    {3246, "/6135", vca_body(R"("type": 9, "ignore_time": 3,)")},
    {3247, "/6137", vca_body("")},
    {3248, "/6139", R"({"chnid": 4, "copyChn": "", "dialog": {"chnid": 4, "interval": 30}})"},
    {3249, "/6141", vca_body(R"("time": 12,)")},
    {3250, "/6143", vca_body(R"("tracks": 2,)")},
    {3254, "/6145", R"({"chnid": 5, "osdType": 300, "lineEnable": [1, 0, 0, 0], "copyChn": "",
        "dialog": {"chnid": 5, "interval": 3}})"},
    {3260, "/6147", R"({"chnid": 9, "fps": 12, "width": 1920, "height": 1080,
        "position": [{"minWidth": 46, "minHeight": 26}]})"},
    {3261, "/6154", R"({"channel": 3, "line": 2, "resetdb": 1})"},
    {3269, "/6171", R"({"chnid": 6, "left_enable": 1, "min_time": 9, "copyChn": "",
        "dialog": {"chnid": 6, "interval": 11}})"},
};

// Codes of a shared decoder that no page waits for: the page of the other code covers them.
const std::map<int32_t, const char *> kUnawaited = {
    {8402, "no resource sends request 3402"},
    {9003, "no request produces it"},
    {8101, "no request asks for it"},
    {8102, "no request asks for it"},
    {8501, "no request asks for it"},
};

// The codes of m's table that go to the decoder of code (code first); empty when that
// decoder takes no other code.
std::vector<int32_t> decoder_codes(const cgi_module &m, int32_t code)
{
    const cgi_answer *row = cgi_module_answer(m, code);
    if (!row || !row->decoder)
        return {};
    std::vector<int32_t> codes = {code};
    for (int k = 0; k < m.answer_count; ++k)
        if (m.answers[k].decoder == row->decoder && m.answers[k].code != code)
            codes.push_back(m.answers[k].code);
    return codes.size() > 1 ? codes : std::vector<int32_t>{};
}

// The same in the first registered module whose decoder of code takes another code too.
std::vector<int32_t> decoder_codes(int32_t code)
{
    for (int i = 0; i < cgi_module_count(); ++i)
        if (std::vector<int32_t> codes = decoder_codes(*cgi_module_at(i), code); !codes.empty())
            return codes;
    return {};
}

uint32_t record_size_of(int32_t code)
{
    for (int i = 0; i < cgi_module_count(); ++i)
        if (const cgi_answer *row = cgi_module_answer(*cgi_module_at(i), code); row && row->decoder)
            return row->record_size == CGI_BYTES ? 4 : row->record_size;
    return 4;
}

class PageRuns : public WebE2E {
protected:
    // The page's answer when the core answers its request once under answer_code with payload
    // (0: no answer at all).
    CgiAnswer run(const waiting_page &p, int32_t answer_code, const std::string &payload)
    {
        if (answer_code)
            answer_next(p.request, payload, answer_code);
        return p.get ? get(p.path, p.body) : post(p.path, p.body);
    }
};

class TwinAnswers : public PageRuns, public ::testing::WithParamInterface<waiting_page> {};

TEST_P(TwinAnswers, EitherCodeOfTheDecoderAnswersThePage)
{
    const waiting_page &p = GetParam();
    int32_t awaited = cgi_ipc_answer_code(p.request);
    std::vector<int32_t> codes = decoder_codes(awaited);
    ASSERT_GE(codes.size(), 2u) << "answer " << awaited << " has no twin: the page has no place here";
    std::string payload = p.payload.empty() ? std::string(record_size_of(awaited), '\0') : p.payload;

    CgiAnswer silence = run(p, 0, "");
    CgiAnswer own = run(p, awaited, payload);
    ASSERT_TRUE(own.complete) << own.body;
    EXPECT_NE(own.headers + own.body, silence.headers + silence.body) << "the page's own answer is not decoded";
    for (size_t i = 1; i < codes.size(); ++i) {
        CgiAnswer twin = run(p, codes[i], payload);
        EXPECT_EQ(twin.headers, own.headers) << "under " << codes[i];
        EXPECT_EQ(twin.body, own.body) << "under " << codes[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, TwinAnswers, ::testing::ValuesIn(kWaitingPages),
                         [](const ::testing::TestParamInfo<waiting_page> &info) {
                             return "p" + std::string(info.param.path + 1) + "_" + std::to_string(info.param.request);
                         });

// An answer under a code of another decoder never answers the waiting page, even where that
// decoder reads the answer alike (8222 and 8226 beside 8224), nor where no request produces
// the code (8100, 8101, 8501): the page answers as it answers silence.
using StrayAnswers = PageRuns;

TEST_F(StrayAnswers, AnotherDecodersCodeNeverAnswersThePage)
{
    const waiting_page display = {3224, "/2022", R"({"id": 4, "type": 0, "whiteLedLevel": 5})"};
    const waiting_page test = {3202, "/2014", R"({"ipAddr": "h", "managePort": 0, "camProtocol": 0})"};
    const waiting_page play_time = {1153, "/4002", "7", true};
    const struct {
        const waiting_page &page;
        int32_t stray;
    } cases[] = {{display, 8222}, {display, 8226}, {test, 8100}, {play_time, 8101}, {play_time, 8501}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.page.path) + " answered under " + std::to_string(c.stray));
        CgiAnswer silence = run(c.page, 0, "");
        CgiAnswer stray = run(c.page, c.stray, std::string(record_size_of(c.stray), '\0'));
        EXPECT_EQ(stray.headers, silence.headers);
        EXPECT_EQ(stray.body, silence.body);
    }
}

// Every code of a shared decoder has a page above that waits for it, or a reason why none
// does: a new twin row fails here until one of its codes is answered through a page.
TEST(TwinAnswerTables, EverySharedDecoderIsWaitedForByAPage)
{
    ASSERT_GE(cgi_module_count(), 11);
    std::map<int32_t, int> waited;
    for (const waiting_page &p : kWaitingPages)
        ++waited[cgi_ipc_answer_code(p.request)];
    for (int i = 0; i < cgi_module_count(); ++i) {
        const cgi_module *m = cgi_module_at(i);
        for (int k = 0; k < m->answer_count; ++k) {
            int32_t code = m->answers[k].code;
            if (decoder_codes(*m, code).empty())
                continue;
            bool unawaited = kUnawaited.count(code) != 0;
            EXPECT_NE(waited.count(code) != 0, unawaited)
                << m->name << " answer " << code << ": a page waits for it, or it is listed as awaited by none";
        }
    }
}

} // namespace

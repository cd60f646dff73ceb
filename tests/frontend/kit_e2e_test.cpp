// The handler kit end to end: the failure table over every waited relay row of the
// production tables and the hand-written waited resources, and a test-only module whose
// relay resource is one row plus its record.

#include <cstring>

#include "tests/support/probe_module.h"
#include "tests/support/relay_failures.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_records.h"
#include "webcgi/video/video.h"
#include "webcgi/alarm/alarm.h"
#include "webcgi/video/video_records.h"
#include "webcgi/ptz/ptz.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/storage/storage.h"
#include "webcgi/record/record.h"
#include "webcgi/system/system.h"
#include "webcgi/network/network.h"

namespace {

using Kit = WebE2E;

// The waited resources with handlers of their own: a valid input each.
std::vector<WaitedCase> hand_written_waits()
{
    auto with_size = [](const cgi_module &m, WaitedCase c) {
        c.record_size = cgi_module_answer(m, c.code + 5000)->record_size;
        return c;
    };
    auto list = [](WaitedCase c, const char *empty) {
        c.empty_list = empty;
        return c;
    };
    const std::string test = R"({"ipAddr": "10.0.0.9", "managePort": 80, "camProtocol": 0})";
    return {
        list(with_size(camera_module, {"/2001", "", "", REQ_CAMERA_LIST_GET, 0, CGI_ANSWER_JSON, ""}),
             R"({"IPC": [], "maxIPCNums": 32})"),
        list(with_size(camera_module, {"/2007", "", "", REQ_CAMERA_LIST_GET, 0, CGI_ANSWER_JSON, ""}),
             R"({"IPC": [], "maxIPCNums": 32})"),
        with_size(camera_module, {"/2029", "", "", REQ_CAMERA_MODELS_GET, 0, CGI_ANSWER_JSON, ""}),
        list(with_size(camera_module, {"/2006", R"({"protocol": 1})", "", REQ_CAMERA_SEARCH, 0, CGI_ANSWER_JSON, ""}),
             R"({"resultString": "NO", "IPC": []})"),
        with_size(camera_module, {"/2014", test, "", REQ_CAMERA_TEST, 0, CGI_ANSWER_TEXT, ""}),
        with_size(camera_module, {"/2015", test, "", REQ_CAMERA_HTTP_TEST, 0, CGI_ANSWER_TEXT, ""}),
        with_size(video_module, {"/6090", "", "1", REQ_CAMERA_IO_GET, 0, CGI_ANSWER_JSON, ""}),
        with_size(video_module, {"/6092", "", "1", REQ_CAMERA_VOLUME_DETECT_GET, 0, CGI_ANSWER_JSON, ""}),
        with_size(video_module, {"/6996", R"({"ch": 1, "enable_text": 1, "text_name": "a", "textpos": 0,
            "enable_date": 1, "datepos": 0, "dateformat": 0, "fontSize": 1})", "", REQ_CAMERA_OSD_SET, 0,
                                 CGI_ANSWER_TEXT, ""}),
    };
}

TEST_F(Kit, EveryWaitedResourceAnswersItsSilenceOnNoOrAShortAnswer)
{
    std::vector<WaitedCase> cases = hand_written_waits();
    size_t relays = 0;
    for (const cgi_module *m : {&camera_module, &ptz_module, &video_module, &record_module, &storage_module,
                                &network_module, &system_module, &alarm_module})
        for (const WaitedCase &c : waited_relays(*m)) {
            cases.push_back(c);
            relays++;
        }
    EXPECT_GE(relays, 6u) << "the video queries and the record and storage relays";
    for (const WaitedCase &c : cases)
        expect_silence_answers(*this, c);
}

class ProbeModule : public WebE2E {
protected:
    void SetUp() override
    {
        program = "webcgi_echo_sim";
        WebE2E::SetUp();
    }
};

TEST_F(ProbeModule, OneRowRelaysItsRecordAndDecodesTheAnswer)
{
    // Registered: a row of its module, a relay.
    const WebResEntry *row = cgi_module_find("probe") ? &probe_module.resources[0] : nullptr;
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->path, "/probe");
    ASSERT_NE(row->relay, nullptr);

    probe_rec back{};
    back.id = 7;
    back.level = -2;
    back.gain = 0.5;
    std::memcpy(back.name, "seen", 5);
    answer(REQ_PROBE_SET, bytes_of(back));
    expect_json(post("/probe", R"({"id": 3, "level": 4, "gain": 1.25, "name": "probe"})"),
                R"({"id": 7, "level": -2, "gain": 0.5, "name": "seen"})");
    // Relayed: the record the map filled.
    probe_rec sent = one_request<probe_rec>(requests(), REQ_PROBE_SET);
    EXPECT_EQ(sent.id, 3);
    EXPECT_EQ(sent.level, 4);
    EXPECT_EQ(sent.gain, 1.25);
    EXPECT_STREQ(sent.name, "probe");

    // Refused: the row's refusal answer, nothing sent.
    for (const char *bad : {R"({"level": 1})", R"({"id": "3"})", R"({"id": 3, "level": 6})",
                            R"({"id": 3, "gain": Infinity})", R"({"id": 3, "name": 5})"}) {
        SCOPED_TRACE(bad);
        expect_text(post("/probe", bad), "CGI ERROR");
    }
    EXPECT_EQ(requests(REQ_PROBE_SET).size(), 1u);
}

TEST_F(ProbeModule, NoAnswerPathFromTheSharedTable)
{
    std::vector<WaitedCase> cases = waited_relays(probe_module);
    ASSERT_EQ(cases.size(), 1u);
    expect_silence_answers(*this, cases[0]);
}

} // namespace

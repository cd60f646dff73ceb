// The demo's fake core answers every request a registered module waits for, with a reply
// that the module's decoder reads as whole records and answers: a module that gains an
// answer row, or a record that changes size, fails here until scripts/demo-core follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/answer_capture.h"
#include "tests/support/fuzz_root.h"
#include "tools/fake_core/fake_core.h"
#include "webcgi/video/plates/lpr_call.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/module.h"

namespace {

const std::vector<fc_rule> &demo_rules()
{
    static std::vector<fc_rule> rules = [] {
        std::vector<fc_rule> r;
        std::string err;
        EXPECT_EQ(fake_core_load_script(DEMO_CORE_RULES, &r, &err), 0) << err;
        return r;
    }();
    return rules;
}

// The rule the demo applies to every request of a code: the first without nth or match.
const fc_rule *unconditional_rule(int32_t request)
{
    for (const fc_rule &r : demo_rules())
        if (r.code == request && r.nth == 0 && r.match.empty())
            return &r;
    return nullptr;
}

// Calls fn with every answer row that has a decoder, and the demo's replies of its code
// (empty when no rule fits its request); returns the rows visited.
int for_each_waited_answer(const std::function<void(const cgi_module &, const cgi_answer &,
                                                    const std::vector<const fc_reply *> &)> &fn)
{
    int rows = 0;
    for (int i = 0; i < cgi_module_count(); ++i) {
        const cgi_module *m = cgi_module_at(i);
        for (int k = 0; k < m->answer_count; ++k) {
            const cgi_answer &a = m->answers[k];
            if (!a.decoder)
                continue;  // a placeholder row: nothing waits for it
            ++rows;
            int32_t request = a.code - 5000;
            std::vector<const fc_reply *> replies;
            if (const fc_rule *rule = unconditional_rule(request))
                for (const fc_reply &rep : rule->replies)
                    if ((rep.code_set ? rep.code : fc_answer_code(request)) == a.code)
                        replies.push_back(&rep);
            SCOPED_TRACE(std::string(m->name) + " answer " + std::to_string(a.code));
            fn(*m, a, replies);
        }
    }
    return rows;
}

TEST(DemoRules, EveryWaitedAnswerHasWholeRecords)
{
    ASSERT_GE(cgi_module_count(), 11);
    std::set<int32_t> codes;
    int rows = for_each_waited_answer([&](const cgi_module &, const cgi_answer &a,
                                          const std::vector<const fc_reply *> &replies) {
        codes.insert(a.code);
        EXPECT_FALSE(replies.empty()) << "no demo rule answers request " << a.code - 5000;
        for (const fc_reply *rep : replies) {
            EXPECT_GE(rep->payload.size(), a.record_size) << "not one whole record";
            EXPECT_EQ(rep->payload.size() % a.record_size, 0u)
                << rep->payload.size() << " bytes for records of " << a.record_size;
        }
    });
    std::printf("%d answer rows of %d modules, %zu answer codes, %zu demo rules\n", rows, cgi_module_count(),
                codes.size(), demo_rules().size());
}

// A recording download ends through its own flag, not the answer flag.
const int32_t kOwnEnd[] = {6173};

// Whole records are not enough where a decoder needs more (a text after a header): each
// decoder, fed the demo's reply, answers or raises the flag its handler waits for.
TEST(DemoRules, EveryDecoderAnswersTheDemoReply)
{
    fuzz_root();  // decoders that store or send something do it in a private root
    AnswerCapture capture;
    ASSERT_TRUE(capture.ok());
    for_each_waited_answer([&](const cgi_module &m, const cgi_answer &a,
                               const std::vector<const fc_reply *> &replies) {
        if (replies.empty() || std::find(std::begin(kOwnEnd), std::end(kOwnEnd), a.code) != std::end(kOwnEnd))
            return;  // no rule: reported above
        const std::string &payload = replies.front()->payload;
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = a.code;
        head.len = static_cast<uint32_t>(payload.size());
        g_callback_done.store(0);
        lpr_expect(a.code, lpr_answer_use::write);  // the plate decoders answer only what is awaited
        m.dispatcher(0, &head, payload.data());
        lpr_expect(0, lpr_answer_use::write);
        std::string written = capture.written();
        EXPECT_TRUE(cgi_callback_result() != 0 || !written.empty()) << "the decoder neither answered nor finished";
    });
}

} // namespace

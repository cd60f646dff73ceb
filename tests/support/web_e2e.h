#pragma once
// End-to-end runs of any module's resources through webcgi_sim: one test root for the
// whole test program (the simulation hooks read QV_SIM_ROOT once per process), a fresh
// database per test, the fake core service listening on the root's socket, a live session.

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "tests/support/cgi_runner.h"
#include "tests/support/test_root.h"
#include "tools/fake_core/fake_core.h"

class WebE2E : public ::testing::Test {
public:
    static TestRoot *root;

protected:
    fake_core *core = nullptr;
    std::string sid;

    void SetUp() override;
    void TearDown() override;

    void rule(const fc_rule &r) { fake_core_add_rule(core, r); }
    // Answers request code with payload (under code + 5000).
    void answer(int code, const std::string &payload) { rule(fc_answer(code, payload)); }

    CgiAnswer get(const std::string &path, const std::string &query);
    CgiAnswer post(const std::string &path, const std::string &body);
    // Every request the core received (of one code when code >= 0), once the program's
    // connections have closed.
    std::vector<fc_request> requests(int code = -1);
};

// Answer checks.
extern const std::string kTextHeader;  // "Content-type: text/plain"
extern const std::string kJsonHeader;  // "Content-type: application/json"
void expect_text(const CgiAnswer &a, const std::string &text);
// Compares JSON structurally; keys must also come in the expected order.
void expect_json(const CgiAnswer &a, const std::string &expected);
void expect_silent(const CgiAnswer &a);

// The one request of code; fails the test unless exactly one arrived.
template <class T>
T one_request(const std::vector<fc_request> &reqs, int code)
{
    T rec{};
    size_t n = 0;
    for (const fc_request &r : reqs)
        if (r.code == code && ++n == 1) {
            EXPECT_TRUE(payload_as(r, &rec)) << "request " << code << ": " << r.payload.size() << " bytes";
        }
    EXPECT_EQ(n, 1u) << "requests of code " << code;
    return rec;
}

#pragma once
// A page whose database write fails must not look as if it had worked: with another
// connection holding the write lock it answers its own error, sends no change notice, and
// leaves rows and files as they were. Each module lists its writing pages as cases; the
// same case run without the lock must change something, which shows it reaches its write.
//
//   QV_HELD_WRITE_TESTS(Video, VideoE2E, kVideoWrites)
//
// Each case is a test of its own, so CTest runs them side by side: a held write waits out
// the database's 5 s busy bound.

#include <functional>
#include <string>
#include <vector>

#include "tests/support/web_e2e.h"

struct held_write_case {
    std::string path;
    std::string body;     // posted as JSON; "" runs a GET with query
    std::string failure;  // the page's answer when its write fails: JSON (compared
                          // structurally, or byte for byte when it does not parse, as
                          // kJsonErrorAnswer) when it starts with '{' or '[', else the exact text
    std::vector<int> sent = {};  // request codes the page may send before it writes (its
                                 // reads); any other request is a notice and fails the case
    std::function<void(WebE2E &)> prepare = nullptr;  // core answers, rows, files
    std::string query = "";
    const char *db = nullptr;  // device path of the database to hold (default: the main one)
};

// The JSON error answer, {status:"CGI ERROR"}.
inline const std::string kJsonErrorAnswer = R"({status:"CGI ERROR"})";

// gtest prints a case by its path.
void PrintTo(const held_write_case &c, std::ostream *os);
// A case's test name: its path in letters, digits and '_', and its row.
std::string held_write_name(const ::testing::TestParamInfo<held_write_case> &info);

// The cases of table as tests SUITE/HeldWrites.FailWhole/<name> on fixture.
#define QV_HELD_WRITE_TESTS(SUITE, FIXTURE, TABLE)                                                       \
    class SUITE##HeldWrites : public FIXTURE, public ::testing::WithParamInterface<held_write_case> {}; \
    TEST_P(SUITE##HeldWrites, FailWhole) { expect_held_write_fails(*this, GetParam()); }                 \
    INSTANTIATE_TEST_SUITE_P(SUITE, SUITE##HeldWrites, ::testing::ValuesIn(TABLE), held_write_name);

// Runs c held, then free, on t (a fresh database each).
void expect_held_write_fails(WebE2E &t, const held_write_case &c);

// Every file under the test root with its bytes, but for the main database (compared by its
// rows), the journals, the session store and the debug log, which every request touches.
std::string root_files_dump();

#pragma once
// End-to-end runs of any module's resources through webcgi_sim: one test root for the
// whole test program (the simulation hooks read QV_SIM_ROOT once per process), a fresh
// database per test, the fake core service listening on the root's socket, a live session.

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "tests/support/cgi_runner.h"
#include "common/op_log.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/json.h"
#include "tests/support/test_root.h"
#include "tools/fake_core/fake_core.h"

class WebE2E : public ::testing::Test {
public:
    static TestRoot *root;

    fake_core *core = nullptr;
    std::string sid;
    // The CGI program the requests run.
    std::string program = "webcgi_sim";

    void SetUp() override;
    void TearDown() override;

    void rule(const fc_rule &r) { fake_core_add_rule(core, r); }
    // Answers request code with payload (under code + 5000).
    void answer(int code, const std::string &payload) { rule(fc_answer(code, payload)); }
    // Lets the core answer the next request of code once with payload, under code + 5000
    // or under answer_code.
    void answer_next(int code, const std::string &payload, int answer_code = 0);

    CgiAnswer get(const std::string &path, const std::string &query);
    CgiAnswer post(const std::string &path, const std::string &body);
    // Runs one request; the body is posted as JSON (a GET when empty). Waits until the
    // program's requests without answers have all arrived.
    CgiAnswer call(const std::string &path, const std::string &body = "");
    // The answer must be JSON; its parsed body (null when it does not parse).
    JsonPtr call_json(const std::string &path, const std::string &body = "");
    // The answer must be plain text; its body.
    std::string call_text(const std::string &path, const std::string &body = "");
    // Every request the core received (of one code when code >= 0), once the program's
    // connections have closed.
    std::vector<fc_request> requests(int code = -1);
};

// Each path answers a body that is JSON but no object ("[]", "1", "\"x\"") as it answers
// one that does not parse, stores nothing and sends the core nothing.
void expect_bare_values_refused(WebE2E &t, const std::vector<std::string> &paths);

// Every stored row and parameter of the test database as text, to show that a request
// changed nothing.
std::string database_dump();
// From now on every write of rows of kind fails inside the database (a trigger aborts it).
void fail_writes_of(const char *kind);
// Ends every fail_writes_of.
void allow_writes();

// Stores a row of kind for channel chn that no reader accepts.
void spoil_row(const char *kind, int chn);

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

// Record builders: the bytes of records as the core service sends them.
std::string bytes_of_status(int32_t status);
template <class T>
std::string bytes_of(const std::vector<T> &records)
{
    return std::string(reinterpret_cast<const char *>(records.data()), records.size() * sizeof(T));
}
template <class T>
std::string bytes_of(const T &record)
{
    return std::string(reinterpret_cast<const char *>(&record), sizeof record);
}

// Readers of the records the core service received.
std::vector<int32_t> request_ints(const fc_request &req);
// The operation-log record of a request 3485; false when the payload is not one.
bool op_log_of(const fc_request &req, op_log_info *rec);
// Op-log check: exactly one record among reqs, of sub type, parameter type and channel
// (0..63, or -1 for none); returns it.
op_log_info expect_op_log(const std::vector<fc_request> &reqs, int64_t sub_type, int param_type, int chn);

// JSON readers for assertions.
int jint(json_object *obj, const char *key);
std::string jstr(json_object *obj, const char *key);
std::vector<std::string> jkeys(json_object *obj);

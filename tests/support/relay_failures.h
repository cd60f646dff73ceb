#pragma once
// The shared failure table: for every waited relay row of a module's production table (and
// any hand-written waited resource a test adds), the request with a valid input, its code,
// the record size of its answer and the answer given when nothing usable came back.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/web_e2e.h"
#include "webcgi/frontend/module.h"

struct WaitedCase {
    std::string path;
    std::string body;     // POSTed as JSON; a GET with query when empty
    std::string query;
    int32_t code = 0;     // request code
    uint32_t record_size = 0;
    int silence = 0;      // CGI_ANSWER_TEXT, _JSON or _NONE
    // A list answer: a short answer holds no record, which is answered as this empty list
    // ("" for others: the silence answer).
    std::string empty_list;
};

// Every waited relay row of m, with an input its check accepts.
std::vector<WaitedCase> waited_relays(const cgi_module &m);

// The JSON error answer ({status:"CGI ERROR"}, which is not strict JSON).
void expect_json_error(const CgiAnswer &a);

// The request of c answered by nothing, then by one byte less than a record: the silence
// answer (or the empty list) and exactly one request sent each time. An answer read by its
// byte count (CGI_BYTES) is only tried without answer.
void expect_silence_answers(WebE2E &t, const WaitedCase &c);

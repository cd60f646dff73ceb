#pragma once
// The PTZ module's end-to-end tests run on the shared fixture.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/web_e2e.h"
#include "webcgi/ptz/ptz_records.h"
#include "webcgi/frontend/answer.h"

// Payloads of two and three numbers.
using int_pair = std::array<int32_t, 2>;
using int_triple = std::array<int32_t, 3>;

class PtzE2E : public WebE2E {
protected:
    // Answers request code with one 32-bit status.
    void answer_status(int code, int32_t status) { answer(code, fc_bytes(status)); }
    // Answers the n-th request of code (counted from 1) with payload.
    void answer_nth(int code, int nth, const std::string &payload)
    {
        fc_rule r = fc_answer(code, payload);
        r.nth = nth;
        rule(r);
    }
};

// The codes of the requests, in arrival order.
std::vector<int> codes_of(const std::vector<fc_request> &reqs);
// Every request of code as a record (a payload of another size fails the test).
template <class T>
std::vector<T> records_of(const std::vector<fc_request> &reqs, int code)
{
    std::vector<T> out;
    for (const fc_request &r : reqs)
        if (r.code == code) {
            T rec;
            std::memset(&rec, 0, sizeof rec);
            EXPECT_TRUE(payload_as(r, &rec)) << "request " << code << ": " << r.payload.size() << " bytes";
            out.push_back(rec);
        }
    return out;
}
// A cleared ptz_action with these fields.
ptz_action make_action(int32_t chn, int32_t action, int32_t preset, const std::array<int32_t, 4> &speeds = {},
                       int32_t fisheye = 0, int32_t stream = 0);

// The PTZ operation-log records sent, in order: sub type 206, this session's user, each
// with its parameter type and channel + 1.
struct ptz_log_entry {
    int param_type;
    int chn;
    bool operator==(const ptz_log_entry &) const = default;
};
std::vector<ptz_log_entry> ptz_logs(const std::vector<fc_request> &reqs);
// The camera parameter set of request 3226 (exactly one).
ipc_common_param camera_param(const std::vector<fc_request> &reqs);
void expect_camera_param(const ipc_common_param &p, int chn, const char *key, const char *value);

const std::string kTextError = "CGI ERROR";
const std::string kJsonError = "{status:\"CGI ERROR\"}";
void expect_json_error(const CgiAnswer &a);
void expect_text_error(const CgiAnswer &a);

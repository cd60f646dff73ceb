/*
 * Derives failure cases from a module's relay table and runs them. waited_relays turns each waited
 * row into a request with valid input, and expect_silence_answers sends it first with no answer
 * queued and then with an answer that is too short.
 */
#include "tests/support/relay_failures.h"

#include <algorithm>

#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/relay.h"

namespace {

// A value inside the field's range.
json_object *valid_value(const cgi_field &f)
{
    // Takes min when it is positive, max when the whole range is negative, else 0: 3..9 gives 3,
    // -9..-2 gives -2 and -5..5 gives 0.
    int64_t v = f.min > 0 ? f.min : f.max < 0 && f.min < f.max ? f.max : 0;
    switch (f.type) {
    case cgi_field_type::text:
        // For text, min is a length: 4 gives "aaaa", and 0 still gives "a".
        return json_object_new_string(std::string(static_cast<size_t>(std::max<int64_t>(f.min, 1)), 'a').c_str());
    case cgi_field_type::f64:
    case cgi_field_type::f32:
        return json_object_new_double(static_cast<double>(v));
    default:
        return json_object_new_int64(v);
    }
}

std::string valid_record(const cgi_field_map &map)
{
    JsonPtr obj(json_object_new_object());
    for (uint32_t i = 0; i < map.count; i++)
        if (!(map.fields[i].flags & CGI_FIELD_OUT))
            json_object_object_add(obj.get(), map.fields[i].key, valid_value(map.fields[i]));
    // The text belongs to obj, so it is copied into the result before obj is released.
    return json_object_to_json_string_ext(obj.get(), JSON_C_TO_STRING_PLAIN);
}

} // namespace

std::vector<WaitedCase> waited_relays(const cgi_module &m)
{
    std::vector<WaitedCase> cases;
    for (int i = 0; i < m.resource_count; i++) {
        const WebResEntry &row = m.resources[i];
        if (!row.relay || row.relay->wait != relay_wait::wait)
            continue;
        const cgi_relay &r = *row.relay;
        WaitedCase c;
        c.path = row.path;
        c.code = r.code;
        c.silence = r.silence;
        // A missing answer row leaves the size 0, which expect_silence_answers reports as a
        // failure.
        const cgi_answer *a = cgi_module_answer(m, r.code + 5000);
        c.record_size = a ? a->record_size : 0;
        switch (r.input) {
        case relay_input::none: break;
        case relay_input::chn_text: c.query = "1"; break;
        case relay_input::chn_json: c.body = std::string("{\"") + r.key + "\": 1}"; break;
        case relay_input::record: c.body = valid_record(*r.fields); break;
        // Continues the outer loop, so no case is added.
        case relay_input::built: continue; // never a row: CGI_RELAY carries no builder
        }
        cases.push_back(c);
    }
    return cases;
}

void expect_json_error(const CgiAnswer &a)
{
    EXPECT_TRUE(a.complete);
    EXPECT_EQ(a.headers, kJsonHeader);
    EXPECT_EQ(a.body, "{status:\"CGI ERROR\"}");
}

void expect_silence_answers(WebE2E &t, const WaitedCase &c)
{
    SCOPED_TRACE(c.path + " " + c.body + c.query);
    auto run = [&] { return c.body.empty() ? t.get(c.path, c.query) : t.post(c.path, c.body); };
    auto expect_silence = [&](const CgiAnswer &a) {
        if (c.silence == CGI_ANSWER_TEXT)
            expect_text(a, "CGI ERROR");
        else if (c.silence == CGI_ANSWER_JSON)
            expect_json_error(a);
        else
            expect_silent(a);
    };
    // Counted first because the test may already have sent this code.
    size_t before = t.requests(c.code).size();
    expect_silence(run());
    EXPECT_EQ(t.requests(c.code).size(), before + 1) << "no answer";
    // Also keeps record_size - 1 below from wrapping round at 0.
    ASSERT_GT(c.record_size, 0u) << "request " << c.code << " has no answer row";
    // An answer read by its byte count has no short form.
    if (c.record_size == CGI_BYTES)
        return;
    // Must be queued before the run, as it applies to the next request of this code. A record of
    // 32 bytes gets 31 zero bytes.
    t.answer_next(c.code, std::string(c.record_size - 1, '\0'));
    if (c.empty_list.empty())
        expect_silence(run());
    else
        expect_json(run(), c.empty_list);
    EXPECT_EQ(t.requests(c.code).size(), before + 2) << "short answer";
}

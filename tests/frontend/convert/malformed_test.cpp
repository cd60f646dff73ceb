// Every JSON-to-row converter over input the pages should never send: absent keys, values
// of the wrong type, short or holey arrays, ids out of range. None may end the process;
// the ones that refuse must leave the caller's rows exactly as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/schedule.h"

namespace {

using Convert = int (*)(int id, json_object *obj, void *out);

// The wrappers give all converters one signature so that a single table can drive them. Schedules
// belong to no source, so the id is dropped here.
int schedule(int, json_object *obj, void *out)
{
    return get_schedule_by_json(obj, "k", static_cast<week_schedule *>(out));
}
int schedule_ipc(int, json_object *obj, void *out)
{
    return get_schedule_by_json_ipc(obj, "k", static_cast<week_schedule *>(out));
}
int tri(int id, json_object *obj, void *out)
{
    return get_event_chn_alarmout_by_object(id, obj, "k", static_cast<tri_chn_alarm_item *>(out));
}
int white(int id, json_object *obj, void *out)
{
    // The buffer is taken as the block of all sources, because this converter clears more than the
    // row of the given id.
    return get_white_params_by_json(id, static_cast<white_led_param(*)[MAX_EVENT_ROWS]>(out), obj, "k");
}
int pcnt_white(int id, json_object *obj, void *out)
{
    // Here the buffer is the rows of one group, so the id is stored in the rows but does not
    // select a place in memory.
    return get_pcnt_white_params_by_json(id, static_cast<white_led_param *>(out), obj, "k");
}
int warning(int id, json_object *obj, void *out)
{
    return get_warning_light_params_by_json(id, static_cast<warning_light_param(*)[MAX_EVENT_ROWS]>(out),
                                            obj, "k");
}
int http(int id, json_object *obj, void *out)
{
    return get_http_params_by_json(id, static_cast<http_notification_param *>(out), obj, "k");
}
// Callers hand over obj["ptzParams"] itself.
int ptz(int id, json_object *obj, void *out)
{
    // With an absent key this passes a null array on, and the converter itself has to refuse it.
    return get_ptz_params_by_json(id, EVENT_PTZ_MOTION, qv_json_get(obj, "k"),
                                  static_cast<event_ptz_param *>(out));
}

// Describes the output bytes, independently of the return code: an alarm-out list that is empty
// returns 0 and still writes nothing.
enum Effect { kUntouched, kChanged };

struct Case {
    const char *name;
    Convert fn;
    int id;
    const char *json;
    // The expected result: 0 for accepted, even if nothing usable was found, and -1 for refused.
    int rc;
    Effect effect;
};

// An absent key is refused by all converters, but a key of the wrong type is not treated alike.
// Schedules refuse it, white, warning, HTTP and PTZ rows accept it and reset their output, and
// alarm-out and group rows accept it and write nothing. Since json-c represents a JSON null as a
// null pointer, telling null from absent takes a lookup that reports whether the key exists.
const Case kCases[] = {
    {"schedule absent", schedule, 0, R"({"x": []})", -1, kUntouched},
    {"schedule null", schedule, 0, R"({"k": null})", -1, kUntouched},
    {"schedule number", schedule, 0, R"({"k": 5})", -1, kUntouched},
    {"schedule object", schedule, 0, R"({"k": {"0": []}})", -1, kUntouched},
    {"schedule text", schedule, 0, R"({"k": "[[]]"})", -1, kUntouched},
    {"schedule empty", schedule, 0, R"({"k": []})", 0, kChanged},
    {"schedule holey", schedule, 0, R"({"k": [5, [null, 3, {"a": 1}, [1], ["a", "b", "c", 4]], "x"]})", 0, kChanged},
    {"schedule not an object", schedule, 0, R"([1, 2])", -1, kUntouched},
    {"camera schedule absent", schedule_ipc, 0, R"({})", -1, kUntouched},
    {"camera schedule number", schedule_ipc, 0, R"({"k": 1.5})", -1, kUntouched},
    {"camera schedule short", schedule_ipc, 0, R"({"k": [[["01:00"]]]})", 0, kChanged},
    {"alarm-out absent", tri, 1, R"({})", -1, kUntouched},
    {"alarm-out number", tri, 1, R"({"k": 3})", 0, kUntouched},
    {"alarm-out empty", tri, 1, R"({"k": []})", 0, kUntouched},
    {"alarm-out null", tri, 1, R"({"k": null})", 0, kUntouched},
    {"alarm-out holey", tri, 1, R"({"k": [null, {"a": 1}]})", 0, kChanged},
    {"white absent", white, 3, R"({})", -1, kUntouched},
    {"white id 64", white, 64, R"({"k": [[1, 2, 3]]})", -1, kUntouched},
    {"white id -1", white, -1, R"({"k": [[1, 2, 3]]})", -1, kUntouched},
    {"white number", white, 3, R"({"k": 7})", 0, kChanged},
    {"white null", white, 3, R"({"k": null})", 0, kChanged},
    {"white mixed", white, 3, R"({"k": [[1], "chnid", {"mode": 2}, 4]})", 0, kChanged},
    {"group white absent", pcnt_white, 3, R"({})", -1, kUntouched},
    {"group white text", pcnt_white, 3, R"({"k": "chnid"})", 0, kUntouched},
    {"group white objects", pcnt_white, 3, R"({"k": [{"chnid": "x"}, 9]})", 0, kChanged},
    {"warning absent", warning, 3, R"({})", -1, kUntouched},
    {"warning id 64", warning, 64, R"({"k": [[1, 2]]})", -1, kUntouched},
    {"warning object", warning, 3, R"({"k": {"chnid": 1}})", 0, kChanged},
    {"warning short", warning, 3, R"({"k": [[1]]})", 0, kChanged},
    {"http absent", http, 3, R"({})", -1, kUntouched},
    {"http number", http, 3, R"({"k": 1})", 0, kChanged},
    {"http null", http, 3, R"({"k": null})", 0, kChanged},
    {"http wrong types", http, 3, R"({"k": {"url": 5, "username": [1], "password": null}})", 0, kChanged},
    {"ptz absent", ptz, 3, R"({})", -1, kUntouched},
    {"ptz id 64", ptz, 64, R"({"k": [{"acto_ptz_channel": 1}]})", -1, kUntouched},
    {"ptz number", ptz, 3, R"({"k": 2})", 0, kChanged},
    {"ptz odd elements", ptz, 3, R"({"k": [5, "x", [1], null, {"acto_ptz_channel": "2"}]})", 0, kChanged},
};

TEST(Malformed, EveryConverter)
{
    // One buffer serves all cases, so it must be at least as large as the largest output. The
    // warning-light block of all sources sets the size; a larger row type added to the table would
    // need a larger buffer.
    const size_t size = sizeof(warning_light_param) * MAX_EVENT_SOURCES * MAX_EVENT_ROWS;
    std::vector<unsigned char> buf(size), sentinel(size, 0xA5);
    for (const Case &c : kCases) {
        JsonPtr obj(json_tokener_parse(c.json));
        // Stops the whole test: a text that does not parse is a mistake in the table and would
        // otherwise be run as a null object.
        ASSERT_TRUE(obj) << c.name;
        // Restored for each case, since the previous one may have written to the buffer.
        buf = sentinel;
        EXPECT_EQ(c.fn(c.id, obj.get(), buf.data()), c.rc) << c.name;
        // Has to be taken before the null call below, so that it reflects the call under test
        // alone. The whole buffer is compared, which also catches a write outside the selected
        // source.
        bool untouched = buf == sentinel;
        EXPECT_EQ(untouched, c.effect == kUntouched) << c.name;
        // Null arguments are refused the same way.
        EXPECT_EQ(c.fn(c.id, nullptr, buf.data()), -1) << c.name;
    }
}

TEST(Malformed, NullOutputs)
{
    // The value is a well-formed week with one period, and a list for the row converters, so a
    // refusal can be due only to a null argument.
    JsonPtr obj(json_tokener_parse(R"({"k": [[["a", "b", 1]]]})"));
    EXPECT_EQ(get_schedule_by_json(obj.get(), "k", nullptr), -1);
    EXPECT_EQ(get_schedule_by_json(obj.get(), nullptr, nullptr), -1);
    EXPECT_EQ(get_schedule_by_json_ipc(obj.get(), "k", nullptr), -1);
    EXPECT_EQ(get_event_chn_alarmout_by_object(0, obj.get(), "k", nullptr), -1);
    EXPECT_EQ(get_white_params_by_json(0, nullptr, obj.get(), "k"), -1);
    EXPECT_EQ(get_pcnt_white_params_by_json(0, nullptr, obj.get(), "k"), -1);
    EXPECT_EQ(get_warning_light_params_by_json(0, nullptr, obj.get(), "k"), -1);
    EXPECT_EQ(get_http_params_by_json(0, nullptr, obj.get(), "k"), -1);
    // The value is borrowed from obj, which keeps owning it, so it is not wrapped in a JsonPtr.
    EXPECT_EQ(get_ptz_params_by_json(0, 1, json_object_object_get(obj.get(), "k"), nullptr), -1);
}

} // namespace

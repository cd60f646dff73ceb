// The camera's own week schedules ("/2041" to "/2046") and the recorder's exposure list of
// a channel ("/2048", "/2049").

#include <cstddef>
#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_exposure.h"
#include "webcgi/camera/params/cam_param_handlers.h"

namespace {

// A period as the pages send it: [start, end, action type(, exposure time, gain level)].
int read_period(json_object *arr, char (&start)[32], char (&end)[32], int32_t **ints, int n_ints)
{
    // A period left out is no error and leaves its slot as it was; the same holds for single
    // elements left out of the array.
    if (!arr)
        return 0;
    if (!json_object_is_type(arr, json_type_array))
        return -1;
    if (cam_json_text(qv_json_array_get(arr, 0), start, sizeof start) != 0 ||
        cam_json_text(qv_json_array_get(arr, 1), end, sizeof end) != 0)
        return -1;
    // The ints follow the two texts, so ints[k] comes from index 2 + k. For an exposure period
    // that means action type at 2, exposure time at 3 and gain level at 4.
    for (int k = 0; k < n_ints; k++)
        if (cam_json_int(qv_json_array_get(arr, 2 + static_cast<size_t>(k)), ints[k]) != 0)
            return -1;
    return 0;
}

// Days 0..6, periods 0..9 of "schedule"; fill(day, period, element) reads one period.
template <class Fill>
int read_week(json_object *req, Fill fill)
{
    // Position alone decides where a period goes: the second element of the third day is stored as
    // day 2, period 1. Days and periods beyond the limits are ignored, and the first wrong period
    // ends the reading with CAM_REFUSED.
    json_object *days = qv_json_get(req, "schedule");
    for (size_t d = 0; d < SCHEDULE_IPC_DAYS; d++) {
        json_object *day = qv_json_array_get(days, d);
        for (size_t i = 0; i < SCHEDULE_IPC_PLANS; i++)
            if (fill(d, i, qv_json_array_get(day, i)) != 0)
                return CAM_REFUSED;
    }
    return 0;
}

// Serves both set records, since each begins with a channel list of the same length.
template <class Set>
int start_set(json_object *req, Set *s)
{
    // Marks each entry as unused before the request is read. A zero left here would name channel
    // 0, and the settings would reach a camera nobody chose.
    for (int32_t &c : s->channel)
        c = -1;
    return cam_json_channels(qv_json_get(req, "channel"), s->channel, CAM_CHANNEL_LIST);
}

} // namespace

// Writes into the full record but returns the shorter length to send. The channels are read before
// the week, and a fault in either refuses the whole request.
int cam_build_schedule_set(json_object *req, void *payload)
{
    auto *s = static_cast<ipc_schedule_set *>(payload);
    if (start_set(req, s) != 0)
        return CAM_REFUSED;
    int rc = read_week(req, [s](size_t d, size_t i, json_object *e) {
        // The reference points into the payload, so read_period stores straight into the record
        // and nothing is copied afterwards.
        schedule_plan &p = s->schedule.schedule_day[d].schedule_item[i];
        int32_t *ints[] = {&p.action_type};
        return read_period(e, p.start_time, p.end_time, ints, 1);
    });
    return rc == 0 ? CAM_SCHEDULE_SENT : CAM_REFUSED;
}

// Same path as cam_build_schedule_set, with two more ints per period and the exposure record's own
// length.
int cam_build_exposure_schedule_set(json_object *req, void *payload)
{
    auto *s = static_cast<ipc_exposure_schedule_set *>(payload);
    if (start_set(req, s) != 0)
        return CAM_REFUSED;
    int rc = read_week(req, [s](size_t d, size_t i, json_object *e) {
        exposure_period &p = s->schedule.day[d].period[i];
        // The order of these pointers is the order of the numbers in the request; swapping two
        // would swap the stored values without any error.
        int32_t *ints[] = {&p.action_type, &p.exposure_time, &p.gain_level};
        return read_period(e, p.start_time, p.end_time, ints, 3);
    });
    return rc == 0 ? CAM_EXPOSURE_SCHEDULE_SENT : CAM_REFUSED;
}

namespace {

// The size is the room the builder needs, so callers pass sizeof of the whole record and not the
// sent length, which the builder returns.
constexpr cgi_relay schedule_set(int32_t code, cgi_relay_builder build, uint32_t size)
{
    // With nowait the page gets "OK" once the request is handed over; that text doesn't say that
    // the camera has taken the schedule.
    return {.dispatcher = on_camera_ipc_callback, .code = code, .input = relay_input::built,
            .wait = relay_wait::nowait, .builder = build, .size = size, .refusal = CGI_ANSWER_JSON, .sent = "OK"};
}

} // namespace

// Schedules 1 and 3 share the builder and the record and differ in the request code alone.
void on_set_ipc_schedule1(char *data)
{
    static constexpr cgi_relay relay =
        schedule_set(REQ_CAMERA_SCHEDULE1_SET, cam_build_schedule_set, sizeof(ipc_schedule_set));
    cgi_relay_run(relay, data);
}

void on_set_ipc_schedule3(char *data)
{
    static constexpr cgi_relay relay =
        schedule_set(REQ_CAMERA_SCHEDULE3_SET, cam_build_schedule_set, sizeof(ipc_schedule_set));
    cgi_relay_run(relay, data);
}

void on_set_ipc_exposure_schedule(char *data)
{
    static constexpr cgi_relay relay = schedule_set(REQ_CAMERA_EXPOSURE_SCHEDULE_SET, cam_build_exposure_schedule_set,
                                                    sizeof(ipc_exposure_schedule_set));
    cgi_relay_run(relay, data);
}

namespace {

// {"schedule": 7 day arrays of periods objects}; put(obj, day, period) adds one period.
template <class Put>
void answer_week(int periods, Put put)
{
    JsonPtr obj(json_object_new_object());
    json_object *days = json_object_new_array();
    // The null tests end the loops when an array can't be allocated.
    for (int d = 0; days && d < SCHEDULE_IPC_DAYS; d++) {
        json_object *day = json_object_new_array();
        for (int i = 0; day && i < periods; i++) {
            json_object *o = json_object_new_object();
            if (!o)
                break;
            put(o, d, i);
            json_object_array_add(day, o);
        }
        // Adding hands the day over to days, and days goes to obj below, so JsonPtr frees the
        // whole tree at the end.
        json_object_array_add(days, day);
    }
    json_object_object_add(obj.get(), "schedule", days);
    cgi_answer_json_done(obj.get(), 1);
}

// These are named keys, while the set request sends the same values as a plain array by position.
void put_plan(json_object *o, const schedule_plan &p)
{
    cgi_put_text(o, "startTime", p.start_time);
    cgi_put_text(o, "endTime", p.end_time);
    cgi_put_int(o, "actionType", p.action_type);
}

void answer_schedule(int count, const void *payload, int periods)
{
    if (count < 1)
        return;
    // Skips the channel int in front of the week.
    const auto *bytes = static_cast<const unsigned char *>(payload) + offsetof(ipc_schedule_answer, schedule);
    answer_week(periods, [bytes](json_object *o, int d, int i) {
        schedule_plan p;
        // Copies the period into an aligned local, because the payload may not be aligned for a
        // direct read. The step between days is the full day_schedule, however few periods are
        // shown.
        std::memcpy(&p, bytes + sizeof(day_schedule) * d + sizeof p * i, sizeof p);
        put_plan(o, p);
    });
}

} // namespace

// The number of periods per day is passed in, because the schedule answers share this code but use
// different constants.
void on_get_ipc_schedule1_cb(int count, const void *payload)
{
    answer_schedule(count, payload, SCHEDULE_IPC_PLANS);
}

void on_get_ipc_schedule3_cb(int count, const void *payload)
{
    answer_schedule(count, payload, SCHEDULE_JSON_PLANS);
}

void on_get_ipc_exposure_schedule_cb(int count, const void *payload)
{
    if (count < 1)
        return;
    // The answer may sit at any address: periods are copied out by their byte offsets.
    const auto *bytes =
        static_cast<const unsigned char *>(payload) + offsetof(ipc_exposure_schedule_answer, schedule);
    answer_week(SCHEDULE_JSON_PLANS, [bytes](json_object *o, int d, int i) {
        exposure_period p;
        // Day 1, period 2 lies at 3648 + 2 * 76 = 3800 in the week, which is byte 3804 of the
        // answer.
        std::memcpy(&p, bytes + sizeof(exposure_day) * d + sizeof p * i, sizeof p);
        cgi_put_text(o, "startTime", p.start_time);
        cgi_put_text(o, "endTime", p.end_time);
        cgi_put_int(o, "actionType", p.action_type);
        cgi_put_int(o, "exposureTime", p.exposure_time);
        cgi_put_int(o, "gainLevel", p.gain_level);
    });
}

// ---- Exposure list ----

namespace {

// Used for both reading and writing, so the list that is fetched has the same keys as the list
// that is set.
constexpr cgi_field kExposureItemList[] = {
    CAM_INT(exposure_item, exposureTime, "exposureTime", 0),
    CAM_INT(exposure_item, gainLevel, "gainLevel", 0),
};
constexpr cgi_field_map kExposureItemFields = cgi_fields(kExposureItemList, sizeof(exposure_item));

} // namespace

namespace {

// The request of "/2048" or "/2049" with its channel (-1 when absent or out of range) and a
// cleared room of entries.
struct exposure_request {
    JsonPtr req;
    int chn = -1;
    exposure_item items[QVDB_EXPOSURE_MAX];

    // A body that can't be read leaves req null and chn at -1, so callers test req first. The
    // entries are cleared up front because fields missing from the JSON are not written later.
    explicit exposure_request(const char *data) : req(cgi_web_json(data))
    {
        std::memset(items, 0, sizeof items);
        if (req)
            chn = cgi_web_channel(req.get(), "channel");
    }
};

} // namespace

void on_set_exposure_list(char *data)
{
    exposure_request r(data);
    if (!r.req)
        return;
    json_object *req = r.req.get();
    int chn = r.chn;
    exposure_item *items = r.items;
    json_object *list = qv_json_get(req, "exposure");
    size_t n = qv_json_array_len(list);
    // Extra entries are dropped without an error; items has room for no more than this.
    if (n > QVDB_EXPOSURE_MAX)
        n = QVDB_EXPOSURE_MAX;
    bool ok = chn >= 0;
    // All entries are read before anything is stored, so one wrong entry leaves the database
    // untouched by this request. An empty list passes and is written with a count of 0.
    for (size_t i = 0; ok && i < n; i++)
        ok = cam_json_record(kExposureItemFields, qv_json_array_get(list, i), &items[i]) == 0;
    // The || order matters: the write is not tried when the channel or an entry was refused.
    if (!ok || write_exposure(qvpath::kDatabase, items, chn, static_cast<int>(n)) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_exposure_list(char *data)
{
    exposure_request r(data);
    if (!r.req)
        return;
    int count = 0;
    // A channel without entries is answered with the same error as a failed read, so the page
    // can't tell the two apart.
    if (r.chn < 0 || read_exposure(qvpath::kDatabase, r.items, r.chn, &count) != 0 || count == 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    JsonPtr obj(json_object_new_object());
    json_object *list = cgi_json_record_list<exposure_item>(r.items, count, [](json_object *o, const exposure_item &e) {
        cgi_fields_to_json(kExposureItemFields, &e, o);
    });
    // obj takes over the list here, so it must not be freed separately.
    json_object_object_add(obj.get(), "exposure", list);
    cgi_answer_json(obj.get());
}

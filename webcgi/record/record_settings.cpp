// Record modes and advanced record settings of each channel, with the recorded stream and
// the ANR of its camera, and the queries of ANR support and of the channels' streams.

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_record.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/record/record.h"
#include "webcgi/record/record_handlers.h"
#include "webcgi/record/record_records.h"

namespace {

// Reads and stores the record mode and advanced settings of channels, and turns three kinds of
// core-service answers into JSON. Both SET handlers load the stored rows first and alter only the
// fields they own, so the other fields survive the write. An advanced SET runs in steps:
// plan_advanced_change works out rows and masks in memory, store_advanced_change writes them in
// one transaction, and then the core service is notified. Its web answer comes last, from
// on_set_camera_anr_cb, once the core service has reported on the ANR request.
constexpr const char *kDb = qvpath::kDatabase;

// The camera connection protocol for which ANR is never switched on.
constexpr int32_t kProtocolRtsp = 1;

// The mask of channels 0..n-1.
uint64_t first_channels(size_t n)
{
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. For n = 3 the result is
    // binary 111, and for n = 0 it is 0, which selects no channel.
    return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

// Values of an advanced SET that every listed channel receives.
struct advanced_values {
    // on_set_record_advanced_info fills this struct by position, so the member order here and the
    // order of the initialisers there must change together.
    int32_t cnt;
    int32_t cam_anr;
    int32_t prev_on, prev_duration, post_on, post_duration, audio, stream, exp_date;
};

// The changes of an advanced SET, computed from the stored rows before anything is written.
struct advanced_change {
    // Indexed by channel and loaded with the stored rows; only the rows whose bit is set in
    // record_mask are written back.
    record_param records[RECORD_MAX_CHANNELS];
    // Besides selecting the rows to write, this mask remembers which channels were already taken
    // from the list.
    uint64_t record_mask;
    // The stream and ANR masks hold only the channels whose stored camera value differs from the
    // new one, so they can be empty while record_mask is not.
    uint64_t stream_mask;
    uint64_t anr_mask;
    int32_t stream;
    int32_t anr;
    chn_list changed;
    camera_anr_request anr_request;
};

bool anr_may_change(const camera_param &cam, int32_t anr)
{
    // Switching off is allowed for any camera. Switching on needs an enabled camera with
    // poechannel 0 and a protocol other than RTSP.
    if (anr == 0)
        return true;
    return cam.enable != 0 && cam.poechannel == 0 && cam.protocol != kProtocolRtsp;
}

// Applies the values to the channels the request lists: at most min("cnt", "chnid" length)
// entries; entries that are not channels 0..63 or name a channel already taken are skipped,
// so the channel list and the ANR request never hold more than 64.
void plan_advanced_change(json_object *chnids, const advanced_values &v, const camera_param *cams,
                          advanced_change *c)
{
    // The counts and masks are built up from 0, so the caller must pass a zeroed change in which
    // only the record rows are loaded.
    c->stream = v.stream;
    c->anr = v.cam_anr;
    c->anr_request.anr = v.cam_anr;
    // Raising a negative "cnt" to 0 keeps the cast from turning it into a huge length.
    size_t n = std::min(qv_json_array_len(chnids), static_cast<size_t>(std::max(v.cnt, 0)));
    for (size_t i = 0; i < n; i++) {
        int32_t chn;
        if (cgi_json_int_in(qv_json_array_get(chnids, i), 0, RECORD_MAX_CHANNELS - 1, &chn) != 0)
            continue;
        uint64_t bit = 1ULL << chn;
        // For "chnid" [3, 3, 70] with "cnt" 3, the first entry is taken, the second stops here and
        // 70 fails the range test above, leaving one channel and record_mask 8. Without this test
        // a repeated channel could push the two lists past their 64 places.
        if (c->record_mask & bit)
            continue;
        c->record_mask |= bit;
        // A reference into the loaded row: fields not assigned below, such as the mode, keep their
        // stored value.
        record_param &r = c->records[chn];
        r.prevRecordOn = v.prev_on;
        r.prevRecordDuration = v.prev_duration;
        r.postRecordOn = v.post_on;
        r.postRecordDuration = v.post_duration;
        r.audioEnable = v.audio;
        r.recordExpDate = v.exp_date;
        c->changed.channel[c->changed.count++] = chn;

        const camera_param &cam = cams[chn];
        if (cam.record_stream != v.stream)
            c->stream_mask |= bit;
        // A camera that may not switch ANR on is left out of the ANR change without an error; its
        // record settings and stream are still updated.
        if (cam.anr != v.cam_anr && anr_may_change(cam, v.cam_anr)) {
            c->anr_request.chn[c->anr_request.count++] = chn;
            c->anr_mask |= bit;
        }
    }
}

// The record rows and both camera columns land together or not at all.
int store_advanced_change(void *ctx)
{
    const advanced_change *c = static_cast<const advanced_change *>(ctx);
    if (write_records(kDb, c->records, c->record_mask) != 0)
        return -1;
    if (copy_table_column_int(kDb, "camera", "anr", c->anr, c->anr_mask, "id") != 0)
        return -1;
    return copy_table_column_int(kDb, "camera", "record_stream", c->stream, c->stream_mask, "id");
}

} // namespace

void record_answer_list(const char *key, json_object *list)
{
    JsonPtr obj(json_object_new_object());
    if (!obj || !list) {
        // Nothing has taken the list over yet, so it is released here; json_object_put accepts
        // null, which covers a missing list.
        json_object_put(list);
        return;
    }
    json_object_object_add(obj.get(), key, list);
    cgi_answer_json(obj.get());
}

int check_record_mode_info(json_object *entry)
{
    static const cgi_key_rule rules[] = {
        {"id", CGI_KEY_INT, 0, RECORD_MAX_CHANNELS - 1},
        {"mode", CGI_KEY_INT, 0, 2},
    };
    return cgi_check_keys(entry, rules);
}

int check_record_advanced_info(json_object *obj)
{
    // "chnid" only has to be present. Its entries are judged one at a time in
    // plan_advanced_change, where an unusable one is skipped instead of refusing the request.
    static const cgi_key_rule rules[] = {
        {"cnt", CGI_KEY_INT, INT_MIN, INT_MAX},
        {"chnid", CGI_KEY_PRESENT, 0, 0},
        {"camAnr", CGI_KEY_INT, INT_MIN, INT_MAX},
        {"prevRecordOn", CGI_KEY_INT, 0, 1},
        {"prevRecordDuration", CGI_KEY_INT, 0, INT_MAX},
        {"postRecordOn", CGI_KEY_INT, 0, 1},
        {"postRecordDuration", CGI_KEY_INT, 0, INT_MAX},
        {"audioEnable", CGI_KEY_INT, 0, 1},
        {"recordStreamType", CGI_KEY_INT, 0, 2},
    };
    if (cgi_check_keys(obj, rules) != 0)
        return -1;
    // Optional, but a number when given.
    json_object *exp = qv_json_get(obj, "recordExpDate");
    // Reads as (exp && check failed) ? -1 : 0, so an absent or null date passes.
    return exp && cgi_json_int_in(exp, INT_MIN, INT_MAX, nullptr) != 0 ? -1 : 0;
}

void on_get_record_mode_info(char *)
{
    // The clamp keeps the later min() within the 64 rows whatever the parameter holds: 100 becomes
    // 64 and a negative value 0. With 16 cameras and 64 stored rows, 16 entries are answered.
    int max = std::clamp(get_param_int(kDb, "max_cameras", 32), 0, RECORD_MAX_CHANNELS);
    record_param rows[RECORD_MAX_CHANNELS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    if (read_records(kDb, rows, &count) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    record_answer_list("records", cgi_json_record_list<record_param>(rows, std::min(count, max),
                                                                      [](json_object *o, const record_param &r) {
                                                                          cgi_put_int(o, "id", r.id);
                                                                          cgi_put_int(o, "mode", r.mode);
                                                                      }));
}

void on_set_record_mode_info(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    record_param rows[RECORD_MAX_CHANNELS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    // The rows are loaded although the request brings the modes, because write_records gets whole
    // records and would otherwise receive zeros for the remaining fields.
    if (read_records(kDb, rows, &count) != 0) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR");
        return;
    }
    // Entry i sets channel i; its "id" is checked but does not pick the channel.
    json_object *records = qv_json_get(req.get(), "records");
    size_t n = qv_json_array_len(records);
    // Tested before the loop, because i indexes rows and a longer list would run past its end.
    bool ok = n <= RECORD_MAX_CHANNELS;
    for (size_t i = 0; ok && i < n; i++) {
        json_object *entry = qv_json_array_get(records, i);
        // The first bad entry ends the loop, and nothing is written, not even the entries before
        // it.
        ok = check_record_mode_info(entry) == 0;
        if (ok) {
            rows[i].id = static_cast<int32_t>(i);
            rows[i].mode = qv_json_get_int(entry, "mode");
        }
    }
    // Three entries give mask 7, so channels 0 to 2 are written and the others stay untouched.
    if (!ok || write_records(kDb, rows, first_channels(n)) != 0) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROR");
        return;
    }
    cgi_send_op_log(on_record_ipc_callback, RECORD_LOG_SUB_CHANGE, RECORD_LOG_PARAM_MODE, -1);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
    // Each listed channel is announced with a message of its own, including those whose mode
    // stayed the same.
    for (size_t i = 0; i < n; i++) {
        int32_t chn = static_cast<int32_t>(i);
        cgi_core_notify(on_record_ipc_callback, REQ_RECORD_MODE_CHANGED, &chn, static_cast<int>(sizeof chn));
    }
}

void on_get_record_advanced_info(char *data)
{
    int chn;
    if (cgi_web_channel_text(data, &chn) != 0)
        return;
    record_param rec;
    camera_param cam;
    std::memset(&rec, 0, sizeof rec);
    std::memset(&cam, 0, sizeof cam);
    // The answer mixes two tables: the stream, ANR, enable, protocol and PoE values come from the
    // camera row, the rest from the record row.
    if (read_record(kDb, &rec, chn) != 0 || read_camera(kDb, &cam, chn) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    JsonPtr obj(json_object_new_object());
    json_object *o = obj.get();
    if (!o)
        return;
    cgi_put_int(o, "id", chn);
    cgi_put_int(o, "prevRecordOn", rec.prevRecordOn);
    cgi_put_int(o, "prevRecordDuration", rec.prevRecordDuration);
    cgi_put_int(o, "postRecordOn", rec.postRecordOn);
    cgi_put_int(o, "postRecordDuration", rec.postRecordDuration);
    cgi_put_int(o, "audioEnable", rec.audioEnable);
    cgi_put_int(o, "recordStreamType", cam.record_stream);
    cgi_put_int(o, "recordExpDate", rec.recordExpDate);
    // The key is "cameraAnr" here but "camAnr" in a SET, so the two names have to be kept apart.
    cgi_put_int(o, "cameraAnr", cam.anr);
    cgi_put_int(o, "camEnable", cam.enable);
    cgi_put_int(o, "camProtocol", cam.protocol);
    cgi_put_int(o, "poeChannel", cam.poechannel);
    cgi_answer_json(o);
}

void on_set_record_advanced_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_record_advanced_info);
    if (!req)
        return;
    json_object *o = req.get();
    advanced_values v = {
        qv_json_get_int(o, "cnt"),          qv_json_get_int(o, "camAnr"),
        qv_json_get_int(o, "prevRecordOn"), qv_json_get_int(o, "prevRecordDuration"),
        qv_json_get_int(o, "postRecordOn"), qv_json_get_int(o, "postRecordDuration"),
        qv_json_get_int(o, "audioEnable"),  qv_json_get_int(o, "recordStreamType"),
        qv_json_get_int(o, "recordExpDate"),
    };

    static camera_param cams[RECORD_MAX_CHANNELS];
    static advanced_change change;
    // Static storage keeps these large arrays off the stack but also keeps the last request's
    // contents, so both are cleared on each call; leftover masks or counts would add channels
    // nobody asked for.
    std::memset(cams, 0, sizeof cams);
    std::memset(&change, 0, sizeof change);
    int nrec = 0, ncam = 0;
    if (read_records(kDb, change.records, &nrec) != 0 || read_cameras(kDb, cams, &ncam) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    plan_advanced_change(qv_json_get(o, "chnid"), v, cams, &change);
    // The plan is complete by now, so the transaction only has to write. The messages below follow
    // it and are not sent when it fails.
    if (qvdb_transaction(kDb, store_advanced_change, &change) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }

    // The full fixed-size list is sent; its count tells how many entries are valid.
    cgi_core_notify(on_record_ipc_callback, REQ_RECORD_PARAM_CHANGED, &change.changed,
                    static_cast<int>(sizeof change.changed));
    cgi_send_op_log(on_record_ipc_callback, RECORD_LOG_SUB_CHANGE, RECORD_LOG_PARAM_ADVANCED, -1);
    // Sent also when no camera's ANR changes: the core answers the outcome either way.
    cgi_core_call(on_record_ipc_callback, REQ_CAMERA_ANR_SET, &change.anr_request,
                  static_cast<int>(sizeof change.anr_request), CGI_ANSWER_JSON);
}

void on_set_camera_anr_cb(int count, const void *payload)
{
    camera_anr_result rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    // With ANR switched on, any listed camera that failed fails the request; switching it
    // off answers 0 whatever the entries hold.
    int32_t result = 0;
    if (rec.anr != 0) {
        // The count arrives in the message, so it is bounded to the array before it serves as a
        // loop limit.
        int n = std::clamp(rec.count, 0, RECORD_MAX_CHANNELS);
        for (int i = 0; i < n; i++)
            if (rec.result[i] != 0) {
                // One failure decides the outcome: with ANR on and results 0, 0, 5 the answer is
                // -1.
                result = -1;
                break;
            }
    }
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "resp", result);
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_anr_support_cb(int count, const void *payload)
{
    anr_support_info rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "chnid", rec.chnid);
    cgi_put_int(obj.get(), "support", rec.support);
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_channel_stream_info_cb(int count, const void *payload)
{
    channel_stream_info rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    // The clamped value bounds the loop and is also what "size" reports, so it agrees with the
    // length of both lists.
    int size = std::clamp(rec.size, 0, RECORD_MAX_CHANNELS);
    JsonPtr obj(json_object_new_object());
    json_object *primary = json_object_new_array();
    json_object *secondary = json_object_new_array();
    for (int i = 0; primary && secondary && i < size; i++) {
        json_object_array_add(primary, json_object_new_int(rec.primary[i]));
        json_object_array_add(secondary, json_object_new_int(rec.secondary[i]));
    }
    if (!obj || !primary || !secondary) {
        // Until they are added to obj the two arrays have no owner, so whichever of them was
        // created is released here.
        json_object_put(primary);
        json_object_put(secondary);
        return;
    }
    json_object_object_add(obj.get(), "primary", primary);
    json_object_object_add(obj.get(), "secondary", secondary);
    cgi_put_int(obj.get(), "size", size);
    cgi_answer_json_done(obj.get(), 1);
}

// Camera stream settings ("/2009", "/2010", "/2030") and the recording calendar ("/2013").

#include <cstring>
#include <ctime>

#include "common/paths.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/camera/params/cam_param_handlers.h"
#include "webcgi/camera/streams/stream_handlers.h"

namespace {

// Translates web requests for stream settings and the recording calendar into fixed-size records
// for the core service, and its answers back into JSON. A setting or calendar request is parsed, a
// build function fills a record from it, and only a record built without error is sent. The
// functions ending in _cb decode the answers; the value one gives to cgi_callback_done is how the
// sending handler learns whether a camera took the change. The table below drives both the
// single-camera and the batch form of a setting request.
constexpr int kLogSubStream = 212;
constexpr int kLogParamStream = 903;

// Words of ipc_stream_change by byte offset: the request key of each handler, "" for -1,
// "=0"/"=1" for a fixed value.
struct stream_word {
    // Offset in the whole record, not in its words array: the first word is at 68, so offset 84 is
    // index 4.
    int offset;
    const char *one;
    const char *batch;
};
// The two forms differ in more than fixed values: some keys are spelled differently, such as
// "SubBitrateControl" and "subBitrateControl", so a column must not be tidied to match the other.
constexpr stream_word kStreamWords[] = {
    {68, "", "transmitProtocol"},
    {72, "", "syncTime"},
    {76, "", ""},
    {80, "videoTypeEnable", "=1"},
    {84, "subEnable", "subEnable"},
    {88, "fisheyeType", "=0"},
    {92, "=0", "=0"},
    {96, "mainVideoType", "mainVideoType"},
    {100, "mainResWidth", "mainResWidth"},
    {104, "mainResHeight", "mainResHeight"},
    {108, "mainFramerate", "mainFramerate"},
    {112, "mainBitrate", "mainBitrate"},
    {116, "IframeInterval", "IframeInterval"},
    {120, "bitrateControl", "mainBitrateControl"},
    {124, "Vexflow", "Vexflow"},
    {128, "VexflowLevel", "VexflowLevel"},
    {132, "recordtype", ""},
    {136, "etframerate", ""},
    {140, "etIframeinterval", ""},
    {144, "etbitrate", ""},
    {148, "=0", "=0"},
    {152, "subVideoType", "subVideoType"},
    {156, "subResWidth", "subResWidth"},
    {160, "subResHeight", "subResHeight"},
    {164, "subFramerate", "subFramerate"},
    {168, "subBitrate", "subBitrate"},
    {172, "subIframeInterval", "subIframeInterval"},
    {176, "SubBitrateControl", "subBitrateControl"},
    {180, "SubVexflow", "SubVexflow"},
    {184, "SubVexflowLevel", "SubVexflowLevel"},
    {188, "", ""},
    {192, "", ""},
    {196, "", ""},
    {200, "", ""},
};
// A word without a row would stay 0 from the memset, which is a real value, while -1 means
// unchanged. The assert counts rows only, so distinct offsets are up to whoever edits the table.
static_assert(sizeof kStreamWords / sizeof kStreamWords[0] == 34, "every word of ipc_stream_change");

// Fills with the character '0', not with zero bytes, so the buffer needs CAM_CHANNEL_LIST + 1
// characters.
void chn_text_clear(char *text)
{
    std::memset(text, '0', CAM_CHANNEL_LIST);
    text[CAM_CHANNEL_LIST] = '\0';
}

// Applied to the single-camera form only; the batch form names its cameras by "chans" and has no
// "id".
constexpr cgi_key_rule kStreamRules[] = {
    {"id", CGI_KEY_INT, 0, CAM_CHANNEL_LIST - 1},
    {"mainFramerate", CGI_KEY_INT, 0, INT32_MAX},
    {"mainBitrate", CGI_KEY_INT, 0, INT32_MAX},
    {"mainResWidth", CGI_KEY_INT, 0, INT32_MAX},
    {"mainResHeight", CGI_KEY_INT, 0, INT32_MAX},
    {"subEnable", CGI_KEY_PRESENT, 0, 0},
    {"audioEnable", CGI_KEY_INT, 0, 1},
};

// "time" is only required to be present here; cam_build_calendar parses it.
constexpr cgi_key_rule kCalendarRules[] = {
    {"time", CGI_KEY_PRESENT, 0, 0},
    {"chnid", CGI_KEY_INT, 0, CAM_CHANNEL_LIST - 1},
    {"streamType", CGI_KEY_PRESENT, 0, 0},
};

// The caller owns the returned object and hands it to put_object, which attaches or releases it.
json_object *stream_block(const ipc_stream_block &b)
{
    json_object *o = json_object_new_object();
    json_object *res = json_object_new_array();
    int cur = 0;
    for (int k = 0; k < CAM_STREAM_RES_COUNT; k++) {
        const ipc_resolution &r = b.res[k];
        // The first entry with a zero side ends the list. Stopping rather than skipping keeps k
        // equal to the position in the JSON array, which curRes depends on.
        if (r.width == 0 || r.height == 0)
            break;
        json_object *e = json_object_new_object();
        cgi_put_int(e, "width", r.width);
        cgi_put_int(e, "height", r.height);
        // Two 32-bit numbers of at most 11 characters each, the asterisk and the terminator take
        // 24 bytes, so the name is not cut.
        char name[32];
        std::snprintf(name, sizeof name, "%d*%d", static_cast<int>(r.width), static_cast<int>(r.height));
        cgi_put_str(e, "name", name);
        // Adding passes ownership of e to the array; otherwise it has to be released here.
        if (res && e)
            json_object_array_add(res, e);
        else
            json_object_put(e);
        // With 1920x1080 and 1280x720 listed and 1280x720 current, cur becomes 1. It stays 0 when
        // nothing matches, and the last of equal entries wins.
        if (r.width == b.curWidth && r.height == b.curHeight)
            cur = k;
    }
    cgi_put_int(o, "curRes", cur);
    if (o && res)
        json_object_object_add(o, "res", res);
    else
        json_object_put(res);
    cgi_put_int(o, "framerateMax", b.framerateMax);
    cgi_put_int(o, "framerateMin", b.framerateMin);
    cgi_put_int(o, "bitrateMax", b.bitrateMax);
    cgi_put_int(o, "bitrateMin", b.bitrateMin);
    cgi_put_int(o, "framerate", b.framerate);
    cgi_put_int(o, "bitrate", b.bitrate);
    cgi_put_int(o, "iframeinterval", b.iframeinterval);
    cgi_put_int(o, "bitrateCtrl", b.bitrateCtrl);
    cgi_put_int(o, "iframeIntervalMin", b.iframeIntervalMin);
    cgi_put_int(o, "iframeIntervalMax", b.iframeIntervalMax);
    return o;
}

// Takes over value in both cases: obj owns it after the add, and it is released when there is no
// obj.
void put_object(json_object *obj, const char *key, json_object *value)
{
    if (obj && value)
        json_object_object_add(obj, key, value);
    else
        json_object_put(value);
}

// The 31 day flags as a JSON array.
template <class Day>
void answer_days(const Day &day)
{
    JsonPtr arr(json_object_new_array());
    // Writes all 31 entries whatever the length of the month, so the page must ignore the surplus
    // ones.
    for (int d = 0; arr && d < CAM_CALENDAR_DAYS; d++)
        json_object_array_add(arr.get(), json_object_new_int(day(d) ? 1 : 0));
    cgi_answer_json_done(arr.get(), 1);
}

} // namespace

int check_ipc_stream_info(json_object *req)
{
    return cgi_check_keys(req, kStreamRules);
}

int check_record_calendar_info(json_object *req)
{
    return cgi_check_keys(req, kCalendarRules);
}

// Fills the record for one camera or for a batch. On -1 the record may be half filled, so callers
// must not send it.
int cam_build_stream_change(json_object *req, stream_set kind, ipc_stream_change *rec)
{
    // Also clears the reserved bytes, since the whole record is sent as it lies in memory.
    std::memset(rec, 0, sizeof *rec);
    chn_text_clear(rec->chn_text);
    if (kind == stream_set::one) {
        int chn = cgi_web_channel(req, "id");
        if (chn < 0)
            return -1;
        rec->chn_text[chn] = '1';
    } else {
        // Entries of "chans" are flags by position, not channel numbers: [1,0,1] selects channels
        // 0 and 2. Entries past CAM_CHANNEL_LIST are ignored.
        json_object *chans = qv_json_get(req, "chans");
        size_t len = qv_json_array_len(chans);
        for (size_t i = 0; i < len && i < CAM_CHANNEL_LIST; i++) {
            int32_t v = 0;
            if (cam_json_int(qv_json_array_get(chans, i), &v) != 0)
                return -1;
            if (v != 0)
                rec->chn_text[i] = '1';
        }
    }
    for (size_t i = 0; i < sizeof kStreamWords / sizeof kStreamWords[0]; i++) {
        const char *key = kind == stream_set::one ? kStreamWords[i].one : kStreamWords[i].batch;
        int32_t value = 0;
        // An empty key means leave unchanged. A "=" entry takes exactly one digit, so "=1" gives
        // '1' - '0' = 1; a longer number would lose its tail.
        if (key[0] == '\0')
            value = -1;
        else if (key[0] == '=')
            value = key[1] - '0';
        else if (cam_json_int(qv_json_get(req, key), &value) != 0)
            return -1;
        // Turns the byte offset into an index: 68 gives 0 and 200 gives 33, the last word.
        rec->words[(kStreamWords[i].offset - 68) / 4] = value;
    }
    return 0;
}

// Asks for one channel and one month; the day and time of day in "time" are parsed but not sent.
int cam_build_calendar(json_object *req, record_calendar_req *rec)
{
    std::memset(rec, 0, sizeof *rec);
    int chn = cgi_web_channel(req, "chnid");
    int32_t stream = 0;
    if (chn < 0 || cam_json_int(qv_json_get(req, "streamType"), &stream) != 0)
        return -1;
    char when[32] = {};
    const char *t = qv_json_get_string(req, "time");
    // The copy stops at 31 characters, and the zeroed array supplies the terminator that strncpy
    // omits when the source is longer.
    std::strncpy(when, t ? t : "", sizeof when - 1);
    struct tm tm = {};
    tm.tm_isdst = -1;
    strptime(when, "%Y-%m-%d %H:%M:%S", &tm);
    // Every stream type other than 1 is sent as 0.
    rec->stream = stream == 1 ? 1 : 0;
    // struct tm counts years from 1900 and months from 0: "2024-03-15 00:00:00" parses to 124 and
    // 2, sent as 2024 and 3.
    rec->year = tm.tm_year + 1900;
    rec->month = tm.tm_mon + 1;
    chn_text_clear(rec->chn_text);
    rec->chn_text[chn] = '1';
    return 0;
}

void on_get_ipc_stream(char *data)
{
    // The temporary JSON object lives until the end of this statement, long enough for the number
    // to be read out of it.
    int chn = cgi_web_channel(cgi_web_json(data).get(), "chnid");
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_query_channel(on_camera_ipc_callback, REQ_CAMERA_STREAM_GET, chn, CGI_ANSWER_JSON);
}

void on_set_ipc_stream(char *data)
{
    JsonPtr req = cgi_web_json(data, check_ipc_stream_info);
    ipc_stream_change rec;
    if (!req || cam_build_stream_change(req.get(), stream_set::one, &rec) != 0)
        return;
    // The record keeps the channel only as a position in its text, so the number for the log is
    // read from the request again.
    int chn = cgi_web_channel(req.get(), "id");
    // The decoder marks a change that some camera took with 2: only that one is logged.
    if (cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_STREAM_SET, &rec, sizeof rec, CGI_ANSWER_TEXT) == 2)
        cgi_send_op_log(on_camera_ipc_callback, kLogSubStream, kLogParamStream, chn);
}

// Sends the same request code as the single form but does not look at the result, so no operation
// log entry is sent from here.
void on_set_ipc_stream_batch(char *data)
{
    JsonPtr req = cgi_web_json(data);
    ipc_stream_change rec;
    if (!req || cam_build_stream_change(req.get(), stream_set::batch, &rec) != 0)
        return;
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_STREAM_SET, &rec, sizeof rec, CGI_ANSWER_JSON);
}

void on_get_record_calendar(char *data)
{
    JsonPtr req = cgi_web_json(data, check_record_calendar_info);
    record_calendar_req rec;
    if (!req || cam_build_calendar(req.get(), &rec) != 0)
        return;
    cgi_core_call(on_camera_ipc_callback, REQ_RECORD_CALENDAR_GET, &rec, sizeof rec, CGI_ANSWER_JSON);
}

// Merges the core service's answer with the recorder's database rows for the same channel.
void on_get_ipc_stream_cb(int count, const void *payload)
{
    ipc_stream_info a;
    if (!cgi_first_record(count, payload, &a))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "stateCode", a.stateCode);
    // On a nonzero state the page gets stateCode alone, without any settings.
    if (a.stateCode != 0) {
        cgi_answer_json_done(obj.get(), 1);
        return;
    }
    int chn = a.chn;
    // Zeroed so that a channel outside the range yields zeros and empty texts instead of
    // uninitialized memory.
    osd_info osd = {};
    camera_param cam = {};
    ipc_model_info model = {};
    if (chn >= 0 && chn < CAM_CHANNEL_LIST) {
        read_osd(qvpath::kDatabase, &osd, chn);
        // Must come before read_ipc_model, which looks the model up by cam.protocol.
        read_camera(qvpath::kDatabase, &cam, chn);
        read_ipc_model(qvpath::kDatabase, &model, cam.protocol);
    }
    json_object *o = obj.get();
    cgi_put_int(o, "id", a.chn);
    cgi_put_text(o, "name", osd.name);
    cgi_put_int(o, "subEnable", a.subEnable);
    cgi_put_int(o, "audioEnable", a.audioEnable);
    cgi_put_int(o, "videoTypeEnable", a.videoTypeEnable);
    cgi_put_int(o, "mainVideoType", a.main.videoType);
    cgi_put_int(o, "subVideoType", a.sub.videoType);
    cgi_put_int(o, "ipc_type", a.ipc_type);
    cgi_put_int(o, "syncTime", cam.syncTime);
    cgi_put_int(o, "managePort", cam.managePort);
    cgi_put_int(o, "physicalport", cam.physicalport);
    cgi_put_int(o, "poechannel", cam.poechannel);
    cgi_put_text(o, "mac_addr", cam.mac_addr);
    cgi_put_int(o, "transmitProtocol", cam.transmitProtocol);
    cgi_put_text(o, "ddns", cam.ddns);
    cgi_put_int(o, "httpsPort", cam.httpsPort);
    // Taken from the model row; cam.protocol served only as the lookup key.
    cgi_put_int(o, "protocol", model.protocol);
    cgi_put_int(o, "mainStream", a.mainStream);
    cgi_put_int(o, "subStream", a.subStream);
    cgi_put_int(o, "SupportVexflow", a.SupportVexflow);
    cgi_put_int(o, "Vexflow", a.Vexflow);
    cgi_put_int(o, "VexflowLevel", a.VexflowLevel);
    cgi_put_int(o, "SubSupportVexflow", a.SubSupportVexflow);
    cgi_put_int(o, "SubVexflow", a.SubVexflow);
    cgi_put_int(o, "SubVexflowLevel", a.SubVexflowLevel);
    put_object(o, "main", stream_block(a.main));
    put_object(o, "sub", stream_block(a.sub));
    cgi_put_int(o, "mainGop", a.mainGop);
    cgi_put_int(o, "subGop", a.subGop);
    cgi_put_int(o, "thirdGop", a.thirdGop);
    cgi_answer_json_done(o, 1);
}

void on_set_ipc_stream_cb(int count, const void *payload)
{
    // One bit per channel: a mask of 5 is answered as "101" followed by zeros.
    uint64_t mask;
    if (!cgi_first_record(count, payload, &mask))
        return;
    char text[CAM_CHANNEL_LIST + 1];
    cam_mask_text(mask, text);
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "res", text);
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    // on_set_ipc_stream compares this result with 2 before it logs, so the two values must change
    // together.
    cgi_callback_done(mask != 0 ? 2 : 1);
}

void on_get_record_calendar_cb(int count, const void *payload)
{
    record_calendar_days a;
    if (!cgi_first_record(count, payload, &a))
        return;
    answer_days([&](int d) { return a.day[d] != 0; });
}

void on_get_record_calendar_mask_cb(int count, const void *payload)
{
    record_calendar_mask a;
    if (!cgi_first_record(count, payload, &a))
        return;
    // This record holds characters, so the test is against '0'; the other calendar answer holds
    // integers and tests against 0.
    answer_days([&](int d) { return a.day[d] != '0'; });
}

// Single camera features relayed through the core service. The plain reads and the record
// relays are rows of the camera module's table; the three changes that take a channel text
// as their channel set have handlers here.

#include <cstring>
#include <memory>

#include "webcgi/camera/features/feature_handlers.h"
#include "webcgi/camera/params/cam_param_handlers.h"

// Turns JSON requests into the fixed-size records sent to the core service, and its reply records
// back into JSON. The field maps describe records that need no more than a field copy. The
// cam_build_ functions fill the other three and return the record's size or CAM_REFUSED; each
// setter names its builder in a constant relay description and passes that to cgi_relay_run.
// Replies reach the _cb decoders as a count and a payload, and a decoder writes its answer first
// and sets the done flag last.
constexpr cgi_field kEventStreamReqList[] = {
    CGI_FIELD(ipc_event_stream_req, chnid, "chnid", CGI_FIELD_REQUIRED, 0, 63),
    CAM_INT(ipc_event_stream_req, fisheyeType, "fisheyeType", 0),
};
// The extern declaration in feature_handlers.h gives this const external linkage. Without that
// include it would be private to this file, as C++ makes namespace-scope constants, and a table
// elsewhere that refers to it would not link.
const cgi_field_map kEventStreamReqFields = cgi_fields(kEventStreamReqList, sizeof(ipc_event_stream_req));

// The fisheye type is not taken: a change always sends 0.
constexpr cgi_field kEventStreamSetList[] = {
    CGI_FIELD(ipc_event_stream, chnid, "chnid", CGI_FIELD_REQUIRED, 0, 63),
    CAM_INT(ipc_event_stream, enable, "enable", 0),
    CAM_INT(ipc_event_stream, framerate, "framerate", 0),
    CAM_INT(ipc_event_stream, bitrate, "bitrate", 0),
    CAM_INT(ipc_event_stream, iframeinterval, "iframeinterval", 0),
};
const cgi_field_map kEventStreamSetFields = cgi_fields(kEventStreamSetList, sizeof(ipc_event_stream));

constexpr cgi_field kCustomParamList[] = {
    CGI_FIELD(ipc_custom_param_req, chnid, "chnid", CGI_FIELD_REQUIRED, 0, 63),
    CGI_TEXT(ipc_custom_param_req, url, "url", 0),
};
const cgi_field_map kCustomParamFields = cgi_fields(kCustomParamList, sizeof(ipc_custom_param_req));

namespace {

// Bit n for each "1" at position n of "channels" (the first NUL ends it), and the bit of
// chn itself when it names a channel.
uint64_t mask_from_channels(json_object *req, int32_t chn)
{
    char text[CAM_CHANNEL_LIST + 1] = {};
    cgi_web_get_text(req, "channels", text);
    // With "channels" as "0101" and chn 0, positions 1 and 3 give 0xA and the channel's own bit
    // makes it 0xB. Characters other than "1" count as off. CAM_CHANNEL_LIST must not exceed 64,
    // the width of the mask.
    uint64_t mask = 0;
    for (int n = 0; n < CAM_CHANNEL_LIST && text[n]; n++)
        if (text[n] == '1')
            mask |= uint64_t{1} << n;
    // Keeps the shift defined: a negative or too large chn, which cam_build_audio_set can pass,
    // adds no bit.
    if (chn >= 0 && chn < CAM_CHANNEL_LIST)
        mask |= uint64_t{1} << chn;
    return mask;
}

// Reads each key into its int; -1 when a present value is no integer.
struct int_key {
    const char *key;
    int32_t *out;
};
int read_ints(json_object *req, std::initializer_list<int_key> keys)
{
    // Stops at the first bad value with the earlier keys already stored, so on -1 a caller must
    // drop the whole record. The three builders do so by returning CAM_REFUSED.
    for (const int_key &k : keys)
        if (cam_json_int(qv_json_get(req, k.key), k.out) != 0)
            return -1;
    return 0;
}

// The family's answer: the record's JSON, or the JSON error answer for a short answer;
// the flag is set in both cases.
template <class T, class Build>
void family_answer(int count, const void *payload, Build build)
{
    // The record is copied into a local, so T has to be small enough for the stack. build runs
    // only for a full record and an object that could be allocated.
    T a;
    JsonPtr obj;
    if (cgi_first_record(count, payload, &a)) {
        obj.reset(json_object_new_object());
        if (obj)
            build(obj.get(), a);
    }
    if (!obj || cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

// Takes over arr whatever happens: it is attached to obj or, when obj is null, released, so calls
// can be nested without leaks. A null arr just leaves the key out. It carries plain objects too,
// such as the audio "config".
void put_array(json_object *obj, const char *key, json_object *arr)
{
    if (obj && arr)
        json_object_object_add(obj, key, arr);
    else
        json_object_put(arr);
}

} // namespace

// payload must have room for a whole ipc_auto_tracking_set. A bad channel, integer or area text
// refuses the change, while a bad schedule does not.
int cam_build_auto_tracking(json_object *req, void *payload)
{
    auto *p = static_cast<ipc_auto_tracking_set *>(payload);
    ipc_auto_tracking &t = p->info;
    int chn = cgi_web_channel(req, "chnid");
    int32_t motion = 0;
    if (chn < 0 || read_ints(req, {{"enable", &t.enable},
                                   {"show", &t.show},
                                   {"humanVehicleSupport", &t.humanVehicleSupport},
                                   {"trackingObject", &t.trackingObject},
                                   {"sensitivity", &t.sensitivity},
                                   {"time", &t.time},
                                   {"manual_tracking", &t.manual_tracking},
                                   {"zoom_mode", &t.zoom_mode},
                                   {"zoom_number", &t.zoom_number},
                                   {"reportMotion", &motion}}) != 0)
        return CAM_REFUSED;
    if (cam_json_text(qv_json_get(req, "area"), t.area, sizeof t.area) != 0)
        return CAM_REFUSED;
    t.chnid = chn;
    // reportMotion is read into an int because read_ints writes 32 bits; only the low byte is
    // stored, so 1 stays 1, 256 becomes 0 and -1 becomes 255.
    t.reportMotion = static_cast<uint8_t>(motion & 0xff);
    p->chn_mask = mask_from_channels(req, chn);
    // A schedule the converter refuses goes out empty.
    auto sched = std::make_unique<week_schedule>();
    // The converter fills a scratch schedule that is copied only on success, so a half-converted
    // one never reaches the record.
    if (get_schedule_by_json(req, "schedule", sched.get()) == 0)
        t.schedule = *sched;
    return sizeof *p;
}

// Unlike the other two builders, this one sends the channel set as text, one character per
// channel, and not as a bit mask.
int cam_build_watermark(json_object *req, void *payload)
{
    auto *p = static_cast<ipc_watermark_set *>(payload);
    int chn = cgi_web_channel(req, "chnid");
    if (chn < 0 || read_ints(req, {{"enable", &p->info.enable}}) != 0 ||
        cam_json_text(qv_json_get(req, "watermark"), p->info.watermark, sizeof p->info.watermark) != 0 ||
        cam_json_text(qv_json_get(req, "copy"), p->copy, sizeof p->copy) != 0)
        return CAM_REFUSED;
    p->info.chnid = chn;
    // A copy text shorter than the channel is padded so the channel's "1" lands in place.
    for (int n = static_cast<int>(std::strlen(p->copy)); n < chn; n++)
        p->copy[n] = '0';
    // With "copy" as "1" and channel 3, the loop fills positions 1 and 2 and this line makes it
    // "1001"; in a longer text only position 3 is set. No NUL is written here, so the byte after a
    // newly added last "1" must already be zero.
    p->copy[chn] = '1';
    return sizeof *p;
}

// chnid goes through read_ints and not cgi_web_channel, so a missing channel does not refuse the
// change; a present value that is no integer does.
int cam_build_audio_set(json_object *req, void *payload)
{
    auto *p = static_cast<ipc_audio_set *>(payload);
    if (read_ints(req, {{"chnid", &p->chnid},
                        {"audioEnable", &p->audioEnable},
                        {"audioMode", &p->audioMode},
                        {"denoise", &p->denoise},
                        {"encoding", &p->encoding},
                        {"sampleRate", &p->sampleRate},
                        {"inputGain", &p->inputGain},
                        {"inputMode", &p->inputMode},
                        {"audioGainControl", &p->audioGainControl},
                        {"outputVolume", &p->outputVolume},
                        {"audioBitrate", &p->audioBitrate},
                        {"speakerVol", &p->speakerVol},
                        {"twoWaySpeakerVol", &p->twoWaySpeakerVol},
                        {"twoWayOutVol", &p->twoWayOutVol}}) != 0)
        return CAM_REFUSED;
    p->chn_mask = mask_from_channels(req, p->chnid);
    return sizeof *p;
}

void on_cgi_set_auto_tracking_status(char *data)
{
    // .size has to be that of the record the builder casts payload to, since the builder is not
    // told the buffer's length.
    static constexpr cgi_relay relay = {
        .dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_AUTO_TRACKING_SET, .input = relay_input::built,
        .builder = cam_build_auto_tracking, .size = sizeof(ipc_auto_tracking_set), .silence = CGI_ANSWER_JSON,
        .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON};
    cgi_relay_run(relay, data);
}

void on_cgi_set_watermark(char *data)
{
    static constexpr cgi_relay relay = {
        .dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_WATERMARK_SET, .input = relay_input::built,
        .builder = cam_build_watermark, .size = sizeof(ipc_watermark_set), .silence = CGI_ANSWER_JSON,
        .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON};
    cgi_relay_run(relay, data);
}

void on_cgi_set_ipc_audio_info(char *data)
{
    // Neither .refusal nor .unparsed is named, so both take the defaults of cgi_relay. The decoder
    // of this change answers in plain text, not JSON.
    static constexpr cgi_relay relay = {.dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_AUDIO_SET,
                                        .input = relay_input::built, .builder = cam_build_audio_set,
                                        .size = sizeof(ipc_audio_set), .silence = CGI_ANSWER_JSON};
    cgi_relay_run(relay, data);
}

// ---- Decoders ----

void on_cgi_get_auto_tracking_status_cb(int count, const void *payload)
{
    if (count < 1 || !payload) {
        // Called without a record just for its error path: the JSON error goes out, the flag is
        // set and the empty lambda never runs.
        family_answer<ipc_auto_tracking>(0, nullptr, [](json_object *, const ipc_auto_tracking &) {});
        return;
    }
    // Too large for the stack of a decoder: read in place through a heap copy.
    auto a = std::make_unique<ipc_auto_tracking>();
    std::memcpy(a.get(), payload, sizeof *a);
    JsonPtr obj(json_object_new_object());
    json_object *o = obj.get();
    cgi_put_int(o, "chnid", a->chnid);
    cgi_put_int(o, "enable", a->enable);
    cgi_put_int(o, "show", a->show);
    cgi_put_int(o, "sensitivity", a->sensitivity);
    cgi_put_int(o, "time", a->time);
    cgi_put_int(o, "manual_tracking", a->manual_tracking);
    cgi_put_int(o, "zoom_mode", a->zoom_mode);
    cgi_put_int(o, "zoom_number", a->zoom_number);
    put_array(o, "schedule", get_schedule_json_object(&a->schedule));
    cgi_put_text(o, "area", a->area);
    cgi_put_int(o, "humanVehicleSupport", a->humanVehicleSupport);
    cgi_put_int(o, "trackingObject", a->trackingObject);
    cgi_put_int(o, "reportMotion", a->reportMotion);
    if (!o || cgi_answer_json(o) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

void on_cgi_get_ipc_type_cb(int count, const void *payload)
{
    family_answer<ipc_channel_model>(count, payload, [](json_object *o, const ipc_channel_model &a) {
        cgi_put_int(o, "chnid", a.chnid);
        cgi_put_text(o, "ipaddr", a.ipaddr);
        cgi_put_text(o, "model", a.model);
        cgi_put_text(o, "fwversion", a.fwversion);
    });
}

void on_cgi_get_watermark_cb(int count, const void *payload)
{
    family_answer<ipc_watermark>(count, payload, [](json_object *o, const ipc_watermark &a) {
        cgi_put_int(o, "chnid", a.chnid);
        cgi_put_int(o, "enable", a.enable);
        cgi_put_text(o, "watermark", a.watermark);
    });
}

// Answers the same five keys that kEventStreamSetList reads, so a page can send back what it got
// as a change.
void on_cgi_get_ipc_event_stream_cb(int count, const void *payload)
{
    family_answer<ipc_event_stream>(count, payload, [](json_object *o, const ipc_event_stream &a) {
        cgi_put_int(o, "chnid", a.chnid);
        cgi_put_int(o, "enable", a.enable);
        cgi_put_int(o, "framerate", a.framerate);
        cgi_put_int(o, "bitrate", a.bitrate);
        cgi_put_int(o, "iframeinterval", a.iframeinterval);
    });
}

void on_cgi_get_ipc_lpr_night_mode_cb(int count, const void *payload)
{
    family_answer<ipc_night_mode>(count, payload, [](json_object *o, const ipc_night_mode &a) {
        cgi_put_int(o, "chnid", a.chnid);
        cgi_put_int(o, "nightMode", a.nightMode);
    });
}

namespace {

// The counts come from the reply and bound loops over fixed arrays, so they are limited first:
// with a max of 4, -1 gives 0, 3 stays 3 and 9 gives 4.
int clamp_count(int32_t n, int max)
{
    return n < 0 ? 0 : n > max ? max : n;
}

// Builds a three-level tree: encodings, each with its sample rates, each with its bitrates. Every
// finished child is handed to its parent, so the caller owns a single array that holds the rest.
// The result may be null, which put_array accepts.
json_object *audio_options(const ipc_audio_info &a)
{
    json_object *opts = json_object_new_array();
    for (int e = 0; opts && e < clamp_count(a.count, CAM_AUDIO_ENCODINGS); e++) {
        const ipc_audio_encoding &enc = a.option[e];
        json_object *o = json_object_new_object();
        json_object *rates = json_object_new_array();
        for (int r = 0; rates && r < clamp_count(enc.count, CAM_AUDIO_RATES); r++) {
            const ipc_audio_rate &rate = enc.rate[r];
            json_object *ro = json_object_new_object();
            json_object *bits = json_object_new_array();
            for (int b = 0; bits && b < clamp_count(rate.count, CAM_AUDIO_BITRATES); b++)
                json_object_array_add(bits, json_object_new_int(rate.bitrate[b]));
            cgi_put_int(ro, "sampleRateValue", rate.value);
            put_array(ro, "bitrateInfo", bits);
            // When ro is null there is nothing to add, and put_array has already released bits.
            if (ro)
                json_object_array_add(rates, ro);
        }
        cgi_put_int(o, "encodeValue", enc.value);
        put_array(o, "sampleRateInfo", rates);
        if (o)
            json_object_array_add(opts, o);
    }
    return opts;
}

} // namespace

void on_cgi_get_ipc_audio_info_cb(int count, const void *payload)
{
    family_answer<ipc_audio_info>(count, payload, [](json_object *o, const ipc_audio_info &a) {
        cgi_put_int(o, "res", a.res);
        cgi_put_int(o, "support", a.support);
        cgi_put_int(o, "supportMode", a.supportMode);
        cgi_put_int(o, "supportInputMode", a.supportInputMode);
        // These keys have the names cam_build_audio_set reads, but speakerVol, twoWaySpeakerVol
        // and twoWayOutVol are taken there and not answered here.
        json_object *c = json_object_new_object();
        const ipc_audio_config &k = a.config;
        cgi_put_int(c, "chnid", k.chnid);
        cgi_put_int(c, "audioEnable", k.audioEnable);
        cgi_put_int(c, "audioMode", k.audioMode);
        cgi_put_int(c, "denoise", k.denoise);
        cgi_put_int(c, "encoding", k.encoding);
        cgi_put_int(c, "sampleRate", k.sampleRate);
        cgi_put_int(c, "inputGain", k.inputGain);
        cgi_put_int(c, "inputMode", k.inputMode);
        cgi_put_int(c, "audioGainControl", k.audioGainControl);
        cgi_put_int(c, "outputVolume", k.outputVolume);
        cgi_put_int(c, "audioBitrate", k.audioBitrate);
        put_array(o, "config", c);
        put_array(o, "options", audio_options(a));
    });
}

void on_cgi_set_ipc_audio_info_cb(int count, const void *payload)
{
    int32_t status;
    // Unlike family_answer, a reply too short for one int returns with neither an answer nor the
    // done flag.
    if (!cgi_first_record(count, payload, &status))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, status == 0 ? "OK" : "ERROR");
    cgi_callback_done(1);
}

void on_cgi_get_ipc_system_info_cb(int count, const void *payload)
{
    // res is passed on as it came: a nonzero value does not turn the reply into the error answer,
    // so judging it is left to whoever reads the JSON.
    family_answer<ipc_system_info>(count, payload, [](json_object *o, const ipc_system_info &a) {
        cgi_put_int(o, "res", a.res);
        cgi_put_int(o, "audioSupport", a.audioSupport);
        cgi_put_int(o, "audioSupportMode", a.audioSupportMode);
        cgi_put_int(o, "audioLineInputSupport", a.audioLineInputSupport);
        cgi_put_int(o, "systemSpeakerSupport", a.systemSpeakerSupport);
        cgi_put_int(o, "systemManualSpeedSupport", a.systemManualSpeedSupport);
        cgi_put_int(o, "systemAutoTrackingSupport", a.systemAutoTrackingSupport);
    });
}

void on_cgi_get_ipc_custom_param_cb(int count, const void *payload)
{
    family_answer<ipc_custom_param_info>(count, payload, [](json_object *o, const ipc_custom_param_info &a) {
        cgi_put_int(o, "res", a.res);
        cgi_put_int(o, "chnid", a.chnid);
        cgi_put_text(o, "data", a.data);
    });
}

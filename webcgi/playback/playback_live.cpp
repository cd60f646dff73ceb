// Live view, image parameters, stream addresses and the channel log records.

#include <cstring>
#include <string>

#include "platform/qvfs/qvfs.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/playback/playback.h"
#include "webcgi/playback/playback_handlers.h"
#include "webcgi/playback/playback_live.h"

namespace {

// The page's whole reply where nothing is awaited from the core. After cgi_core_notify it means
// the request was sent, not that the core carried it out.
void answer_ok(void)
{
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

// Used by the decoders when a record carries a result below 0. It only writes the answer, so the
// decoder must still call cgi_callback_done itself.
void answer_status_error(void)
{
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "status", "ERROR");
    cgi_answer_json(obj.get());
}

// on_set_image_param reads these four keys without testing them again, so their presence and range
// rest on this table. The three optional keys are tested in check_image_param.
constexpr cgi_key_rule kImageRules[] = {
    {"id", CGI_KEY_INT, 0, 63},
    {"brightness", CGI_KEY_INT, 0, 255},
    {"contrast", CGI_KEY_INT, 0, 255},
    {"saturation", CGI_KEY_INT, 0, 255},
};

// Both start and stop are held to these rules, so a stop request must carry streamFrom too,
// although on_stop_live then replaces it.
constexpr cgi_key_rule kLiveRules[] = {
    {"id", CGI_KEY_INT, 0, 63},
    {"streamType", CGI_KEY_INT, 0, 1},
    {"streamFrom", CGI_KEY_INT, 0, 1},
};

// A bare channel number with its log record and "OK".
void log_channel(char *data, int sub_type)
{
    int chn;
    if (cgi_web_channel_text(data, &chn) != 0)
        return;
    cgi_send_op_log(on_stream_callback, sub_type, OP_LOG_PARAM_PLAYBACK, chn);
    answer_ok();
}

} // namespace

// Rounds by cutting the fraction, then adding one when at least half was cut. For 128, x is about
// 50.2 and cut is 50; 49.7 is below 50, so the result is 50. For 127, x is about 49.8 and cut is
// 49; 49.3 reaches 49, so the result is 50 as well. 255 gives exactly 100.
int image_value_to_percent(int value)
{
    float x = static_cast<float>(static_cast<double>(value) * 100 / 255);
    int cut = static_cast<int>(x);
    return x - 0.5 >= cut ? cut + 1 : cut;
}

int check_image_param(json_object *req)
{
    if (cgi_check_keys(req, kImageRules) != 0)
        return -1;
    // The value read here is thrown away: the loop only finds out whether an optional key would be
    // turned down, so that the whole body is refused before anything is sent.
    int32_t v;
    for (const char *key : {"Sharpness", "NoiseReduction", "i2ddnr"})
        if (cgi_json_opt_int(req, key, &v) != 0)
            return -1;
    return 0;
}

int check_live_param(json_object *req)
{
    return cgi_check_keys(req, kLiveRules);
}

void on_get_image_param(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    int chn = cgi_web_channel(req.get(), "chnid");
    // The channel number is already copied out, so the parsed body can be freed before the core is
    // asked.
    req.reset();
    if (chn < 0)
        return;
    cgi_core_query_channel(on_stream_callback, REQ_IMAGE_PARAM_GET, chn, CGI_ANSWER_JSON);
}

// Decodes answer 8002, which the module's answer table routes here after on_get_image_param.
// Failure and success both end in cgi_callback_done; a record that cannot be taken returns before
// it, with nothing written.
void on_get_image_param_cb(int count, const void *payload)
{
    image_param_info rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    if (rec.result < 0) {
        answer_status_error();
    } else {
        JsonPtr obj(json_object_new_object());
        cgi_put_str(obj.get(), "status", "OK");
        cgi_put_int(obj.get(), "brightness", rec.param.brightness);
        cgi_put_int(obj.get(), "contrast", rec.param.contrast);
        cgi_put_int(obj.get(), "saturation", rec.param.saturation);
        cgi_put_int(obj.get(), "Sharpness", rec.param.sharpness);
        cgi_put_int(obj.get(), "NoiseReduction", rec.param.noise_reduction);
        cgi_put_int(obj.get(), "i2ddnr", rec.param.i2ddnr);
        cgi_put_int(obj.get(), "supportLpr", rec.support_lpr);
        cgi_put_int(obj.get(), "isNtPlatform", rec.is_nt_platform);
        cgi_put_int(obj.get(), "isPanoramaStitch", rec.is_panorama_stitch);
        cgi_answer_json(obj.get());
    }
    cgi_callback_done(1);
}

void on_set_image_param(char *data)
{
    JsonPtr req = cgi_web_json(data, check_image_param);
    if (!req)
        return;
    image_param p;
    // An optional key the page leaves out keeps this zero, and that zero is what goes to the core
    // and into the log.
    std::memset(&p, 0, sizeof p);
    p.chn = qv_json_get_int(req.get(), "id");
    p.brightness = qv_json_get_int(req.get(), "brightness");
    p.contrast = qv_json_get_int(req.get(), "contrast");
    p.saturation = qv_json_get_int(req.get(), "saturation");
    cgi_json_opt_int(req.get(), "Sharpness", &p.sharpness);
    cgi_json_opt_int(req.get(), "NoiseReduction", &p.noise_reduction);
    cgi_json_opt_int(req.get(), "i2ddnr", &p.i2ddnr);
    cgi_core_notify(on_stream_callback, REQ_IMAGE_PARAM_SET, &p, static_cast<int>(sizeof p));

    op_log_info rec;
    // Without a prepared log record only the logging is skipped; the values have already been sent
    // and the page still gets its OK.
    if (cgi_op_log_prepare(&rec, OP_LOG_SUB_IMAGE, OP_LOG_PARAM_PLAYBACK, p.chn) == 0) {
        // The request carries the raw values, the log their percents, so 128 is logged as 50.
        // i2ddnr has no place in the log detail.
        image_log_detail d = {image_value_to_percent(p.brightness), image_value_to_percent(p.contrast),
                              image_value_to_percent(p.saturation), image_value_to_percent(p.sharpness),
                              image_value_to_percent(p.noise_reduction)};
        qvfs_log_pack_detail(&rec, OP_LOG_DETAIL_IMAGE, &d, static_cast<int>(sizeof d));
        cgi_op_log_send(on_stream_callback, &rec);
    }
    answer_ok();
}

void on_reset_image_param(char *data)
{
    int chn;
    if (cgi_web_channel_text(data, &chn) != 0)
        return;
    // Filled by position, so it depends on the field order of image_param: the channel, five
    // middle values, then i2ddnr as 0.
    image_param p = {chn, IMAGE_VALUE_MID, IMAGE_VALUE_MID, IMAGE_VALUE_MID, IMAGE_VALUE_MID, IMAGE_VALUE_MID, 0};
    cgi_core_notify(on_stream_callback, REQ_IMAGE_PARAM_SET, &p, static_cast<int>(sizeof p));
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "ChannelId", chn);
    // The answer is built from the constant, not read back from the core. Its keys start with
    // capitals, unlike the brightness, contrast and saturation of on_get_image_param_cb.
    for (const char *key : {"Brightness", "Contrast", "Saturation", "Sharpness", "NoiseReduction"})
        cgi_put_int(obj.get(), key, IMAGE_VALUE_MID);
    cgi_answer_json(obj.get());
}

namespace {

// The live request of a body that passes its check.
bool live_req_from_web(char *data, live_stream_req *p)
{
    // On false the caller's record is left unfilled, so callers must test the result before
    // reading any field.
    JsonPtr req = cgi_web_json(data, check_live_param);
    if (!req)
        return false;
    p->chn = qv_json_get_int(req.get(), "id");
    p->stream_type = qv_json_get_int(req.get(), "streamType");
    p->stream_from = qv_json_get_int(req.get(), "streamFrom");
    return true;
}

} // namespace

void on_start_live(char *data)
{
    live_stream_req p;
    // A channel the user may not view is refused like one out of range.
    if (!live_req_from_web(data, &p) || !cgi_user_may_channel(cgi_channel_use::live_view, p.chn))
        return;
    cgi_core_call(on_stream_callback, REQ_LIVE_START, &p, static_cast<int>(sizeof p), CGI_ANSWER_JSON);
}

// Decodes answer 8500 for on_start_live. The channel logged comes from the answer record, and a
// failed start is not logged.
void on_start_live_cb(int count, const void *payload)
{
    live_stream_info rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    if (rec.result < 0) {
        answer_status_error();
        cgi_callback_done(1);
        return;
    }
    JsonPtr obj(json_object_new_object());
    cgi_put_str(obj.get(), "status", "OK");
    cgi_put_int(obj.get(), "port", rec.port);
    cgi_put_int(obj.get(), "direct", rec.direct);
    cgi_put_text(obj.get(), "rtspAddr", rec.rtsp_addr);
    cgi_put_text(obj.get(), "resPath", rec.res_path);
    // The view is logged before the page learns of it.
    cgi_send_op_log(on_stream_callback, OP_LOG_SUB_LIVE_VIEW, OP_LOG_PARAM_PLAYBACK, rec.chn);
    cgi_answer_json(obj.get());
    cgi_callback_done(1);
}

void on_stop_live(char *data)
{
    live_stream_req p;
    if (!live_req_from_web(data, &p))
        return;
    // The page's streamFrom is checked but never reaches the core: a stop always carries 0 here.
    p.stream_from = 0;
    cgi_core_notify(on_stream_callback, REQ_LIVE_STOP, &p, static_cast<int>(sizeof p));
    answer_ok();
}

void on_stop_all_live(char *)
{
    cgi_core_notify(on_stream_callback, REQ_LIVE_STOP_ALL, nullptr, 0);
    answer_ok();
}

void on_get_rtsp_addr(char *)
{
    cgi_core_call(on_stream_callback, REQ_RTSP_ADDR_GET, nullptr, 0, CGI_ANSWER_JSON);
}

namespace {

// The prefix keeps the two streams apart within one JSON object: "main" gives mainPort and
// mainResPath, "sub" gives subPort and subResPath.
void put_stream_block(json_object *o, const char *prefix, const rtsp_stream_block &b)
{
    std::string p(prefix);
    cgi_put_text(o, (p + "Username").c_str(), b.user);
    cgi_put_text(o, (p + "Password").c_str(), b.password);
    cgi_put_int(o, (p + "Port").c_str(), b.port);
    cgi_put_int(o, (p + "ExternalPort").c_str(), b.external_port);
    cgi_put_int(o, (p + "DDNSPort").c_str(), b.ddns_port);
    cgi_put_text(o, (p + "ResPath").c_str(), b.res_path);
    cgi_put_int(o, (p + "ExternalHttpPort").c_str(), b.external_http_port);
    cgi_put_int(o, (p + "DDNSHttpPort").c_str(), b.ddns_http_port);
}

} // namespace

void on_get_rtsp_addr_cb(int count, const void *payload)
{
    if (count < 1 || !payload)
        return;
    // Builds one list element per channel record, each with an "ipc" and an "nvr" object.
    json_object *list = cgi_json_record_list<rtsp_addr_info>(payload, count, [](json_object *o, const rtsp_addr_info &r) {
        json_object *ipc = json_object_new_object();
        cgi_put_text(ipc, "main", r.ipc_main);
        cgi_put_text(ipc, "sub", r.ipc_sub);
        json_object *nvr = json_object_new_object();
        put_stream_block(nvr, "main", r.nvr_main);
        put_stream_block(nvr, "sub", r.nvr_sub);
        // json_object_new_object can return null when memory runs out; the member is then left
        // out. Once added, the child belongs to o and must not be released here.
        if (ipc)
            json_object_object_add(o, "ipc", ipc);
        if (nvr)
            json_object_object_add(o, "nvr", nvr);
    });
    JsonPtr obj(json_object_new_object());
    if (!obj || !list) {
        // The list is still a bare pointer at this point and has to be released by hand, while obj
        // frees itself. json_object_put accepts null.
        json_object_put(list);
        return;
    }
    // Ownership of the list passes to obj here, so releasing it separately afterwards would free
    // it twice.
    json_object_object_add(obj.get(), "rtspaddr", list);
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_extern_port(char *)
{
    cgi_core_call(on_stream_callback, REQ_EXTERN_PORT_GET, nullptr, 0, CGI_ANSWER_JSON);
}

// This record has no result field, so unlike the image and live decoders there is no error answer.
void on_get_extern_port_cb(int count, const void *payload)
{
    extern_port_info rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "upnp_extern_port", rec.upnp_port);
    cgi_put_int(obj.get(), "ddns_extern_port", rec.ddns_port);
    cgi_answer_json_done(obj.get(), 1);
}

void on_log_live_view(char *data)
{
    log_channel(data, OP_LOG_SUB_LIVE_VIEW);
}

void on_log_channel_operation(char *data)
{
    log_channel(data, OP_LOG_SUB_CHANNEL_OPERATION);
}

void on_check_channel_id(char *data)
{
    int chn;
    // The check lies wholly in cgi_web_channel_text; when it fails, this handler adds no reply of
    // its own.
    if (cgi_web_channel_text(data, &chn) == 0)
        answer_ok();
}

void on_check_channel_id2(char *data)
{
    on_check_channel_id(data);
}

void on_log_user_channel_operation(char *data)
{
    int chn;
    if (cgi_web_channel_text(data, &chn) != 0)
        return;
    op_log_info rec;
    if (cgi_op_log_prepare(&rec, OP_LOG_SUB_USER_CHANNEL_OPERATION, OP_LOG_PARAM_PLAYBACK, chn) == 0) {
        // The web server's user, not the session's.
        std::memset(rec.user, 0, sizeof rec.user);
        // With no remote user set, the name in the log record stays empty.
        qv_copy_text(rec.user, cgiRemoteUser ? cgiRemoteUser : "");
        cgi_op_log_send(on_stream_callback, &rec);
    }
    answer_ok();
}

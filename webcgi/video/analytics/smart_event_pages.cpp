// The smart-event action pages: one analytics kind's actions of one channel, read and
// changed straight in the database, apart from the camera settings.

#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_event.h"
#include "platform/qvstd/qvstd_mask.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/analytics/vca_handlers.h"
#include "webcgi/video/analytics/vca_records.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/json.h"

namespace {

// Serves the event action rows, each found by channel and analytics kind. The schedule pair goes
// through the shared action model, which turns a row into JSON and back under a list of keys. The
// other two handlers work on the row directly: one replaces a single field and writes the row
// back, the other answers a short fixed set of fields. After a change the core service is told
// which channel it concerns, by the saver or by notice_channel.
const char *const kDb = qvpath::kDatabase;

// The schedule page takes "enable" and every schedule, "effective" of people counting
// included, but neither HTTP notification nor PTZ rows, and copies to no other channel.
const event_action_source &schedule_page_source()
{
    // Built once, on the first call, from a copy, so kSmartEventActions keeps its full key set for
    // the read page. Being static, it can be returned by reference.
    static const event_action_source src = [] {
        event_action_source s = kSmartEventActions;
        s.keys = kActionAllKeys & ~(action_bit(action_key::http_sche) | action_bit(action_key::http_params) |
                                    action_bit(action_key::http_interval) | action_bit(action_key::ptz_params));
        s.copy = action_copy::none;
        return s;
    }();
    return src;
}

// The integer under key (absent: 0) within [min, max]; -1 when it is not an integer or out
// of range.
int int_key(json_object *req, const char *key, int64_t min, int64_t max, int32_t *out)
{
    *out = 0;
    json_object *v = qv_json_get(req, key);
    // An absent key passes as 0 without a range test, so a caller whose range leaves out 0 would
    // have to test for that itself. The ranges used here all contain 0.
    return !v || cgi_json_int_in(v, min, max, out) == 0 ? 0 : -1;
}

// "chnid" 0..63 and "event" 0..8.
int channel_and_kind(json_object *req, int32_t *chn, int32_t *kind)
{
    if (int_key(req, "chnid", 0, 63, chn) != 0 || int_key(req, "event", 0, VCA_KIND_MAX, kind) != 0)
        return -1;
    return 0;
}

// The keys the read page answers. "ptzParams" is among them although schedule_page_source leaves
// it out when saving, so that page shows it but does not change it.
const char *const kActionKeys[] = {
    "enable",       "triAlarms",         "interval",         "email_interval",  "email_pic_enable",
    "tri_channels_pic", "ptz_interval",  "alarmout_interval", "triChannels",    "effective",
    "audible",      "email",             "ptz",              "triChnAlarms",    "white",
    "whiteInfo",    "white_interval",    "warningLight",     "warningLightInfo", "warning_light_interval",
    "audioId",      "audioIdMask",       "ptzParams",
};

// These fields only go out to the page, and the bounds span all of int32, so no stored value is
// out of range.
constexpr cgi_field kCommonParaList[] = {
    CGI_FIELD(event_action_info, chnid, "chnid", CGI_FIELD_OUT, INT32_MIN, INT32_MAX),
    CGI_FIELD(event_action_info, enable, "enable", CGI_FIELD_OUT, INT32_MIN, INT32_MAX),
    CGI_FIELD(event_action_info, triAlarms, "triAlarms", CGI_FIELD_OUT, INT32_MIN, INT32_MAX),
    CGI_FIELD(event_action_info, interval, "interval", CGI_FIELD_OUT, INT32_MIN, INT32_MAX),
    CGI_FIELD(event_action_info, email_interval, "email_interval", CGI_FIELD_OUT, INT32_MIN, INT32_MAX),
    CGI_FIELD(event_action_info, email_pic_enable, "email_pic_enable", CGI_FIELD_OUT, INT32_MIN, INT32_MAX),
    CGI_TEXT(event_action_info, tri_channels_pic, "tri_channels_pic", CGI_FIELD_OUT),
    CGI_TEXT(event_action_info, triChannels, "triChannels", CGI_FIELD_OUT),
};
// The map works by offsets into event_action_info, so it must be given a pointer to a whole row of
// that type.
constexpr cgi_field_map kCommonPara = cgi_fields(kCommonParaList, sizeof(event_action_info));

// Channel 5 gives the mask 32. The mask has 64 bits, so chn must be 0..63; the caller relies on
// its earlier row read to turn away other channels.
void notice_channel(int chn)
{
    uint64_t mask = 0;
    qv_set_bit(&mask, chn, 1);
    cgi_core_notify_chn_mask(on_video_ipc_callback, REQ_SMART_EVENT_MASK_CHANGED, mask);
}

} // namespace

void on_get_smart_event_schedule(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn = 0, kind = 0;
    if (!req || channel_and_kind(req.get(), &chn, &kind) != 0) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The channel and kind have been copied out, so the request can be freed before the answer is
    // built.
    req.reset();
    event_action_info row;
    // The result of the read is not tested, so the row starts from zeros and a kind with nothing
    // stored can still be answered.
    std::memset(&row, 0, sizeof row);
    read_smart_event(kDb, &row, chn, kind);

    JsonPtr obj(json_object_new_object());
    action_answer_ctx ctx{&kSmartEventActions, kind, chn, &row, nullptr};
    cgi_put_int(obj.get(), "chnid", chn);
    cgi_put_int(obj.get(), "event", kind);
    event_action_answer(ctx, kActionKeys, obj.get());
    JsonPtr answer(json_object_new_object());
    // A plain pointer, unlike obj and answer, so the failure path has to free it by hand;
    // json_object_put accepts null.
    json_object *list = json_object_new_array();
    if (!answer || !list || !obj) {
        json_object_put(list);
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // Ownership moves from obj to the list and then to the answer, whose JsonPtr frees it all. The
    // page gets an "action" array with one entry.
    json_object_array_add(list, obj.release());
    json_object_object_add(answer.get(), "action", list);
    cgi_answer_json(answer.get());
}

void on_set_smart_event_schedule(char *data)
{
    if (!data || !*data) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t chn = 0, kind = 0;
    if (channel_and_kind(req.get(), &chn, &kind) != 0) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // The saver stores what converts, writes the row when a row key came, and sends notice
    // 1412 with the channel's bit.
    int stored = 0;
    // The source limits which keys this page may change, even though all keys are passed here. The
    // outcome comes back in stored, where anything but 0 is a failure.
    event_action_save(schedule_page_source(), kind, req.get(), 0, kActionAllKeys, &stored);
    if (stored != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

// Here "type" chooses the field to change and "event" the analytics kind, while
// on_get_vca_common_para takes the kind from "type". The whole row is read first and written back,
// so the fields not chosen keep their values.
void on_set_vca_allrtm_others(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t chn = 0, type = 0, kind = 0;
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    // A selector that names no row fails as the row's read does.
    if (int_key(req.get(), "channel", INT32_MIN, INT32_MAX, &chn) != 0 ||
        int_key(req.get(), "type", INT32_MIN, INT32_MAX, &type) != 0 ||
        int_key(req.get(), "event", INT32_MIN, INT32_MAX, &kind) != 0 || read_smart_event(kDb, &row, chn, kind) != 0) {
        req.reset();
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROT");
        return;
    }
    // 0 sets the alarm outputs and 1 the channels. With another type the row is written back as it
    // was read, and the notice and OK still follow.
    if (type == 0) {
        // An absent "triAlarms" leaves this at 0 and so clears the stored value.
        int32_t alarms = 0;
        if (int_key(req.get(), "triAlarms", INT32_MIN, INT32_MAX, &alarms) != 0) {
            cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROT");
            return;
        }
        row.triAlarms = alarms;
    } else if (type == 1) {
        json_object *text = qv_json_get(req.get(), "triChannels");
        if (text && !qv_json_is_text(text)) {
            cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROT");
            return;
        }
        qv_copy_text(row.triChannels, qv_json_get_string(req.get(), "triChannels"));
        // The mask is derived from the text in the row and not from the request, so the two agree
        // even if the copy was cut short. Whoever changes triChannels has to renew tri_mask too.
        row.tri_mask = get_channel_mask(row.triChannels);
    }
    if (write_smart_event(kDb, &row, kind) != 0) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "ERROT");
        return;
    }
    // Sent only after the write has succeeded, so the core service does not hear of a change that
    // was not stored.
    notice_channel(chn);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_get_vca_common_para(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    int32_t chn = 0, kind = 0;
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    // The channel is limited to 0..63, while the kind may be any integer and is left to the row's
    // read to accept or refuse. The read comes last because it needs both values.
    if (int_key(req.get(), "channel", 0, 63, &chn) != 0 || int_key(req.get(), "type", INT32_MIN, INT32_MAX, &kind) != 0 ||
        read_smart_event(kDb, &row, chn, kind) != 0) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    JsonPtr obj(json_object_new_object());
    // The field map picks what is shown, so the row's other actions stay out of this answer.
    cgi_fields_to_json(kCommonPara, &row, obj.get());
    cgi_answer_json(obj.get());
}

// Plate modes: the actions and schedules of the plate event (mode -1) and of the black,
// white and visitor lists (modes 0..2) of one channel, on the event action model.

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb_anpr.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/plates/lpr_handlers.h"
#include "webcgi/frontend/handler.h"

namespace {

// A parsed request naming a channel and a mode; the JSON error answered when it names none.
JsonPtr mode_request(JsonPtr req, int *chn, int *mode)
{
    *chn = req ? lpr_channel(req.get(), "chnid") : -1;
    json_object *m = qv_json_get(req.get(), "mode");
    int32_t v = 0;
    if (*chn < 0 || (m && cgi_json_int_in(m, QVDB_ANPR_MODE_MIN, QVDB_ANPR_MODE_MAX, &v) != 0)) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return nullptr;
    }
    *mode = v;
    return req;
}

// The answer keys of a list mode after "chnid" and "mode", in the pages' order.
const char *const kModeKeys[] = {
    "enable", "triAlarms", "interval", "email_interval", "email_pic_enable", "tri_channels_pic", "ptz_interval",
    "alarmout_interval", "white_interval", "warning_light_interval", "http_notification_interval", "triChannels",
    "effective", "audible", "email", "ptz", "triChnAlarms", "white", "whiteInfo", "warningLight",
    "warningLightInfo", "httpSche", "httpParams", "audioId", "audioIdMask", "ptzParams",
};

} // namespace

void on_set_anpr_mode_params(char *data)
{
    int chn, mode;
    JsonPtr req = mode_request(cgi_web_object(data), &chn, &mode);
    if (!req)
        return;
    // The page gives "enable" beside the action object; it joins the object's row keys so
    // the row is written once.
    json_object *dialog = qv_json_get(req.get(), "dialog");
    JsonPtr own;
    if (!dialog || !json_object_is_type(dialog, json_type_object)) {
        own.reset(json_object_new_object());
        dialog = own.get();
    } else {
        json_object_object_del(dialog, "enable");
    }
    if (json_object *enable = qv_json_get(req.get(), "enable"))
        json_object_object_add(dialog, "enable", json_object_get(enable));
    event_action_info row;
    int stored = 0;
    save_anpr_dialog_data(dialog, &row, mode, chn, &stored);
    // Announced also when nothing changed, but not when the database refused the change.
    if (stored == 0) {
        anpr_mode_notice notice = {chn, mode};
        cgi_core_notify(on_video_ipc_callback, REQ_ANPR_MODE_CHANGED, &notice, static_cast<int>(sizeof notice));
    }
    cgi_answer_stored(stored);
}

void on_get_anpr_mode_params(char *data)
{
    int chn, mode;
    if (!mode_request(cgi_web_json(data), &chn, &mode))
        return;
    json_object *obj = json_object_new_object();
    cgi_put_int(obj, "chnid", chn);
    cgi_put_int(obj, "mode", mode);
    if (mode == QVDB_ANPR_MODE_MIN) {
        if (obj)
            json_object_object_add(obj, "effective", get_anpr_schedule(chn, mode, 3));
    } else {
        event_action_info row;
        std::memset(&row, 0, sizeof row);
        read_anpr_event(qvpath::kDatabase, &row, chn, mode);
        action_answer_ctx ctx{&kAnprActions[mode + 1], mode, chn, &row, nullptr};
        event_action_answer(ctx, kModeKeys, obj);
    }
    if (cgi_answer_json(obj) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    json_object_put(obj);
}

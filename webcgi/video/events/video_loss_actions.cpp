// Video loss with all its actions: the channel's row, schedules, white-LED, warning-light,
// HTTP and PTZ parts through the event action model, a copy to other channels and the
// notice of every channel changed.

#include "webcgi/video/events/video_loss_actions.h"

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_videoloss.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/handler.h"

namespace {

const char *const kDb = qvpath::kDatabase;

// The editor's mark of a row it changed, in both enable words.
constexpr int32_t kEditorEnable = 2;

const char *const kAnswerKeys[] = {
    "chnid",         "enable",           "triAlarms",    "interval",         "email_interval",
    "ptz_interval",  "alarmout_interval", "white_interval", "http_notification_interval",
    "audible",       "email",            "ptz",          "triChnAlarms",     "white",
    "whiteInfo",     "warningLight",     "warningLightInfo", "warning_light_interval",
    "httpSche",      "httpParams",       "audioId",      "audioIdMask",      "ptzParams",
};

// The copy targets: the first "copyCnt" elements of "copyChn" that exist and are integer
// channels 0..63, the edited channel left out. Other elements are skipped.
uint64_t copy_targets(json_object *req, int chn)
{
    int32_t count = 0;
    json_object *list = qv_json_get(req, "copyChn");
    if (cgi_json_opt_int(req, "copyCnt", &count) != 0 || count <= 0 || !list)
        return 0;
    size_t n = qv_json_array_len(list);
    if (static_cast<size_t>(count) < n)
        n = static_cast<size_t>(count);
    uint64_t mask = 0;
    for (size_t i = 0; i < n; i++) {
        int32_t v;
        if (cgi_json_int_in(qv_json_array_get(list, i), 0, 63, &v) == 0 && v != chn)
            mask |= 1ULL << v;
    }
    return mask;
}

// Stores the dialog's parts; the row, when it changed, with the editor's enable words.
// 0 when what was given is stored.
int save_dialog(json_object *dialog, int chn)
{
    // The page names the channel beside the dialog, not in it.
    json_object_object_add(dialog, "chnid", json_object_new_int(chn));
    if (!event_action_values_valid(kVideoLossActions, kActionAllKeys, dialog))
        return -1;
    int stored = 0;
    int changed = event_action_save(kVideoLossActions, 0, dialog, 0, kActionAllKeys, &stored);
    if (stored != 0)
        return -1;
    if (changed == 0)
        return 0;
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    if (read_video_lost(kDb, &row, chn) != 0)
        return -1;
    row.id = chn;
    row.enable = kEditorEnable;
    row.email_enable = kEditorEnable;
    return write_video_lost(kDb, &row);
}

} // namespace

void on_get_videoloss_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? cgi_web_channel(req.get(), "chnid") : -1;
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    video_lost_info row;
    std::memset(&row, 0, sizeof row);
    read_video_lost(kDb, &row, chn);
    JsonPtr owner(json_object_new_object());
    json_object *obj = owner.get();
    event_action_answer(action_answer_ctx{&kVideoLossActions, 0, chn, &row, nullptr}, kAnswerKeys, obj);
    if (cgi_answer_json(obj) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
}

void on_set_videoloss_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? cgi_web_channel(req.get(), "chnid") : -1;
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    json_object *dialog = qv_json_get(req.get(), "dialog");
    if (dialog && !json_object_is_type(dialog, json_type_object))
        dialog = nullptr;
    if (dialog && save_dialog(dialog, chn) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    uint64_t mask = copy_targets(req.get(), chn);
    if (mask && event_action_copy(kVideoLossActions, 0, chn, mask) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_notify_chn_mask(on_video_ipc_callback, REQ_VIDEO_LOSS_MASK_CHANGED, mask | (1ULL << chn));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

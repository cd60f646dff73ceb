// The analytics settings pages: each query asks the camera through the core service and
// its decoder answers; each set saves the kind's actions, then sends the new settings.

#include <memory>

#include "platform/qvdb/qvdb_event.h"
#include "platform/qvstd/qvstd_mask.h"
#include "common/paths.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/analytics/vca_build.h"
#include "webcgi/video/analytics/vca_handlers.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/json.h"

namespace {

enum class channel_check : uint8_t { range, none };

// The query shape: "channel" (absent: 0) as the payload of the request that code_of picks;
// its decoder answers, silence gets the JSON error answer.
template <class CodeOf>
void vca_query(char *data, channel_check check, CodeOf code_of)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    int32_t chn = 0, code = 0;
    json_object *v = qv_json_get(req.get(), "channel");
    bool ok = (!v || cgi_json_int_in(v, INT32_MIN, INT32_MAX, &chn) == 0) && code_of(req.get(), &code) == 0;
    if (!ok || (check == channel_check::range && (chn < 0 || chn > 63))) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_query_channel(on_video_ipc_callback, code, chn, CGI_ANSWER_JSON);
}

void vca_query(char *data, int32_t code, channel_check check = channel_check::range)
{
    vca_query(data, check, [code](json_object *, int32_t *out) {
        *out = code;
        return 0;
    });
}

void vca_event_query(char *data, vca_event_page page)
{
    vca_query(data, channel_check::range, [page](json_object *req, int32_t *out) {
        int32_t type = 0;
        json_object *t = qv_json_get(req, "type");
        if (t && cgi_json_int_in(t, INT32_MIN, INT32_MAX, &type) != 0)
            return -1;
        *out = vca_event_query_code(page, type);
        return 0;
    });
}

void answer_error(int kind)
{
    if (kind != CGI_ANSWER_NONE)
        cgi_error_to_webserver(kind);
}

// The set shape: the record built from the request (a request that does not parse or that
// build refuses gets the unparsed answer), the kind's actions saved with the request's
// "dialog" and copied to the "copyChn" channels, then the record sent; the result
// decoder answers, silence gets the silence answer. Actions the database did not take
// get the silence answer too, and the camera is not asked: the page must not show
// settings as saved that are not.
template <class Rec, class Build>
void vca_set(char *data, int unparsed, int silence, Build build)
{
    JsonPtr req = cgi_web_json(data);
    auto rec = std::make_unique<Rec>();
    int32_t kind = 0, code = 0;
    if (!req || build(req.get(), rec.get(), &kind, &code) != 0) {
        req.reset();
        answer_error(unparsed);
        return;
    }
    int stored = 0;
    save_vca_dialog_data(static_cast<unsigned>(kind), qv_json_get(req.get(), "dialog"),
                         get_channel_mask(rec->copyChn), &stored);
    if (stored < 0) {
        req.reset();
        answer_error(silence);
        return;
    }
    cgi_core_call(on_video_ipc_callback, code, rec.get(), static_cast<int>(sizeof(Rec)), silence);
}

void vca_event_set(char *data, vca_event_page page)
{
    vca_set<vca_event_info>(data, CGI_ANSWER_TEXT, CGI_ANSWER_TEXT,
                            [page](json_object *req, vca_event_info *rec, int32_t *kind, int32_t *code) {
                                return vca_event_from_json(page, req, rec, kind, code);
                            });
}

// A decoder's shape: the answer built from the first record; nothing when none arrived.
template <class Rec, class Answer>
void vca_answer(int count, const void *payload, Answer answer)
{
    auto rec = std::make_unique<Rec>();
    if (!cgi_first_record(count, payload, rec.get()))
        return;
    JsonPtr obj(answer(*rec));
    cgi_answer_json_done(obj.get(), 1);
}

template <vca_event_page Page>
void vca_event_answer_cb(int count, const void *payload)
{
    vca_answer<vca_event_info>(count, payload, [](const vca_event_info &r) { return vca_event_answer(Page, r); });
}

} // namespace

void on_get_vca_region(char *data) { vca_event_query(data, vca_event_page::region); }
void on_set_vca_region(char *data) { vca_event_set(data, vca_event_page::region); }
void on_get_vca_motion(char *data) { vca_event_query(data, vca_event_page::motion); }
void on_set_vca_motion(char *data) { vca_event_set(data, vca_event_page::motion); }
void on_get_vca_tamper(char *data) { vca_event_query(data, vca_event_page::tamper); }
void on_set_vca_tamper(char *data) { vca_event_set(data, vca_event_page::tamper); }
void on_get_vca_loitering(char *data) { vca_event_query(data, vca_event_page::loitering); }
void on_set_vca_loitering(char *data) { vca_event_set(data, vca_event_page::loitering); }
void on_get_vca_human(char *data) { vca_event_query(data, vca_event_page::human); }
void on_set_vca_human(char *data) { vca_event_set(data, vca_event_page::human); }

void on_get_vca_line(char *data) { vca_query(data, REQ_VCA_LINE_CROSSING_GET); }

void on_set_vca_line(char *data)
{
    vca_set<vca_line_info>(data, CGI_ANSWER_TEXT, CGI_ANSWER_TEXT,
                           [](json_object *req, vca_line_info *rec, int32_t *kind, int32_t *code) {
                               *kind = VCA_LINE_CROSSING;
                               *code = REQ_VCA_LINE_CROSSING_SET;
                               return vca_line_from_json(req, rec);
                           });
}

void on_get_vca_leftremove(char *data) { vca_query(data, REQ_VCA_LEFT_REMOVE_GET); }

void on_set_vca_leftremove(char *data)
{
    vca_set<vca_left_remove_info>(data, CGI_ANSWER_NONE, CGI_ANSWER_JSON,
                                  [](json_object *req, vca_left_remove_info *rec, int32_t *kind, int32_t *code) {
                                      *kind = VCA_LEFT_REMOVE;
                                      *code = REQ_VCA_LEFT_REMOVE_SET;
                                      return vca_left_remove_from_json(req, rec);
                                  });
}

void on_get_vca_people(char *data) { vca_query(data, REQ_VCA_PEOPLE_COUNT_GET); }

// People counting also keeps the kind's enable word in its action row: on exactly when a
// counting line is enabled. A row that cannot be read (channel outside 0..63) stops the
// page before anything is stored or sent.
void on_set_vca_people(char *data)
{
    JsonPtr req = cgi_web_json(data);
    auto rec = std::make_unique<vca_people_info>();
    bool enabled = false;
    if (!req || vca_people_from_json(req.get(), rec.get(), &enabled) != 0) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    event_action_info row;
    std::memset(&row, 0, sizeof row);
    if (read_smart_event(qvpath::kDatabase, &row, rec->channel, VCA_PEOPLE_COUNT) != 0) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    row.enable = enabled ? 1 : 0;
    if (write_smart_event(qvpath::kDatabase, &row, VCA_PEOPLE_COUNT) != 0) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    int stored = 0;
    save_vca_dialog_data(VCA_PEOPLE_COUNT, qv_json_get(req.get(), "dialog"), get_channel_mask(rec->copyChn),
                         &stored);
    if (stored < 0) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_call(on_video_ipc_callback, REQ_VCA_PEOPLE_COUNT_SET, rec.get(), static_cast<int>(sizeof *rec),
                  CGI_ANSWER_TEXT);
}

void on_vca_clear_people_count(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    people_count_reset rec;
    if (vca_people_reset_from_json(req.get(), &rec) != 0) {
        req.reset();
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_call(on_video_ipc_callback, REQ_VCA_PEOPLE_COUNT_RESET, &rec, static_cast<int>(sizeof rec),
                  CGI_ANSWER_JSON);
}

void on_get_vca_settings(char *data) { vca_query(data, REQ_VCA_SETTINGS_GET); }

void on_set_vca_settings(char *data)
{
    JsonPtr req = cgi_web_json(data);
    vca_settings_info rec;
    if (!req || vca_settings_from_json(req.get(), &rec) != 0)
        return;
    cgi_core_call(on_video_ipc_callback, REQ_VCA_SETTINGS_SET, &rec, static_cast<int>(sizeof rec), CGI_ANSWER_JSON);
}

// Any channel number goes out: the pages ask with channels beyond the cameras' range.
void on_get_vca_support(char *data) { vca_query(data, REQ_VCA_SUPPORT_GET, channel_check::none); }

void on_get_vca_region_cb(int count, const void *payload)
{
    vca_event_answer_cb<vca_event_page::region>(count, payload);
}
void on_get_vca_motion_cb(int count, const void *payload)
{
    vca_event_answer_cb<vca_event_page::motion>(count, payload);
}
void on_get_vca_tamper_cb(int count, const void *payload)
{
    vca_event_answer_cb<vca_event_page::tamper>(count, payload);
}
void on_get_vca_loitering_cb(int count, const void *payload)
{
    vca_event_answer_cb<vca_event_page::loitering>(count, payload);
}
void on_get_vca_human_cb(int count, const void *payload)
{
    vca_event_answer_cb<vca_event_page::human>(count, payload);
}
void on_get_vca_line_cb(int count, const void *payload)
{
    vca_answer<vca_line_info>(count, payload, vca_line_answer);
}
void on_get_vca_people_cb(int count, const void *payload)
{
    vca_answer<vca_people_info>(count, payload, vca_people_answer);
}
void on_get_vca_settings_cb(int count, const void *payload)
{
    vca_answer<vca_settings_info>(count, payload, vca_settings_answer);
}
void on_get_vca_support_cb(int count, const void *payload)
{
    vca_answer<vca_support_info>(count, payload, vca_support_answer);
}
void on_get_vca_leftremove_cb(int count, const void *payload)
{
    vca_answer<vca_left_remove_info>(count, payload, vca_left_remove_answer);
}

void on_vca_set_result_cb(int count, const void *payload)
{
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, status != 0 ? "FAILED" : "OK");
    cgi_callback_done(1);
}

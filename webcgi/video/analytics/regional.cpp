// Regional people counting pages: the camera's settings with the stored actions of its
// four regions.

#include "webcgi/video/analytics/regional.h"

#include <cstring>
#include <memory>

#include "common/paths.h"
#include "platform/qvdb/qvdb_regional.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_handlers.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/handler.h"

namespace {

// Joins two sources into one page: region settings held by the camera and the actions stored in
// the recorder's database. A read sends a query to the core service, and the callback builds the
// answer from the camera's record and the stored actions. A change fills a record from the
// request, saves the actions, copies them to other channels if asked, and then sends the record to
// the camera. The key tables serve both directions, so a setting is read and written under the
// same name.
const char *const kObjKeys[2][4] = {{"minObjX", "minObjY", "minObjWidth", "minObjHeight"},
                                    {"maxObjX", "maxObjY", "maxObjWidth", "maxObjHeight"}};

// Pairs a JSON key with a member pointer, so region_json and fill_record can loop over the same
// integers.
struct region_int {
    const char *key;
    int32_t regional_pcnt_region::*field;
};
// A new stay limit added here is both answered and accepted. "enable" and the polygon texts are
// handled apart from this table.
const region_int kRegionInts[] = {
    {"maxStayEnable", &regional_pcnt_region::max_stay_enable},
    {"maxStayValue", &regional_pcnt_region::max_stay_value},
    {"minStayEnable", &regional_pcnt_region::min_stay_enable},
    {"minStayValue", &regional_pcnt_region::min_stay_value},
    {"maxStayTimeEnable", &regional_pcnt_region::max_stay_time_enable},
    {"maxStayTimeValue", &regional_pcnt_region::max_stay_time_value},
};

// A region's answered actions, in the pages' order.
const char *const kActionKeys[] = {
    "audible",     "interval",       "audioId",         "email",          "email_interval",
    "email_pic_enable", "tri_channels_pic", "ptz",     "ptz_interval",   "ptzParams",
    "white",       "whiteInfo",      "white_interval",  "httpSche",       "httpParams",
    "http_notification_interval", "alarmout_interval", "triAlarms", "triChannels", "triChnAlarms",
};

json_object *region_json(const regional_pcnt_region &r)
{
    json_object *o = json_object_new_object();
    cgi_put_int(o, "enable", r.enable);
    cgi_put_text(o, "polygonX", r.polygon_x);
    cgi_put_text(o, "polygonY", r.polygon_y);
    for (const region_int &k : kRegionInts)
        cgi_put_int(o, k.key, r.*k.field);
    return o;
}

// The stored actions of region r of chn; an empty object for a channel outside 0..63.
json_object *region_actions(int chn, int r)
{
    json_object *o = json_object_new_object();
    if (chn < 0 || chn > 63)
        return o;
    event_action_info row;
    // The result of the read below is not tested, so the row must start from zeros.
    std::memset(&row, 0, sizeof row);
    read_regional_pcnt_event(qvpath::kDatabase, &row, chn, r);
    // Each region has its own action source, picked by the same index r that selects the stored
    // row.
    event_action_answer(action_answer_ctx{&kRegionalPcntActions[r], r, chn, &row, nullptr}, kActionKeys, o);
    return o;
}

// Takes over arr in either case: it goes to obj, or is freed when obj is missing. json_object_put
// accepts null, so a failed array needs no test by the caller.
void add_array(json_object *obj, const char *key, json_object *arr)
{
    if (obj && arr)
        json_object_object_add(obj, key, arr);
    else
        json_object_put(arr);
}

// Fills the camera's part of the record from the request; -1 when a value has the wrong
// type.
int fill_record(json_object *req, ipc_regional_pcnt *rec)
{
    if (cgi_json_opt_int(req, "chnid", &rec->chnid) != 0 || cgi_json_opt_int(req, "sensitivity", &rec->sensitivity) != 0)
        return -1;
    // b picks the key row and the array together: 0 is the minimum, 1 the maximum. With b = 1 and
    // i = 2, "maxObjWidth" goes to max_obj[2], so the table's rows must keep this order.
    for (int b = 0; b < 2; b++)
        for (int i = 0; i < 4; i++)
            if (cgi_json_opt_int(req, kObjKeys[b][i], &(b ? rec->max_obj : rec->min_obj)[i]) != 0)
                return -1;
    // The type is checked before the copy because the text later decides which channels receive
    // the actions.
    json_object *copy = qv_json_get(req, "copyChn");
    if (copy && !qv_json_is_text(copy))
        return -1;
    qv_copy_text(rec->copy_chn, qv_json_get_string(req, "copyChn"));
    json_object *regions = qv_json_get(req, "regional");
    // Runs over the record's four regions and not over the array's length; the position in the
    // array is the region's number.
    for (int i = 0; i < 4; i++) {
        json_object *e = qv_json_array_get(regions, static_cast<size_t>(i));
        regional_pcnt_region &r = rec->regions[i];
        if (cgi_json_opt_int(e, "enable", &r.enable) != 0)
            return -1;
        for (const region_int &k : kRegionInts)
            if (cgi_json_opt_int(e, k.key, &(r.*k.field)) != 0)
                return -1;
        cgi_web_get_text(e, "polygonX", r.polygon_x);
        cgi_web_get_text(e, "polygonY", r.polygon_y);
    }
    get_schedule_by_json_ipc(req, "effective", &rec->effective);
    return 0;
}

// Stores the actions of the regions the "action" array names; each region's whole stored
// reaction is then copied to the channels of mask. 0, or -1 when the database took none.
int save_actions(json_object *req, int chn, uint64_t mask)
{
    json_object *actions = qv_json_get(req, "action");
    size_t n = qv_json_array_len(actions);
    int rc = 0;
    // Stops at the shorter of the array and the region count, so surplus entries are ignored.
    for (size_t i = 0; i < n && i < QVDB_REGIONAL_PCNT_REGIONS; i++) {
        json_object *e = qv_json_array_get(actions, i);
        // json_object_object_add below needs an object. The first entry that is none ends the
        // loop, and the regions before it stay saved.
        if (!e || !json_object_is_type(e, json_type_object))
            break;
        const event_action_source &src = kRegionalPcntActions[i];
        int region = static_cast<int>(i);
        // The page names the channel beside the actions, not in them.
        json_object_object_add(e, "chnid", json_object_new_int(chn));
        // A value other than 0 after the save means failure. The copy is skipped for an empty mask
        // or a failed save, and a failure does not keep later regions from being saved.
        int stored = 0;
        event_action_save(src, region, e, 0, kActionAllKeys, &stored);
        if (stored != 0 || (mask && event_action_copy(src, region, chn, mask) != 0))
            rc = -1;
    }
    return rc;
}

} // namespace

void on_cgi_get_ipc_regional_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn = 0;
    if (!req || cgi_json_opt_int(req.get(), "chnid", &chn) != 0)
        return;
    // Nothing is answered here: on_cgi_get_ipc_regional_info_cb does that when the camera's record
    // arrives.
    cgi_core_query_channel(on_video_ipc_callback, REQ_CAMERA_REGIONAL_PCNT_GET, chn, CGI_ANSWER_JSON);
}

void on_cgi_get_ipc_regional_info_cb(int count, const void *payload)
{
    // The record is 28448 bytes, so it is kept on the heap and not on the stack.
    auto rec = std::make_unique<ipc_regional_pcnt>();
    if (!cgi_first_record(count, payload, rec.get()))
        return;
    JsonPtr owner(json_object_new_object());
    json_object *obj = owner.get();
    cgi_put_int(obj, "result", rec->result);
    cgi_put_int(obj, "chnid", rec->chnid);
    cgi_put_int(obj, "sensitivity", rec->sensitivity);
    for (int b = 0; b < 2; b++)
        for (int i = 0; i < 4; i++)
            cgi_put_int(obj, kObjKeys[b][i], (b ? rec->max_obj : rec->min_obj)[i]);
    json_object *regions = json_object_new_array();
    for (int i = 0; regions && i < 4; i++)
        if (json_object *o = region_json(rec->regions[i]))
            json_object_array_add(regions, o);
    // The array is handed over only once it is filled; from then on owner frees it with the rest
    // of the answer.
    add_array(obj, "regional", regions);
    add_array(obj, "effective", get_schedule_json_object_ipc(&rec->effective));
    json_object *actions = json_object_new_array();
    // The channel number comes from the reply, and region_actions tests its range before it reads
    // the database.
    for (int i = 0; actions && i < QVDB_REGIONAL_PCNT_REGIONS; i++)
        if (json_object *o = region_actions(rec->chnid, i))
            json_object_array_add(actions, o);
    add_array(obj, "action", actions);
    cgi_answer_json_done(obj, 1);
}

void on_cgi_set_ipc_regional_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? cgi_web_channel(req.get(), "chnid") : -1;
    auto rec = std::make_unique<ipc_regional_pcnt>();
    std::memset(rec.get(), 0, sizeof *rec);
    // A missing request gives chn -1, so the short circuit keeps fill_record from being called
    // with a null request.
    if (chn < 0 || fill_record(req.get(), rec.get()) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The actions are saved before the camera is called, so a database failure leaves the camera's
    // settings alone. If the camera refuses afterwards, the saved actions stay.
    if (save_actions(req.get(), chn, video_mask_from_text(rec->copy_chn, sizeof rec->copy_chn)) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    cgi_core_call(on_video_ipc_callback, REQ_CAMERA_REGIONAL_PCNT_SET, rec.get(), static_cast<int>(sizeof *rec),
                  CGI_ANSWER_JSON);
}

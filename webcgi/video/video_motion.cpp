// Motion detection pages: a channel's motion row, its actions and schedules, the camera's
// own detection switch and area map, and the copy of a channel's motion setup to others.
// Every change is announced with notice 1403 (or 1410 for a copy); none of the camera
// requests is waited for, except the map query of "/6098".

#include "webcgi/video/video_motion.h"

#include <cstring>
#include <memory>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_motion.h"
#include "platform/qvstd/qvstd_mask.h"
#include "webcgi/event_actions/action_model.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_records.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/handler.h"

namespace {

const char *const kDb = qvpath::kDatabase;
constexpr int64_t kIntMin = INT32_MIN;
constexpr int64_t kIntMax = INT32_MAX;

// "/6012": every key required, in the order the page's check names them.
constexpr cgi_field kMotionSetList[] = {
    CGI_FIELD(motion_info, chnid, "camId", CGI_FIELD_REQUIRED, 0, 63),
    CGI_FIELD(motion_info, enable, "enable", CGI_FIELD_REQUIRED, 0, 2),
    CGI_FIELD(motion_info, sensitivity, "sensitivity", CGI_FIELD_REQUIRED, 0, kIntMax),
    CGI_TEXT(motion_info, triChannels, "triChannels", CGI_FIELD_REQUIRED),
    CGI_FIELD(motion_info, triAlarms, "triAlarms", CGI_FIELD_REQUIRED, 0, kIntMax),
    CGI_FIELD(motion_info, interval, "interval", CGI_FIELD_REQUIRED, 0, kIntMax),
    CGI_TEXT(motion_info, motionTable, "motionTable", CGI_FIELD_REQUIRED),
    CGI_FIELD(motion_info, enableQV, "enableQV", CGI_FIELD_REQUIRED, kIntMin, kIntMax),
};
constexpr cgi_field_map kMotionSetFields = cgi_fields(kMotionSetList, sizeof(motion_info));

// "/6113" and "/6114": absent keys read as 0 (the row's fields are cleared first).
constexpr cgi_field kMotionScheList[] = {
    CGI_FIELD(motion_info, chnid, "camId", CGI_FIELD_REQUIRED, 0, 63),
    CGI_FIELD(motion_info, sensitivity, "sensitivity", 0, kIntMin, kIntMax),
    CGI_FIELD(motion_info, enableQV, "enableQV", 0, kIntMin, kIntMax),
    CGI_FIELD(motion_info, enable, "enable", 0, kIntMin, kIntMax),
    CGI_FIELD(motion_info, triAlarms, "triAlarms", 0, kIntMin, kIntMax),
    CGI_FIELD(motion_info, interval, "interval", 0, kIntMin, kIntMax),
};
constexpr cgi_field_map kMotionScheFields = cgi_fields(kMotionScheList, sizeof(motion_info));

constexpr cgi_field kMotionBaseList[] = {
    CGI_FIELD(motion_info, chnid, "camId", CGI_FIELD_REQUIRED, 0, 63),
    CGI_FIELD(motion_info, sensitivity, "sensitivity", 0, kIntMin, kIntMax),
    CGI_TEXT(motion_info, triChannels, "triChannels", 0),
    CGI_FIELD(motion_info, triAlarms, "triAlarms", 0, kIntMin, kIntMax),
    CGI_FIELD(motion_info, interval, "interval", 0, kIntMin, kIntMax),
    CGI_FIELD(motion_info, enableQV, "enableQV", 0, kIntMin, kIntMax),
};
constexpr cgi_field_map kMotionBaseFields = cgi_fields(kMotionBaseList, sizeof(motion_info));

// "/6118": the e-mail action's enable and interval (absent: 0).
constexpr cgi_field kMotionEmailList[] = {
    CGI_FIELD(motion_info, email_enable, "enable", 0, kIntMin, kIntMax),
    CGI_FIELD(motion_info, email_interval, "interval", 0, kIntMin, kIntMax),
};
constexpr cgi_field_map kMotionEmailFields = cgi_fields(kMotionEmailList, sizeof(motion_info));

// "/6119": type 1 takes the trigger channels, type 2 the alarm outputs (absent: 0).
constexpr cgi_field kMotionChannelsList[] = {CGI_TEXT(motion_info, triChannels, "triChannels", 0)};
constexpr cgi_field_map kMotionChannelsFields = cgi_fields(kMotionChannelsList, sizeof(motion_info));
constexpr cgi_field kMotionAlarmsList[] = {CGI_FIELD(motion_info, triAlarms, "triAlarms", 0, kIntMin, kIntMax)};
constexpr cgi_field_map kMotionAlarmsFields = cgi_fields(kMotionAlarmsList, sizeof(motion_info));

// The row's own fields in the answer of "/6010"; the action keys come from the model.
constexpr cgi_field kMotionOwnList[] = {
    CGI_FIELD(motion_info, sensitivity, "sensitivity", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(motion_info, enableQV, "enableQV", CGI_FIELD_OUT, 0, 0),
    CGI_TEXT(motion_info, motionTable, "motionTable", CGI_FIELD_OUT),
    CGI_FIELD(motion_info, email_enable, "email_enable", CGI_FIELD_OUT, 0, 0),
};
constexpr cgi_field_map kMotionOwnFields = cgi_fields(kMotionOwnList, sizeof(motion_info));

const char *const kMotionAnswerKeys[] = {
    "chnid", "enable", "sensitivity", "triChannels", "triAlarms", "interval", "enableQV", "motionTable",
    "email_enable", "email_interval", "email_pic_enable", "tri_channels_pic", "ptz_interval", "alarmout_interval",
    "http_notification_interval", "effective", "audible", "email", "ptz", "triChnAlarms", "white", "whiteInfo",
    "white_interval", "warningLight", "warningLightInfo", "warning_light_interval", "httpSche", "httpParams",
    "audioId", "audioIdMask", "ptzParams",
};

// "/6112": the batch record from the request (absent numbers 0, the map cut to 299).
constexpr cgi_field kMotionBatchList[] = {
    CGI_FIELD(ipc_motion_batch, channel, "chnid", CGI_FIELD_REQUIRED, 0, 63),
    CGI_FIELD(ipc_motion_batch, enableQV, "enableQV", 0, kIntMin, kIntMax),
    CGI_FIELD(ipc_motion_batch, sensitivity, "sensitivity", 0, kIntMin, kIntMax),
    CGI_FIELD(ipc_motion_batch, enableAI, "enableAI", 0, kIntMin, kIntMax),
    CGI_FIELD(ipc_motion_batch, detection, "detection", 0, kIntMin, kIntMax),
    CGI_TEXT(ipc_motion_batch, map, "motionTable", 0),
};
constexpr cgi_field_map kMotionBatchFields = cgi_fields(kMotionBatchList, sizeof(ipc_motion_batch));

// Answer 8206, keys in the page's order.
constexpr cgi_field kMotionMapList[] = {
    CGI_TEXT(ipc_motion_map, map, "map", CGI_FIELD_OUT),
    CGI_FIELD(ipc_motion_map, sensitivity, "sensitivity", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(ipc_motion_map, result, "result", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(ipc_motion_map, enable, "enable", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(ipc_motion_map, modelType, "modelType", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(ipc_motion_map, fishdisplay, "fishdisplay", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(ipc_motion_map, fishtransfer, "fishtransfer", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(ipc_motion_map, fishinstall, "fishinstall", CGI_FIELD_OUT, 0, 0),
    CGI_FIELD(ipc_motion_map, enableAI, "enableAI", CGI_FIELD_OUT, 0, 0),
};
constexpr cgi_field_map kMotionMapFields = cgi_fields(kMotionMapList, sizeof(ipc_motion_map));

void answer_ok() { cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"); }

void motion_changed(int32_t chn)
{
    cgi_core_notify(on_video_ipc_callback, REQ_MOTION_CHANGED, &chn, static_cast<int>(sizeof chn));
}

void log_motion(int chn) { cgi_send_op_log(on_video_ipc_callback, OP_LOG_SUB_SETTINGS, OP_LOG_PARAM_MOTION, chn); }

// The trigger-channel text was replaced: the mask follows it.
void motion_mask_from_text(motion_info *row)
{
    row->triChannels[sizeof row->triChannels - 1] = '\0';
    row->tri_mask = get_channel_mask(row->triChannels);
}

// The camera's own detection: on with a whole-day schedule, or off.
void camera_switch(int32_t chn, int32_t enable_qv)
{
    ipc_motion_enable en;
    std::memset(&en, 0, sizeof en);
    en.channel = chn;
    en.enable = enable_qv == 1 ? 1 : 0;
    cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_MOTION_ENABLE_SET, &en, static_cast<int>(sizeof en));
    if (en.enable != 1)
        return;
    ipc_motion_schedule s;
    std::memset(&s, 0, sizeof s);
    s.channel = chn;
    fill_ipc_fullday_schedule(&s);
    cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_MOTION_SCHEDULE_SET, &s, static_cast<int>(sizeof s));
}

// The source number under key: absent reads as 0; anything but an integer 0..63 is -1.
int action_channel(json_object *req, const char *key)
{
    json_object *v = qv_json_get(req, key);
    int32_t chn = 0;
    if (v && cgi_json_int_in(v, 0, 63, &chn) != 0)
        return -1;
    return chn;
}

// Reads channel chn's row, clears the fields of map (none when null), and fills them from
// req (absent keys stay 0). -1 when req fails the map.
int motion_row_from(json_object *req, const cgi_field_map *map, int chn, motion_info *row)
{
    std::memset(row, 0, sizeof *row);
    read_motion(kDb, row, chn);
    motion_info changed = *row;
    for (uint32_t i = 0; map && i < map->count; i++)
        std::memset(reinterpret_cast<unsigned char *>(&changed) + map->fields[i].offset, 0, map->fields[i].size);
    if (map && cgi_fields_from_json(*map, req, &changed) != 0)
        return -1;
    *row = changed;
    row->chnid = chn;
    return 0;
}

// Stores a page's row; a write the database refused is answered as an error.
bool store_motion(const motion_info &row)
{
    if (write_motion(kDb, &row) == 0)
        return true;
    cgi_error_to_webserver(CGI_ANSWER_TEXT);
    return false;
}

// A page's row (null: kept) and one of its schedules (null: kept), stored together.
struct motion_store {
    const motion_info *row;
    const week_schedule *schedule;
    int (*write_schedule)(const char *, const week_schedule *, int);
    int chn;
};

int motion_store_all(void *ctx)
{
    const motion_store &m = *static_cast<const motion_store *>(ctx);
    if (m.row && write_motion(kDb, m.row) != 0)
        return -1;
    return m.schedule ? m.write_schedule(kDb, m.schedule, m.chn) : 0;
}

// As store_motion, for a row and a schedule that land together or not at all.
bool store_motion_with_schedule(const motion_store &m)
{
    motion_store copy = m;
    if (qvdb_transaction(kDb, motion_store_all, &copy) == 0)
        return true;
    cgi_error_to_webserver(CGI_ANSWER_TEXT);
    return false;
}

// The end of the pages that log their change.
void logged_change_done(int chn)
{
    motion_changed(chn);
    log_motion(chn);
    answer_ok();
}

// "/6113" and "/6114": a channel within the rows the database holds, else -1.
int stored_channel(json_object *req)
{
    auto rows = std::make_unique<motion_info[]>(QVDB_MOTION_CHANNELS);
    int count = 0;
    read_motions(kDb, rows.get(), &count);
    int chn = cgi_web_channel(req, "camId");
    return chn >= 0 && chn < count ? chn : -1;
}

// A schedule page that stores one motion schedule of the channel under "camId".
struct schedule_page {
    int (*write)(const char *, const week_schedule *, int);
    int8_t refusal;                   // answered for a channel outside 0..63
    const cgi_field_map *row_fields;  // row fields set before the schedule, or null
};

void set_motion_schedule(char *data, const schedule_page &page)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    int chn = cgi_web_channel(req.get(), "camId");
    motion_info row;
    if (chn < 0 || (page.row_fields && motion_row_from(req.get(), page.row_fields, chn, &row) != 0)) {
        if (page.refusal != CGI_ANSWER_NONE)
            cgi_error_to_webserver(page.refusal);
        return;
    }
    auto ws = std::make_unique<week_schedule>();
    // Without a schedule array the stored schedule stays.
    bool given = get_schedule_by_json(req.get(), "schedule", ws.get()) == 0;
    if (!store_motion_with_schedule({page.row_fields ? &row : nullptr, given ? ws.get() : nullptr, page.write, chn}))
        return;
    motion_changed(chn);
    answer_ok();
}

} // namespace

void fill_ipc_fullday_schedule(ipc_motion_schedule *s)
{
    if (!s)
        return;
    for (int d = 0; d < 7; d++) {
        ipc_motion_day &day = s->day[d];
        day.wday = d;
        day.enable = 1;
        for (ipc_motion_section &sec : day.section)
            sec = {0, 0, 24, 0};
    }
}

int check_movedetect_info(json_object *obj) { return cgi_fields_check(kMotionSetFields, obj); }

int check_motion_map_info(json_object *obj)
{
    return cgi_json_int_in(qv_json_get(obj, "id"), 0, kIntMax, nullptr);
}

void on_get_movedetect_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? action_channel(req.get(), "chnid") : -1;
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    motion_info row;
    std::memset(&row, 0, sizeof row);
    read_motion(kDb, &row, chn);
    JsonPtr obj(json_object_new_object());
    event_action_answer({&kMotionActions, 0, chn, &row, &kMotionOwnFields}, kMotionAnswerKeys, obj.get());
    cgi_answer_json(obj.get());
}

void OnGetMotionSchedule(char *data) { get_event_schedule(data, read_motion_audible_schedule, schedule_numbers::any); }

void on_set_movedetect_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_movedetect_info);
    if (!req)
        return;
    int chn = cgi_web_channel(req.get(), "camId");
    motion_info row;
    // Every other field (e-mail, intervals, alarm outputs, pictures, audio) keeps its value.
    if (motion_row_from(req.get(), &kMotionSetFields, chn, &row) != 0)
        return;
    motion_mask_from_text(&row);
    if (!store_motion(row))
        return;
    motion_changed(chn);

    ipc_motion_map map;
    std::memset(&map, 0, sizeof map);
    qv_copy_text(map.map, qv_json_get_string(req.get(), "motionTable"));
    map.sensitivity = row.sensitivity;
    map.channel = chn;
    cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_MOTION_MAP_SET, &map, static_cast<int>(sizeof map));
    camera_switch(chn, row.enableQV);
    log_motion(chn);
    answer_ok();
}

void OnSetMotionSchedule(char *data) { set_motion_schedule(data, {write_motion_schedule, CGI_ANSWER_NONE, nullptr}); }

void on_set_move_effective_sche(char *data)
{
    set_motion_schedule(data, {write_motion_effective_schedule, CGI_ANSWER_TEXT, nullptr});
}

void on_set_move_ptz_sche(char *data) { set_motion_schedule(data, {write_motion_ptz_schedule, CGI_ANSWER_TEXT, nullptr}); }

void on_set_move_email_sche(char *data)
{
    set_motion_schedule(data, {write_motion_email_schedule, CGI_ANSWER_TEXT, &kMotionEmailFields});
}

void on_get_move_effective_sche(char *data) { get_event_schedule(data, read_motion_effective_schedule, schedule_numbers::any); }
void on_get_move_email_sche(char *data) { get_event_schedule(data, read_motion_email_schedule, schedule_numbers::any); }
void on_get_move_ptz_sche(char *data) { get_event_schedule(data, read_motion_ptz_schedule, schedule_numbers::any); }

void on_set_movedetect_sche_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? stored_channel(req.get()) : -1;
    motion_info row;
    if (chn < 0 || motion_row_from(req.get(), &kMotionScheFields, chn, &row) != 0)
        return;
    auto ws = std::make_unique<week_schedule>();
    bool given = get_schedule_by_json(req.get(), "schedule", ws.get()) == 0;
    if (!store_motion_with_schedule({&row, given ? ws.get() : nullptr, write_motion_schedule, chn}))
        return;
    motion_changed(chn);
    motion_changed(chn);
    camera_switch(chn, row.enableQV);
    answer_ok();
}

void on_set_movedetect_base_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? stored_channel(req.get()) : -1;
    motion_info row;
    if (chn < 0 || motion_row_from(req.get(), &kMotionBaseFields, chn, &row) != 0)
        return;
    motion_mask_from_text(&row);
    if (store_motion(row))
        logged_change_done(chn);
}

void on_set_move_others(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    int chn = cgi_web_channel(req.get(), "camId");
    int32_t type = 0;
    json_object *jtype = qv_json_get(req.get(), "type");
    if (chn >= 0 && jtype && cgi_json_int_in(jtype, kIntMin, kIntMax, &type) != 0)
        chn = -1;
    // Any other type writes the row back as it was.
    const cgi_field_map *map = type == 1 ? &kMotionChannelsFields : type == 2 ? &kMotionAlarmsFields : nullptr;
    motion_info row;
    if (chn < 0 || motion_row_from(req.get(), map, chn, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    motion_mask_from_text(&row);
    if (store_motion(row))
        logged_change_done(chn);
}

void on_set_move_action(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req || action_channel(req.get(), "chnid") < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // This page carries neither the HTTP notification nor the PTZ rows.
    const uint32_t keys = kActionAllKeys & ~(action_bit(action_key::http_sche) | action_bit(action_key::http_params) |
                                             action_bit(action_key::http_interval) |
                                             action_bit(action_key::ptz_params));
    int stored = -1;
    if (event_action_values_valid(kMotionActions, keys, req.get()))
        event_action_save(kMotionActions, 0, req.get(), 0, keys, &stored);
    if (stored != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    answer_ok();
}

void on_set_movedetect_batch_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    ipc_motion_batch batch;
    std::memset(&batch, 0, sizeof batch);
    // A channel outside 0..63 would name a row that does not exist: nothing is sent.
    if (cgi_fields_from_json(kMotionBatchFields, req.get(), &batch) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    const int chn = batch.channel;
    // A missing dialog saves nothing; a save the database refused stops the page.
    json_object *dialog = qv_json_get(req.get(), "dialog");
    int stored = 0;
    if (dialog && !event_action_values_valid(kMotionActions, kActionAllKeys, dialog)) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    if (dialog)
        save_motion_dialog_data(dialog, &stored);

    const uint64_t mask = get_copy_flag_by_json(req.get(), "copyChn", "copyCnt");
    ipc_motion_schedule sched;
    std::memset(&sched, 0, sizeof sched);
    fill_ipc_fullday_schedule(&sched);
    ipc_motion_enable en;
    std::memset(&en, 0, sizeof en);
    for (int n = 0; n < 64; n++) {
        if (!((mask >> n) & 1))
            continue;
        batch.ids[batch.cnt++] = n;
        en.ids[en.cnt++] = n;
        sched.ids[sched.cnt++] = n;
    }
    en.enable = batch.enableQV == 1 ? 1 : 0;
    en.channel = chn;

    // The whole motion setup of the channel, with the page's sensitivity and switch, goes to
    // every ticked channel in one transaction.
    motion_info row;
    std::memset(&row, 0, sizeof row);
    read_motion(kDb, &row, chn);
    row.chnid = chn;
    row.sensitivity = batch.sensitivity;
    row.enableQV = batch.enableQV;
    if (stored != 0 || event_action_copy(kMotionActions, 0, chn, mask, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }

    send_batch_log_info(4, OP_LOG_SUB_SETTINGS, OP_LOG_PARAM_MOTION, mask);
    cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_MOTION_BATCH_SET, &batch, static_cast<int>(sizeof batch));
    cgi_core_notify_chn_mask(on_video_ipc_callback, REQ_MOTION_MASK_CHANGED, mask);
    cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_MOTION_ENABLE_SET, &en, static_cast<int>(sizeof en));
    if (batch.enableQV == 1)
        cgi_core_notify(on_video_ipc_callback, REQ_CAMERA_MOTION_SCHEDULE_BATCH_SET, &sched,
                        static_cast<int>(sizeof sched));
    answer_ok();
}

void on_get_motion_map(char *data)
{
    JsonPtr req = cgi_web_json(data, check_motion_map_info);
    if (!req)
        return;
    // Numbers above 63 go on as given: the core service answers for the cameras it knows.
    cgi_core_query_channel(on_video_ipc_callback, REQ_CAMERA_MOTION_MAP_GET, qv_json_get_int(req.get(), "id"),
                           CGI_ANSWER_TEXT);
}

void on_get_motion_map_cb(int count, const void *payload)
{
    ipc_motion_map rec;
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_fields_to_json(kMotionMapFields, &rec, obj.get());
    cgi_answer_json_done(obj.get(), 1);
}

// The motion detection inside a camera (read, set with copies) and the search of a camera's
// own log, relayed through the core service.

#include <memory>
#include <string>

#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/camera/events/camera_events.h"
#include "webcgi/frontend/action_rows_json.h"

namespace {

#define R ipc_motion_detect_info
// The schedule and isNtPlatform are not in this table: both handlers treat the schedule
// separately, and isNtPlatform is only written to the answer, never taken from a request.
const cgi_field kMotionFields[] = {
    CGI_FIELD(R, chnid, "chnid", CGI_FIELD_OUT, 0, 63),
    CGI_FIELD(R, enable, "enable", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, sensitivity, "sensitivity", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, minsize, "minsize", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, mintime, "mintime", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, adaptability, "adaptability", 0, INT32_MIN, INT32_MAX),
    CGI_TEXT(R, map_mask, "map_mask", 0),
};
#undef R
const cgi_field_map kMotionMap = cgi_fields(kMotionFields, sizeof(ipc_motion_detect_info));

#define R ipc_log_search_req
const cgi_field kLogSearchFields[] = {
    CGI_FIELD(R, chnid, "chnid", CGI_FIELD_REQUIRED, 0, 63),
    CGI_FIELD(R, mainType, "mainType", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(R, subType, "subType", 0, INT32_MIN, INT32_MAX),
    CGI_TEXT(R, time, "time", 0),
};
#undef R

} // namespace

const cgi_field_map kIpcLogSearchMap = cgi_fields(kLogSearchFields, sizeof(ipc_log_search_req));

void on_set_ipc_motion(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int chn = req ? cgi_web_channel(req.get(), "chnid") : -1;
    // The record is 28048 bytes, nearly all of it the week schedule, so it is held on the heap
    // rather than the stack.
    auto msg = std::make_unique<ipc_motion_set_req>();
    std::memset(msg.get(), 0, sizeof *msg);
    // A number given as text or a fraction is refused, never sent as 0.
    if (chn < 0 || cgi_fields_from_json(kMotionMap, req.get(), &msg->info) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The channel comes from cgi_web_channel, which has already been tested above, and is set
    // after the field map has run.
    msg->info.chnid = chn;
    get_schedule_by_json_ipc(req.get(), "effective", &msg->info.effective);
    // The channel's own bit is always added, even when no copies are named. With chn 3 and a copy
    // mask of 0x21, the result is 0x21 | 0x08 = 0x29. The constant must be 64 bits wide, since
    // shifting a plain int would fail for channels from 32 up.
    msg->chn_mask = get_copy_flag_by_json(req.get(), "copyChn", "copyCnt") | (1ULL << chn);
    cgi_core_call(on_camera_ipc_callback, REQ_IPC_MOTION_SET, msg.get(), static_cast<int>(sizeof *msg),
                  CGI_ANSWER_JSON);
}

void on_get_ipc_motion_cb(int count, const void *payload)
{
    auto rec = std::make_unique<ipc_motion_detect_info>();
    JsonPtr obj;
    // The object is created only once a record has been accepted. If either step fails, the else
    // branch sends the error, so the page gets one answer and not two.
    if (cgi_first_record(count, payload, rec.get()) && (obj = JsonPtr(json_object_new_object()))) {
        cgi_fields_to_json(kMotionMap, rec.get(), obj.get());
        json_object_object_add(obj.get(), "effective", get_schedule_json_object_ipc(&rec->effective));
        cgi_put_int(obj.get(), "isNtPlatform", rec->isNtPlatform);
        cgi_answer_json(obj.get());
    } else {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    }
    // Reached from both branches, so the wait is marked as done after an error too.
    cgi_callback_done(1);
}

// on_cgi_res_cb both answers and marks the callback as done, so nothing more may be sent or marked
// here.
void on_set_ipc_motion_cb(int count, const void *payload)
{
    on_cgi_res_cb(count, payload);
}

// Here count is a number of bytes, not of records. The bytes are copied into a string to gain the
// closing NUL that the writer's C string needs; a NUL among them would end the answer early. An
// empty result is answered as an error.
void on_search_ipc_log_cb(int count, const void *payload)
{
    // The camera's text carries no NUL of its own: exactly count bytes.
    if (count > 0 && payload)
        cgi_writeback_webserver(CGI_ANSWER_TEXT, std::string(static_cast<const char *>(payload),
                                                             static_cast<size_t>(count)).c_str());
    else
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
    cgi_callback_done(1);
}

// Passes the core's result on unjudged: a first int of -1 is answered as {"res": -1}, not as an
// error. The error answer is kept for a missing record or a failed allocation.
void on_cgi_res_cb(int count, const void *payload)
{
    int32_t res = 0;
    JsonPtr obj;
    if (cgi_first_record(count, payload, &res) && (obj = JsonPtr(json_object_new_object()))) {
        cgi_put_int(obj.get(), "res", res);
        cgi_answer_json(obj.get());
    } else {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    }
    cgi_callback_done(1);
}

void on_cgi_set_report_auto_backup_cb(int, const void *)
{
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "res", 0);
    // With no record to test, the error answer depends on whether sending the object succeeded.
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}


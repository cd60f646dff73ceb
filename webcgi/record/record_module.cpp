// The record module serves the recording settings ("/6030" to "/6047"): holidays, each
// channel's recording schedule and mode, and the advanced recording settings. This file is
// its frame: its table of web resources and its answer table.

#include "webcgi/record/record.h"

#include "webcgi/frontend/relay.h"
#include "webcgi/record/record_handlers.h"
#include "webcgi/record/record_records.h"

namespace {

const WebResEntry kRecordWebRes[] = {
    {"/6030", on_get_holiday_info, web_right::storage},
    {"/6031", on_set_holiday_info, web_right::storage},
    {"/6040", on_get_record_info, web_right::storage},
    {"/6041", on_set_record_info, web_right::storage},
    {"/6042", on_get_record_mode_info, web_right::storage},
    {"/6043", on_set_record_mode_info, web_right::storage},
    {"/6044", on_get_record_advanced_info, web_right::storage},
    {"/6045", on_set_record_advanced_info, web_right::storage},
    CGI_RELAY("/6046", web_right::storage, on_record_ipc_callback, .code = REQ_CAMERA_ANR_SUPPORT_GET,
              .input = relay_input::chn_text, .silence = CGI_ANSWER_JSON),
    CGI_RELAY("/6047", web_right::storage, on_record_ipc_callback, .code = REQ_CHANNEL_STREAM_INFO_GET,
              .input = relay_input::none, .silence = CGI_ANSWER_JSON),
};

const cgi_answer kRecordAnswers[] = {
    {7285, sizeof(camera_anr_result), on_set_camera_anr_cb, 0},
    {7286, sizeof(anr_support_info), on_get_anr_support_cb, 0},
    {8218, sizeof(channel_stream_info), on_get_channel_stream_info_cb, 0},
};

} // namespace

CGI_MODULE(record, on_record_ipc_callback, kRecordWebRes, kRecordAnswers)

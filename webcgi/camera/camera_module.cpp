// The camera module serves the cameras themselves ("/2000" to "/2082"): the camera list,
// adding, editing, deleting and searching cameras, their logins, streams, image and
// day/night parameters, camera-side features, and the camera event sources (people
// counting, POS, face). This file is its frame: its table of web resources and the answer
// dispatcher that every one of its requests names.

#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/camera/events/camera_events.h"
#include "webcgi/camera/params/cam_param_handlers.h"
#include "webcgi/camera/features/feature_handlers.h"
#include "webcgi/camera/streams/stream_handlers.h"

namespace {

// Paths are added here as their handlers are built.
const WebResEntry kCameraWebRes[] = {
    {"/2000", on_get_ipc_info, web_right::camera},
    {"/2001", on_get_ipc_list, web_right::camera},
    {"/2003", on_edit_ipc, web_right::camera},
    {"/2004", on_add_ipc, web_right::camera},
    {"/2005", on_delete_ipc, web_right::camera},
    {"/2006", on_search_ipc, web_right::camera},
    {"/2007", on_get_ipc_list2, web_right::camera},
    {"/2008", on_get_ipc_protocols, web_right::camera},
    {"/2012", on_get_ipc_names, web_right::camera},
    {"/2014", on_test_ipc, web_right::camera},
    {"/2015", on_test_ipc_http, web_right::camera},
    {"/2016", on_get_poe_password, web_right::camera},
    {"/2017", on_set_ipc_login, web_right::camera},
    {"/2018", on_get_max_poe_num, web_right::camera},
    {"/2029", on_web_get_channels_model, web_right::camera},
    {"/2031", on_set_ipc_transport, web_right::camera},
    {"/2034", on_get_ipv6_support, web_right::camera},
    // Camera-side settings relayed through the core service.
    CGI_RELAY("/2019", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_IMAGE_ENHANCEMENT_GET,
              .input = relay_input::record, .fields = &kCamChannelReqFields, .refusal = CGI_ANSWER_TEXT),
    {"/2020", on_set_ipc_ipcimage_enhancement, web_right::camera},
    CGI_RELAY("/2021", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_IMAGE_DISPLAY_GET,
              .input = relay_input::record, .fields = &kCamChannelReqFields, .refusal = CGI_ANSWER_TEXT),
    {"/2022", on_set_ipc_ipcimage_display, web_right::camera},
    {"/2023", on_get_ipc_common_param, web_right::camera},
    {"/2024", on_set_ipc_common_param, web_right::camera},
    CGI_RELAY("/2025", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_MODEL_TYPE_GET,
              .input = relay_input::record, .fields = &kCamChannelReqFields, .refusal = CGI_ANSWER_TEXT),
    CGI_RELAY("/2026", web_right::camera, on_camera_ipc_callback, .code = REQ_GUI_COMMAND,
              .input = relay_input::record, .fields = &kGuiCommandFields, .refusal = CGI_ANSWER_TEXT),
    CGI_RELAY("/2027", web_right::camera, on_camera_ipc_callback, .code = REQ_CHIP_CODE_GET),
    CGI_RELAY("/2028", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_MOTION_STATUS_GET),
    {"/2035", on_get_event_effective_schedules, web_right::camera},
    {"/2036", on_set_event_effective_schedules, web_right::camera},
    CGI_RELAY("/2037", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_DAY_NIGHT_GET,
              .input = relay_input::chn_json, .key = "id", .silence = CGI_ANSWER_JSON,
              .refusal = CGI_ANSWER_JSON),
    {"/2038", on_set_ipc_image_day_night_template, web_right::camera},
    CGI_RELAY("/2039", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_AREA_GET,
              .input = relay_input::chn_json, .key = "id", .silence = CGI_ANSWER_JSON,
              .refusal = CGI_ANSWER_JSON),
    {"/2040", on_set_ipc_areas, web_right::camera},
    CGI_RELAY("/2041", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_SCHEDULE1_GET,
              .input = relay_input::chn_json, .key = "id", .silence = CGI_ANSWER_JSON,
              .refusal = CGI_ANSWER_JSON),
    {"/2042", on_set_ipc_schedule1, web_right::camera},
    CGI_RELAY("/2043", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_EXPOSURE_SCHEDULE_GET,
              .input = relay_input::chn_json, .key = "id", .silence = CGI_ANSWER_JSON,
              .refusal = CGI_ANSWER_JSON),
    {"/2044", on_set_ipc_exposure_schedule, web_right::camera},
    CGI_RELAY("/2045", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_SCHEDULE3_GET,
              .input = relay_input::chn_json, .key = "id", .silence = CGI_ANSWER_JSON,
              .refusal = CGI_ANSWER_JSON),
    {"/2046", on_set_ipc_schedule3, web_right::camera},
    {"/2047", on_set_ipc_image_day_night, web_right::camera},
    {"/2048", on_set_exposure_list, web_right::camera},
    {"/2049", on_get_exposure_list, web_right::camera},
    CGI_RELAY("/2050", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_AREA_DELETE,
              .input = relay_input::record, .wait = relay_wait::nowait, .fields = &kAreaDeleteFields,
              .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON, .sent = "OK"),
    CGI_RELAY("/2051", web_right::camera, on_camera_ipc_callback, .code = REQ_IPC_MOTION_GET,
              .input = relay_input::chn_json, .key = "chnid", .silence = CGI_ANSWER_JSON,
              .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    {"/2052", on_set_ipc_motion, web_right::camera},
    CGI_RELAY("/2053", web_right::camera, on_camera_ipc_callback, .code = REQ_IPC_LOG_SEARCH,
              .input = relay_input::record, .fields = &kIpcLogSearchMap, .silence = CGI_ANSWER_TEXT,
              .refusal = CGI_ANSWER_TEXT, .unparsed = CGI_ANSWER_TEXT),
    {"/2066", on_cgi_get_peoplecnt_settings, web_right::camera},
    {"/2067", on_cgi_set_peoplecnt_settings, web_right::camera},
    {"/2069", on_cgi_get_peoplecnt_action, web_right::camera},
    {"/2070", on_cgi_set_peoplecnt_action, web_right::camera},
    {"/2071", on_cgi_set_peoplecnt_db_reset, web_right::camera},
    {"/2072", on_cgi_set_peoplecnt_liveview_reset, web_right::camera},
    {"/2073", on_cgi_get_pos_info, web_right::camera},
    {"/2074", on_cgi_set_pos_info, web_right::camera},
    {"/2075", on_cgi_get_report_auto_backup, web_right::camera},
    {"/2076", on_cgi_set_report_auto_backup, web_right::camera},
    {"/2077", on_cgi_set_face_config, web_right::camera},
    // Camera streams, the recording calendar and camera readdressing.
    {"/2009", on_get_ipc_stream, web_right::camera},
    {"/2010", on_set_ipc_stream, web_right::camera},
    {"/2013", on_get_record_calendar, web_right::camera},
    {"/2030", on_set_ipc_stream_batch, web_right::camera},
    {"/2011", on_set_ipc_network, web_right::camera},
    {"/2032", on_set_ipc_network_batch, web_right::camera},
    {"/2033", on_get_ipc_network_batch_result, web_right::camera},
    // Batch camera firmware upgrade; the image posted to "/2079" is stored by the web server.
    {"/2078", on_start_ipc_upgrade_batch, web_right::camera},
    {"/2079", on_ipc_upgrade_batch_upload, web_right::camera, web_upload::stored},
    {"/2080", on_start_ipc_online_upgrade_batch, web_right::camera},
    {"/2081", on_stop_ipc_upgrade_batch, web_right::camera},
    {"/2082", on_ipc_upgrade_upload_done, web_right::camera},
    // Single camera features.
    CGI_RELAY("/2054", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_AUTO_TRACKING_GET, .input = relay_input::chn_json,
              .key = "chnid", .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    {"/2055", on_cgi_set_auto_tracking_status, web_right::camera},
    CGI_RELAY("/2056", web_right::camera, on_camera_ipc_callback, .code = REQ_PTZ_SUPPORT_GET, .input = relay_input::chn_json,
              .key = "chnid", .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    CGI_RELAY("/2057", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_TYPE_GET, .input = relay_input::chn_json,
              .key = "chnid", .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    CGI_RELAY("/2058", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_WATERMARK_GET, .input = relay_input::chn_json,
              .key = "chnid", .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    {"/2059", on_cgi_set_watermark, web_right::camera},
    CGI_RELAY("/2060", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_EVENT_STREAM_GET, .input = relay_input::record,
              .fields = &kEventStreamReqFields, .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    CGI_RELAY("/2061", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_EVENT_STREAM_SET, .input = relay_input::record,
              .fields = &kEventStreamSetFields, .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    CGI_RELAY("/2062", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_LPR_NIGHT_MODE_GET, .input = relay_input::chn_json,
              .key = "chnid", .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    CGI_RELAY("/2063", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_AUDIO_GET, .input = relay_input::chn_json,
              .key = "chnid", .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    {"/2064", on_cgi_set_ipc_audio_info, web_right::camera},
    CGI_RELAY("/2065", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_SYSTEM_INFO_GET, .input = relay_input::chn_json,
              .key = "chnid", .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    CGI_RELAY("/2068", web_right::camera, on_camera_ipc_callback, .code = REQ_CAMERA_CUSTOM_PARAM_GET, .input = relay_input::record,
              .fields = &kCustomParamFields, .silence = CGI_ANSWER_JSON, .refusal = CGI_ANSWER_TEXT, .unparsed = CGI_ANSWER_JSON),
};

// The answer table below names each of these decoders once, so the names have to be introduced
// before it. Each line pairs one name with an existing decoder: the first ten with on_cgi_res_cb,
// the last three with cam_decode_status_text. All thirteen stand in rows of record size 4, so
// their answers carry one 4-byte record each. Keeping a separate name per answer lets a single row
// move to a decoder of its own without touching the others. If an answer's record grows beyond 4
// bytes, its row's size and its pairing here have to change together.
CGI_DECODER_LIKE(on_cgi_set_watermark_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_cgi_set_ipc_event_stream_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_cgi_get_ptz_support_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_cgi_set_pos_info_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_cgi_set_peoplecnt_settings_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_cgi_set_peoplecnt_db_reset_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_cgi_set_peoplecnt_liveview_reset_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_cgi_set_peoplecnt_action_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_cgi_set_auto_tracking_status_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_start_ipc_upgrade_batch_cb, on_cgi_res_cb)
CGI_DECODER_LIKE(on_set_ipc_ipcimage_enhancement_cb, cam_decode_status_text)
CGI_DECODER_LIKE(on_set_ipc_ipcimage_display_cb, cam_decode_status_text)
CGI_DECODER_LIKE(on_set_ipc_common_param_cb, cam_decode_status_text)

// Record size 1 passes the byte length itself as the count. A null decoder marks an answer
// whose decoder is not built yet; it is dropped like an unknown code. Two codes share a
// decoder only where the core service gives one answer under either (8202 and 8227, 9002
// and 9003).
const cgi_answer kCameraAnswers[] = {
    {6213, 44, on_cgi_get_watermark_cb},
    {6216, 4, on_cgi_set_watermark_cb},
    {6217, 24, on_cgi_get_ipc_event_stream_cb},
    {6218, 4, on_cgi_set_ipc_event_stream_cb},
    {6219, 8, on_cgi_get_ipc_lpr_night_mode_cb},
    {6262, 4, on_cgi_get_ptz_support_cb},
    {6421, 4, on_cgi_set_pos_info_cb},
    {6423, CGI_BYTES, on_cgi_set_report_auto_backup_cb},
    {7290, 4, on_cgi_set_peoplecnt_settings_cb},
    {7291, 4, on_cgi_set_peoplecnt_db_reset_cb},
    {7292, 4, on_cgi_set_peoplecnt_liveview_reset_cb},
    {7293, 4, on_cgi_set_peoplecnt_action_cb},
    {7503, 4, on_web_get_ipc_model_type_cb},
    {7505, IPC_CHANNEL_MODELS_SIZE, on_web_get_channels_model_cb},
    {7507, 164, on_cgi_get_ipc_type_cb},
    {8100, 36, on_get_record_calendar_mask_cb},
    {8200, sizeof(ipc_search_result), on_search_ipc_cb, 6000},
    {8201, sizeof(ipc_status), on_get_ipc_list_cb, 6000},
    {8202, 4, on_test_ipc_cb, 6000},
    {8203, 8, on_set_ipc_stream_cb, 6000},
    {8204, 624, on_get_ipc_stream_cb, 6000},
    {8205, 4, on_set_ipc_network_cb, 6000},
    {8221, sizeof(ipc_image_enhancement_answer), on_get_ipc_ipcimage_enhancement_cb},
    {8222, 4, on_set_ipc_ipcimage_enhancement_cb}, // no request of this module asks for it
    {8223, sizeof(ipc_image_display_answer), on_get_ipc_ipcimage_display_cb, 3000},
    {8224, 4, on_set_ipc_ipcimage_display_cb},
    {8225, sizeof(ipc_common_param_answer), on_get_ipc_common_param_cb},
    {8226, 4, on_set_ipc_common_param_cb},
    {8227, 4, on_test_ipc_cb, 6000},
    {8230, 3344, on_get_ipc_network_batch_result_cb, 15000},
    {8271, sizeof(ipc_area_info), on_get_ipc_areas_cb},
    {8273, sizeof(ipc_schedule_answer), on_get_ipc_schedule1_cb},
    {8275, sizeof(ipc_exposure_schedule_answer), on_get_ipc_exposure_schedule_cb},
    {8277, sizeof(ipc_schedule_answer), on_get_ipc_schedule3_cb},
    {8278, sizeof(ipc_day_night_param), on_get_ipc_image_day_night_cb},
    {8294, 28056, on_cgi_get_auto_tracking_status_cb},
    {8307, 8, on_web_get_motion_status_cb},
    {8358, sizeof(ipc_motion_detect_info), on_get_ipc_motion_cb},
    {8360, CGI_BYTES, on_search_ipc_log_cb, 3000},
    {8366, 4, on_set_ipc_motion_cb},
    {8371, 5996, on_cgi_get_ipc_audio_info_cb},
    {8372, 4, on_cgi_set_ipc_audio_info_cb},
    {8375, 4, on_cgi_set_auto_tracking_status_cb},
    {8376, 912, on_cgi_get_ipc_system_info_cb},
    {8377, 520, on_cgi_get_ipc_custom_param_cb},
    {8379, 264, on_start_ipc_online_upgrade_batch_cb, 30000},
    {8381, 4, cgi_decode_status_json},  // on_cgi_set_face_config_cb
    {8385, 4, on_start_ipc_upgrade_batch_cb},
    {8386, 264, on_ipc_upgrade_batch_upload_cb},
    {8493, 132, on_get_record_calendar_cb},
    {9002, CGI_BYTES, on_get_qt_cmd_result_cb},
    {9003, CGI_BYTES, on_get_qt_cmd_result_cb},
    {9004, CGI_BYTES, on_get_get_chip_code_cb},
};
// Adding or dropping a row stops the build until this number is changed too, so the table cannot
// change length unnoticed. Only the length is checked: a wrong code, record size or decoder still
// compiles. A code is the request's plus 5000, so REQ_CAMERA_LIST_GET 3201 is answered under 8201.
// The size divides the answer into the count the decoder gets: 2080 bytes of 1040-byte ipc_status
// records give 2. Row 7505 takes its whole block of 64 * 164 = 10496 bytes as one record, so a
// count of 1 there means 64 channels, and a shorter block gives 0.
static_assert(cgi_count_of(kCameraAnswers) == 53, "camera answer codes");

} // namespace

// Joins the two tables under the callback that the relay rows above and the handlers in
// camera_list.cpp name. For example, "/2001" runs on_get_ipc_list, which sends 3201 with
// on_camera_ipc_callback; the answer 8201 is then looked up in kCameraAnswers and reaches
// on_get_ipc_list_cb, which writes the JSON. The line stands outside the unnamed namespace because
// other source files refer to on_camera_ipc_callback, while the tables themselves stay private to
// this one and are handed over only here. A new request to the core service therefore needs both a
// path in kCameraWebRes and a row for its answer code.
CGI_MODULE(camera, on_camera_ipc_callback, kCameraWebRes, kCameraAnswers)

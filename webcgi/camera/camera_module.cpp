// The camera module's frame: its table of web resources and the answer dispatcher that
// every one of its requests names.

#include "webcgi/camera/camera.h"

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
};

// Record size 1 passes the byte length itself as the count. A null decoder marks an answer
// whose decoder is not built yet; it is dropped like an unknown code.
const cgi_answer kCameraAnswers[] = {
    {6213, 44, nullptr},     // on_cgi_get_watermark_cb
    {6216, 4, nullptr},      // on_cgi_set_watermark_cb
    {6217, 24, nullptr},     // on_cgi_get_ipc_event_stream_cb
    {6218, 4, nullptr},      // on_cgi_set_ipc_event_stream_cb
    {6219, 8, nullptr},      // on_cgi_get_ipc_lpr_night_mode_cb
    {6262, 4, nullptr},      // on_cgi_get_ptz_support_cb
    {6421, 4, nullptr},      // on_cgi_set_pos_info_cb
    {6423, CGI_BYTES, nullptr},  // on_cgi_set_report_auto_backup_cb
    {7290, 4, nullptr},      // on_cgi_set_peoplecnt_settings_cb
    {7291, 4, nullptr},      // on_cgi_set_peoplecnt_db_reset_cb
    {7292, 4, nullptr},      // on_cgi_set_peoplecnt_liveview_reset_cb
    {7293, 4, nullptr},      // on_cgi_set_peoplecnt_action_cb
    {7503, 4, nullptr},      // on_web_get_ipc_model_type_cb
    {7505, IPC_CHANNEL_MODELS_SIZE, on_web_get_channels_model_cb},
    {7507, 164, nullptr},    // on_cgi_get_ipc_type_cb
    {8100, 36, nullptr},     // on_get_record_calendar_mask_cb
    {8200, sizeof(ipc_search_result), on_search_ipc_cb, 6000},
    {8201, sizeof(ipc_status), on_get_ipc_list_cb, 6000},
    {8202, 4, on_test_ipc_cb, 6000},
    {8203, 8, nullptr, 6000},      // on_set_ipc_stream_cb
    {8204, 624, nullptr, 6000},    // on_get_ipc_stream_cb
    {8205, 4, nullptr, 6000},      // on_set_ipc_network_cb
    {8221, 4, nullptr},      // on_get_ipc_ipcimage_enhancement_cb
    {8222, 4, nullptr},      // on_set_ipc_ipcimage_enhancement_cb
    {8223, 4, nullptr, 3000},      // on_get_ipc_ipcimage_display_cb
    {8224, 4, nullptr},      // on_set_ipc_ipcimage_display_cb
    {8225, 4, nullptr},      // on_get_ipc_common_param_cb
    {8226, 4, nullptr},      // on_set_ipc_common_param_cb
    {8227, 4, on_test_ipc_cb, 6000},
    {8230, 3344, nullptr, 15000},   // on_get_ipc_network_batch_result_cb
    {8271, 364, nullptr},    // on_get_ipc_areas_cb
    {8273, 27716, nullptr},  // on_get_ipc_schedule1_cb
    {8275, 29188, nullptr},  // on_get_ipc_exposure_schedule_cb
    {8277, 27716, nullptr},  // on_get_ipc_schedule3_cb
    {8278, 1128, nullptr},   // on_get_ipc_image_day_night_cb
    {8294, 28056, nullptr},  // on_cgi_get_auto_tracking_status_cb
    {8307, 4, nullptr},      // on_web_get_motion_status_cb
    {8358, 28040, nullptr},  // on_get_ipc_motion_cb
    {8360, CGI_BYTES, nullptr, 3000},  // on_search_ipc_log_cb
    {8366, 4, nullptr},      // on_set_ipc_motion_cb
    {8371, 5996, nullptr},   // on_cgi_get_ipc_audio_info_cb
    {8372, 4, nullptr},      // on_cgi_set_ipc_audio_info_cb
    {8375, 4, nullptr},      // on_cgi_set_auto_tracking_status_cb
    {8376, 912, nullptr},    // on_cgi_get_ipc_system_info_cb
    {8377, 520, nullptr},    // on_cgi_get_ipc_custom_param_cb
    {8379, 264, nullptr, 30000},    // on_start_ipc_online_upgrade_batch_cb
    {8381, 4, nullptr},      // on_cgi_set_face_config_cb
    {8385, 4, nullptr},      // on_start_ipc_upgrade_batch_cb
    {8386, 264, nullptr},    // on_ipc_upgrade_batch_upload_cb
    {8493, 132, nullptr},    // on_get_record_calendar_cb
    {9002, 4, nullptr},      // on_get_qt_cmd_result_cb
    {9003, 4, nullptr},      // on_get_qt_cmd_result_cb
    {9004, 4, nullptr},      // on_get_get_chip_code_cb
};
static_assert(cgi_count_of(kCameraAnswers) == 53, "camera answer codes");

} // namespace

CGI_MODULE(camera, on_camera_ipc_callback, kCameraWebRes, kCameraAnswers)

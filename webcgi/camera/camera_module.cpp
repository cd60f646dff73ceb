// The camera module's frame: its table of web resources and the answer dispatcher that
// every one of its requests names.

#include "webcgi/camera/camera.h"
#include "webcgi/frontend/webres.h"

namespace {

// Paths are added here as their handlers are built.
const WebResEntry kCameraWebRes[] = {
    {"/2000", on_get_ipc_info},
    {"/2001", on_get_ipc_list},
    {"/2003", on_edit_ipc},
    {"/2004", on_add_ipc},
    {"/2005", on_delete_ipc},
    {"/2006", on_search_ipc},
    {"/2007", on_get_ipc_list2},
    {"/2008", on_get_ipc_protocols},
    {"/2012", on_get_ipc_names},
    {"/2014", on_test_ipc},
    {"/2015", on_test_ipc_http},
    {"/2016", on_get_poe_password},
    {"/2017", on_set_ipc_login},
    {"/2018", on_get_max_poe_num},
    {"/2029", on_web_get_channels_model},
    {"/2031", on_set_ipc_transport},
    {"/2034", on_get_ipv6_support},
};
constexpr int kCameraWebResCount = static_cast<int>(sizeof kCameraWebRes / sizeof kCameraWebRes[0]);

// Record size 1 passes the byte length itself as the count. A null decoder marks an answer
// whose decoder is not built yet; it is dropped like an unknown code.
#define BYTES 1
const camera_answer kCameraAnswers[] = {
    {6213, nullptr, 44},     // on_cgi_get_watermark_cb
    {6216, nullptr, 4},      // on_cgi_set_watermark_cb
    {6217, nullptr, 24},     // on_cgi_get_ipc_event_stream_cb
    {6218, nullptr, 4},      // on_cgi_set_ipc_event_stream_cb
    {6219, nullptr, 8},      // on_cgi_get_ipc_lpr_night_mode_cb
    {6262, nullptr, 4},      // on_cgi_get_ptz_support_cb
    {6421, nullptr, 4},      // on_cgi_set_pos_info_cb
    {6423, nullptr, BYTES},  // on_cgi_set_report_auto_backup_cb
    {7290, nullptr, 4},      // on_cgi_set_peoplecnt_settings_cb
    {7291, nullptr, 4},      // on_cgi_set_peoplecnt_db_reset_cb
    {7292, nullptr, 4},      // on_cgi_set_peoplecnt_liveview_reset_cb
    {7293, nullptr, 4},      // on_cgi_set_peoplecnt_action_cb
    {7503, nullptr, 4},      // on_web_get_ipc_model_type_cb
    {7505, on_web_get_channels_model_cb, IPC_CHANNEL_MODELS_SIZE},
    {7507, nullptr, 164},    // on_cgi_get_ipc_type_cb
    {8100, nullptr, 36},     // on_get_record_calendar_mask_cb
    {8200, on_search_ipc_cb, sizeof(ipc_search_result)},
    {8201, on_get_ipc_list_cb, sizeof(ipc_status)},
    {8202, on_test_ipc_cb, 4},
    {8203, nullptr, 8},      // on_set_ipc_stream_cb
    {8204, nullptr, 624},    // on_get_ipc_stream_cb
    {8205, nullptr, 4},      // on_set_ipc_network_cb
    {8221, nullptr, 4},      // on_get_ipc_ipcimage_enhancement_cb
    {8222, nullptr, 4},      // on_set_ipc_ipcimage_enhancement_cb
    {8223, nullptr, 4},      // on_get_ipc_ipcimage_display_cb
    {8224, nullptr, 4},      // on_set_ipc_ipcimage_display_cb
    {8225, nullptr, 4},      // on_get_ipc_common_param_cb
    {8226, nullptr, 4},      // on_set_ipc_common_param_cb
    {8227, on_test_ipc_cb, 4},
    {8230, nullptr, 3344},   // on_get_ipc_network_batch_result_cb
    {8271, nullptr, 364},    // on_get_ipc_areas_cb
    {8273, nullptr, 27716},  // on_get_ipc_schedule1_cb
    {8275, nullptr, 29188},  // on_get_ipc_exposure_schedule_cb
    {8277, nullptr, 27716},  // on_get_ipc_schedule3_cb
    {8278, nullptr, 1128},   // on_get_ipc_image_day_night_cb
    {8294, nullptr, 28056},  // on_cgi_get_auto_tracking_status_cb
    {8307, nullptr, 4},      // on_web_get_motion_status_cb
    {8358, nullptr, 28040},  // on_get_ipc_motion_cb
    {8360, nullptr, BYTES},  // on_search_ipc_log_cb
    {8366, nullptr, 4},      // on_set_ipc_motion_cb
    {8371, nullptr, 5996},   // on_cgi_get_ipc_audio_info_cb
    {8372, nullptr, 4},      // on_cgi_set_ipc_audio_info_cb
    {8375, nullptr, 4},      // on_cgi_set_auto_tracking_status_cb
    {8376, nullptr, 912},    // on_cgi_get_ipc_system_info_cb
    {8377, nullptr, 520},    // on_cgi_get_ipc_custom_param_cb
    {8379, nullptr, 264},    // on_start_ipc_online_upgrade_batch_cb
    {8381, nullptr, 4},      // on_cgi_set_face_config_cb
    {8385, nullptr, 4},      // on_start_ipc_upgrade_batch_cb
    {8386, nullptr, 264},    // on_ipc_upgrade_batch_upload_cb
    {8493, nullptr, 132},    // on_get_record_calendar_cb
    {9002, nullptr, 4},      // on_get_qt_cmd_result_cb
    {9003, nullptr, 4},      // on_get_qt_cmd_result_cb
    {9004, nullptr, 4},      // on_get_get_chip_code_cb
};
#undef BYTES
constexpr int kCameraAnswerCount = static_cast<int>(sizeof kCameraAnswers / sizeof kCameraAnswers[0]);
static_assert(kCameraAnswerCount == 53, "camera answer codes");

const camera_answer *find_answer(int32_t code)
{
    for (const camera_answer &a : kCameraAnswers)
        if (a.code == code)
            return &a;
    return nullptr;
}

} // namespace

const camera_answer *camera_answer_table(int *count)
{
    if (count)
        *count = kCameraAnswerCount;
    return kCameraAnswers;
}

const WebResEntry *camera_webres_table(int *count)
{
    if (count)
        *count = kCameraWebResCount;
    return kCameraWebRes;
}

int camera_webres_register(void) { return WebResRegister(kCameraWebRes, kCameraWebResCount); }

int camera_webres_unregister(void) { return WebResUnregister(kCameraWebRes, kCameraWebResCount); }

void camera_webres_init(void) { camera_webres_register(); }

void camera_webres_exit(void) { camera_webres_unregister(); }

void on_camera_ipc_callback(int, const sock_msg_head *head, const void *payload)
{
    if (!payload || !head)
        return;
    const camera_answer *a = find_answer(head->code);
    if (!a || !a->decoder)
        return;
    // Unsigned division: a remainder is dropped, a short answer gives count 0.
    uint32_t count = head->len / a->record_size;
    if (count > static_cast<uint32_t>(INT32_MAX))
        return;
    a->decoder(static_cast<int>(count), payload);
}

// The system module serves the administration of the recorder itself ("/1000" to "/1034",
// "/6070" to "/6089", "/6300" to "/6325", "/json", "/vb.htm", "/oem", "/dw.cgi", "/ipc"):
// login and logout, users and rights, languages, logs, restart and restore, configuration
// export and import, firmware upgrade, general and maintenance settings, OEM packages and
// camera addresses. This file is its frame: its web resources and the answer dispatcher that
// every one of its requests names.
//
// The module's full table, in its order (rows join as their handlers are built, in this
// order; tests/system keeps the same list with each row's right):
//   /1000 /1001 /1002 /1003 /1004 /1005 /1006 /1007 /1008 /1009 /1010 /1011 /1012 /1013
//   /6070 /6071 /6072 /6073 /6080 /6081 /1014 /1015 /1016 /1017 /1018 /json /1019 /vb.htm
//   /oem /dw.cgi /ipc /6074 /1030 /1031 /1021 /1023 /1020 /1022 /6075 /6076 /6077 /1032
//   /1033 /6082 /6084 /6083 /6085 /6086 /6087 /6088 /6089 /1034 /6300 /6301 /6310 /6311
//   /6320 /6321 /6322 /6323 /6324 /6325 /1024
// ("/1009" and "/1020" share a handler.)

#include "webcgi/system/system.h"

#include <cstring>

#include "webcgi/frontend/handler.h"
#include "webcgi/system/system_handlers.h"
#include "webcgi/system/system_maint.h"
#include "webcgi/system/system_records.h"
#include "webcgi/system/maintenance/maint_handlers.h"

namespace {

const WebResEntry kSystemWebRes[] = {
    {"/1000", on_user_login, web_right::open},
    {"/1001", on_change_language, web_right::administrator},
    {"/1002", on_get_log_info, web_right::status},
    {"/1003", on_download_logfile, web_right::status},
    {"/1004", on_restart_device, web_right::shutdown},
    {"/1005", on_get_restart_state, web_right::open},
    {"/1006", on_restore_device, web_right::administrator},
    {"/1007", on_export_config, web_right::administrator},
    {"/1008", on_import_config, web_right::administrator, web_upload::stored},
    {"/1009", on_get_system_info, web_right::any_session},
    {"/1010", on_upgrade_system, web_right::administrator, web_upload::stored},
    {"/1011", on_clean_upgrade_files, web_right::administrator},
    {"/1012", on_set_system_info, web_right::settings},
    {"/1013", on_download_config, web_right::administrator},
    {"/6070", on_get_user_list, web_right::administrator},
    {"/6071", on_add_new_user, web_right::administrator},
    {"/6072", on_set_user_info, web_right::administrator},
    {"/6073", on_del_user_info, web_right::administrator},
    {"/6080", on_get_general_info, web_right::settings},
    {"/6081", on_set_general_info, web_right::settings},
    {"/1014", on_user_logout, web_right::any_session},
    {"/1015", on_get_log_type_list, web_right::status},
    {"/1016", on_get_auto_maintenance, web_right::settings},
    {"/1017", on_set_auto_maintenance, web_right::settings},
    {"/1018", on_user_login_from_mail, web_right::open},
    {"/json", on_get_lang_json, web_right::open},
    {"/1019", on_upload_temp_file, web_right::administrator, web_upload::stored},
    {"/vb.htm", on_http_option, web_right::administrator},
    {"/oem", on_upload_oem, web_right::administrator, web_upload::stored},
    {"/dw.cgi", on_download_stub, web_right::any_session},
    {"/ipc", on_set_camera_ip_batch, web_right::administrator},
    {"/6074", on_get_oem_user_list, web_right::administrator},
    {"/1030", on_get_upnp_port_info, web_right::settings},
    {"/1031", on_set_upnp_port_info, web_right::settings},
    {"/1021", on_get_log_details, web_right::status},
    {"/1023", on_clear_fs_dbup_flag, web_right::settings},
    {"/1020", on_get_system_info, web_right::any_session},
    {"/1022", on_check_download_log, web_right::status},
    {"/6075", on_modify_poe_camera_pwd, web_right::administrator},
    {"/6076", on_notify_poe_camera_pwd, web_right::administrator},
    {"/6077", on_cgi_set_user_info, web_right::administrator},
    {"/1032", on_get_auto_reboot, web_right::settings},
    {"/1033", on_set_auto_reboot, web_right::shutdown},
    {"/6082", on_upgrade_camera, web_right::administrator, web_upload::stored},
    {"/6084", on_stop_upgrade_camera, web_right::administrator},
    {"/6083", on_start_upgrade_camera, web_right::administrator},
    {"/6085", on_get_online_upgrade, web_right::administrator},
    {"/6086", on_del_online_upgrade, web_right::administrator},
    {"/6087", on_check_nvr_online_upgrade, web_right::administrator},
    {"/6088", on_nvr_online_upgrade, web_right::administrator},
    {"/6089", on_check_ipc_online_upgrade, web_right::administrator},
    {"/1034", on_cgi_upgrade_system_init, web_right::administrator},
    {"/6300", on_get_access_filter, web_right::administrator},
    {"/6301", on_set_access_filter, web_right::administrator},
    {"/6310", on_export_diagnosis, web_right::administrator},
    {"/6311", on_download_diagnosis, web_right::administrator},
    {"/6320", on_get_audio_file_list, web_right::event},
    {"/6321", on_upload_audio_file, web_right::event, web_upload::stored},
    {"/6322", on_add_audio_file, web_right::event},
    {"/6323", on_del_audio_file, web_right::event},
    {"/6324", on_edit_audio_file, web_right::event},
    {"/6325", on_audio_file_action, web_right::event},
    {"/1024", on_clear_permission_update_flag, web_right::settings},
};

// Add, delete, rename and action: {"status": n}.
CGI_DECODER_LIKE(on_add_audio_file_cb, cgi_decode_status_json)
CGI_DECODER_LIKE(on_del_audio_file_cb, cgi_decode_status_json)
CGI_DECODER_LIKE(on_edit_audio_file_cb, cgi_decode_status_json)
CGI_DECODER_LIKE(on_audio_file_action_cb, cgi_decode_status_json)

// Every answer of the module's waited requests; a null decoder marks one whose resource is
// not built yet (dropped like an unknown code). Waits over the default in 40 ms rounds.
const cgi_answer kSystemAnswers[] = {
    {6713, CGI_BYTES, on_recorder_upgrade_status_cb, 6000},
    {6715, 328, on_check_nvr_online_upgrade_cb, 0},
    {6716, 4, on_get_online_upgrade_cb, 6000},
    {6717, 4, on_del_online_upgrade_cb, 0},
    {8265, 4, on_modify_poe_camera_pwd_cb, 0},
    {8350, 8, on_start_upgrade_camera_cb, 15000},
    {8365, 20992, on_check_ipc_online_upgrade_cb, 3000},
    {8400, 592, on_get_system_info_cb, 0},
    {8488, CGI_BYTES, on_log_web_get_log_detail_cb, 0},
    {8494, 68, on_log_web_export_info_cb, 15000},
    {8495, 67208, on_log_search_info_cb, 15000},
    {8504, 4, on_user_login_from_mail_cb, 0},
    {8528, CGI_BYTES, on_export_diagnosis_cb, 6000},
    {9012, 136, on_get_audio_file_list_cb, 0},
    {9013, 4, on_add_audio_file_cb, 0},
    {9014, 4, on_del_audio_file_cb, 0},
    {9015, 4, on_edit_audio_file_cb, 0},
    {9016, 4, on_audio_file_action_cb, 0},
};
static_assert(cgi_count_of(kSystemAnswers) == 18, "system answer codes");

} // namespace

// A status of 0 or 1 is success (flag 1); any other reaches the waiting handler as it
// came. An answer too short to hold the status leaves the flag, so the handler times out.
void on_recorder_upgrade_status_cb(int count, const void *payload)
{
    int32_t status;
    if (count < static_cast<int>(sizeof status) || !payload)
        return;
    std::memcpy(&status, payload, sizeof status);
    cgi_callback_done(status == 0 ? 1 : status);
}

CGI_MODULE(system, on_system_ipc_callback, kSystemWebRes, kSystemAnswers)

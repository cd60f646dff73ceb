// The system module's frame: its web resources and the answer dispatcher that every one of
// its requests names.
//
// The module's full table, in its order (rows join as their handlers are built, in this
// order; tests/system keeps the same list with each row's right):
//   /1000 /1001 /1002 /1003 /1004 /1005 /1006 /1007 /1008 /1009 /1010 /1011 /1012 /1013
//   /6070 /6071 /6072 /6073 /6080 /6081 /1014 /1015 /1016 /1017 /1018 /json /1019 /vb.htm
//   /oem /dw.cgi /ipc /6074 /1030 /1031 /1021 /1023 /1020 /1022 /6075 /6076 /6077 /1032
//   /1033 /6082 /6084 /6083 /6085 /6086 /6087 /6088 /6089 /1034 /6300 /6301 /6310 /6311
//   /6320 /6321 /6322 /6323 /6324 /6325 /1024
// ("/1009" and "/1020" share a handler.)

#include "webcgi/system/OnSystem.h"

#include <cstring>

#include "webcgi/frontend/handler.h"
#include "webcgi/system/OnSystemHandlers.h"
#include "webcgi/system/OnSystemRecords.h"

namespace {

const WebResEntry kSystemWebRes[] = {
    {"/1000", on_user_login, web_right::open},
    {"/6070", on_get_user_list, web_right::administrator},
    {"/6071", on_add_new_user, web_right::administrator},
    {"/6072", on_set_user_info, web_right::administrator},
    {"/6073", on_del_user_info, web_right::administrator},
    {"/1014", on_user_logout, web_right::any_session},
    {"/1018", on_user_login_from_mail, web_right::open},
    {"/6075", on_modify_poe_camera_pwd, web_right::administrator},
    {"/6076", on_notify_poe_camera_pwd, web_right::administrator},
    {"/6077", on_cgi_set_user_info, web_right::administrator},
};

// Every answer of the module's waited requests; a null decoder marks one whose resource is
// not built yet (dropped like an unknown code). Waits over the default in 40 ms rounds.
const cgi_answer kSystemAnswers[] = {
    {6713, CGI_BYTES, on_recorder_upgrade_status_cb, 6000},
    {6715, 328, nullptr, 0},            // on_check_nvr_online_upgrade_cb
    {6716, 4, nullptr, 6000},           // on_get_online_upgrade_cb
    {6717, 4, nullptr, 0},              // on_del_online_upgrade_cb
    {8265, 4, on_modify_poe_camera_pwd_cb, 0},
    {8350, 8, nullptr, 15000},          // on_start_upgrade_camera_cb
    {8365, 20992, nullptr, 3000},       // on_check_ipc_online_upgrade_cb
    {8400, 592, nullptr, 0},            // on_get_system_info_cb
    {8488, CGI_BYTES, nullptr, 0},      // on_log_web_get_log_detail_cb
    {8494, 68, nullptr, 15000},         // on_log_web_export_info_cb
    {8495, 67208, nullptr, 15000},      // on_log_search_info_cb
    {8504, 4, on_user_login_from_mail_cb, 0},
    {8528, CGI_BYTES, nullptr, 6000},   // on_export_diagnosis_cb
    {9012, 136, nullptr, 0},            // on_get_audio_file_list_cb
    {9013, 4, nullptr, 0},              // on_add_audio_file_cb
    {9014, 4, nullptr, 0},              // on_del_audio_file_cb
    {9015, 4, nullptr, 0},              // on_edit_audio_file_cb
    {9016, 4, nullptr, 0},              // on_audio_file_action_cb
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

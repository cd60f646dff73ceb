// The video module serves what the recorder does with each channel's picture ("/6000" to
// "/6999"): OSD, privacy masks, motion detection, video loss, camera alarm I/O and volume
// detection, the event sources' schedules and actions, video analytics, licence plates,
// snapshots, fisheye and the exception settings. This file is its frame: its web
// resources, its answer dispatcher and the helpers its handlers share.

#include "webcgi/video/video.h"

#include <algorithm>
#include <cstring>

#include "platform/qvdb/qvdb_video.h"
#include "platform/qvstd/qvstd_mask.h"
#include "webcgi/video/video_handlers.h"
#include "webcgi/video/video_motion.h"
#include "webcgi/video/video_records.h"
#include "webcgi/video/analytics/vca_handlers.h"
#include "webcgi/video/fisheye.h"
#include "webcgi/video/analytics/vca_records.h"
#include "webcgi/video/events/video_loss_actions.h"
#include "webcgi/video/plates/lpr_handlers.h"
#include "webcgi/video/analytics/regional.h"
#include "webcgi/video/analytics/vca2.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/json.h"
#include "common/text.h"

namespace {

// A query of the camera on the channel that a JSON request names by "id"; its decoder
// answers. A request that does not parse gets nothing.
#define VIDEO_CAMERA_QUERY(PATH, CODE, REFUSAL)                                                                     \
    CGI_RELAY(PATH, web_right::camera, on_video_ipc_callback, .code = CODE,                            \
              .input = relay_input::chn_json, .key = "id", .refusal = REFUSAL)

// A camera setting built from a JSON request into a record of fields; its decoder answers.
// A request that does not parse or holds a value of the wrong type gets nothing.
#define VIDEO_CAMERA_RECORD(PATH, CODE, FIELDS)                                                                     \
    CGI_RELAY(PATH, web_right::camera, on_video_ipc_callback, .code = CODE, .input = relay_input::record,            \
              .fields = &FIELDS, .silence = CGI_ANSWER_JSON)

// In the order of the module's full table; a path is added once its handler is built.
const WebResEntry kVideoWebRes[] = {
    {"/6000", on_get_osd_info, web_right::camera},
    {"/6001", on_set_osd_info, web_right::camera},
    {"/6002", OnSetOSDName, web_right::camera},
    {"/6010", on_get_movedetect_info, web_right::event},
    {"/6011", OnGetMotionSchedule, web_right::event},
    {"/6012", on_set_movedetect_info, web_right::event},
    {"/6013", OnSetMotionSchedule, web_right::event},
    {"/6014", on_get_videolost_info, web_right::event},
    {"/6015", on_get_videolost_schedule, web_right::event},
    {"/6016", on_set_videolost_info, web_right::event},
    {"/6017", on_set_videolost_schedule, web_right::event},
    {"/6018", on_get_privacy_masks, web_right::camera},
    {"/6019", on_set_privacy_mask, web_right::camera},
    {"/6098", on_get_motion_map, web_right::event},
    {"/6999", on_get_exception, web_right::event},
    {"/6998", on_set_exception, web_right::event},
    VIDEO_CAMERA_QUERY("/6997", REQ_CAMERA_OSD_GET, CGI_ANSWER_TEXT),
    {"/6996", on_set_osdconfig, web_right::camera},
    {"/6090", on_get_cameraio_info, web_right::event},
    {"/6091", on_set_cameraio_info, web_right::event},
    {"/6092", on_get_volumedetect_info, web_right::event},
    {"/6093", on_set_volumedetect_info, web_right::event},
    {"/6112", on_set_movedetect_batch_info, web_right::event},
    {"/6113", on_set_movedetect_sche_info, web_right::event},
    {"/6114", on_set_movedetect_base_info, web_right::event},
    VIDEO_CAMERA_QUERY("/6115", REQ_CAMERA_PRIVACY_MASK_GET, CGI_ANSWER_TEXT),
    VIDEO_CAMERA_QUERY("/6116", REQ_CAMERA_MODEL_TYPE_GET, CGI_ANSWER_TEXT),
    {"/6117", on_set_move_action, web_right::event},
    {"/6118", on_set_move_email_sche, web_right::event},
    {"/6120", on_get_move_email_sche, web_right::event},
    {"/6119", on_set_move_others, web_right::event},
    {"/6122", on_set_videolost_email_sche, web_right::event},
    {"/6124", on_get_videolost_email_sche, web_right::event},
    {"/6126", on_set_alarmin_email_sche, web_right::event},
    {"/6128", on_get_alarmin_email_sche, web_right::event},
    {"/6121", on_set_videolost_audible_sche, web_right::event},
    {"/6125", on_set_alarmin_audible_sche, web_right::event},
    {"/6129", on_get_alarmin_audible_sche, web_right::event},
    {"/6123", on_set_videolost_others, web_right::event},
    {"/6127", on_set_alarm_others, web_right::event},
    VIDEO_CAMERA_QUERY("/6130", REQ_FISHEYE_MODE_GET, CGI_ANSWER_NONE),
    {"/6132", on_get_vca_region, web_right::smart_analysis},
    {"/6133", on_set_vca_region, web_right::smart_analysis},
    {"/6134", on_get_vca_motion, web_right::smart_analysis},
    {"/6135", on_set_vca_motion, web_right::smart_analysis},
    {"/6136", on_get_vca_tamper, web_right::smart_analysis},
    {"/6137", on_set_vca_tamper, web_right::smart_analysis},
    {"/6138", on_get_vca_line, web_right::smart_analysis},
    {"/6139", on_set_vca_line, web_right::smart_analysis},
    {"/6140", on_get_vca_loitering, web_right::smart_analysis},
    {"/6141", on_set_vca_loitering, web_right::smart_analysis},
    {"/6142", on_get_vca_human, web_right::smart_analysis},
    {"/6143", on_set_vca_human, web_right::smart_analysis},
    {"/6144", on_get_vca_people, web_right::smart_analysis},
    {"/6145", on_set_vca_people, web_right::smart_analysis},
    {"/6146", on_get_vca_settings, web_right::smart_analysis},
    {"/6147", on_set_vca_settings, web_right::smart_analysis},
    {"/6148", on_get_smart_event_schedule, web_right::smart_analysis},
    {"/6149", on_set_smart_event_schedule, web_right::smart_analysis},
    {"/6150", on_set_vca_allrtm_others, web_right::smart_analysis},
    {"/6151", on_get_vca_common_para, web_right::smart_analysis},
    {"/6152", on_set_move_effective_sche, web_right::event},
    {"/6153", on_get_move_effective_sche, web_right::event},
    {"/6154", on_vca_clear_people_count, web_right::smart_analysis},
    {"/6157", on_get_vca_support, web_right::smart_analysis},
    {"/6158", on_get_move_ptz_sche, web_right::event},
    {"/6159", on_set_move_ptz_sche, web_right::event},
    {"/6160", on_set_ptz_params, web_right::event},
    {"/6161", on_get_ptz_params, web_right::event},
    {"/6162", on_delete_ptz_params, web_right::event},
    {"/6163", on_update_ptz_params, web_right::event},
    {"/6164", on_delete_ptz_params_batch, web_right::event},
    {"/6165", on_set_videoloss_ptz_sche, web_right::event},
    {"/6166", on_get_videoloss_ptz_sche, web_right::event},
    {"/6167", on_set_alarmin_ptz_sche, web_right::event},
    {"/6168", on_get_alarmin_ptz_sche, web_right::event},
    {"/6170", on_set_alarmin_effective_sche, web_right::event},
    {"/6169", on_get_alarmin_effective_sche, web_right::event},
    {"/6171", on_set_vca_leftremove, web_right::smart_analysis},
    {"/6172", on_get_vca_leftremove, web_right::smart_analysis},
    {"/6173", on_delete_privacy_mask, web_right::camera},
    {"/6174", on_get_snapshot_schedule, web_right::event},
    {"/6175", on_set_snapshot_schedule, web_right::event},
    {"/6176", on_get_snapshot_setting_params, web_right::event},
    {"/6177", on_set_snapshot_setting_params, web_right::event},
    {"/6178", on_set_snapshot_batch_setting, web_right::event},
    {"/6180", on_set_anpr_mode_params, web_right::smart_analysis},
    {"/6179", on_get_anpr_mode_params, web_right::smart_analysis},
    {"/6181", on_get_anpr_settings, web_right::smart_analysis},
    {"/6182", on_set_anpr_settings, web_right::smart_analysis},
    {"/6183", on_set_anpr_del_lpr_plate, web_right::smart_analysis},
    {"/6184", on_set_anpr_add_lpr_plate, web_right::smart_analysis},
    {"/6185", on_set_anpr_update_lpr_plate, web_right::smart_analysis},
    {"/6186", on_get_anpr_support_anpr, web_right::smart_analysis},
    {"/6094", on_get_videoloss_info, web_right::event},
    {"/6095", on_set_videoloss_info, web_right::event},
    {"/6189", on_get_ipc_zoom_state, web_right::smart_analysis},
    {"/6190", on_get_ipc_anpr_wildcards, web_right::smart_analysis},
    {"/6191", on_set_ipc_anpr_wildcards, web_right::smart_analysis},
    {"/6192", on_get_ipc_vca_line2, web_right::smart_analysis},
    {"/6193", on_set_ipc_vca_line2, web_right::smart_analysis},
    {"/6194", on_get_ipc_vca_settings2, web_right::smart_analysis},
    {"/6195", on_set_ipc_vca_settings2, web_right::smart_analysis},
    VIDEO_CAMERA_RECORD("/6131", REQ_FISHEYE_MODE_SET, kFisheyeModeFields),
    VIDEO_CAMERA_RECORD("/6196", REQ_FISHEYE_INFO_CHECK, kFisheyeProbeFields),
    VIDEO_CAMERA_RECORD("/6197", REQ_FISHEYE_INFO_SET, kFisheyeProbeSetFields),
    VIDEO_CAMERA_RECORD("/6198", REQ_PRIVACY_EDIT_SET, kPrivacyEditFields),
    {"/6096", on_cgi_get_ipc_regional_info, web_right::smart_analysis},
    {"/6097", on_cgi_set_ipc_regional_info, web_right::smart_analysis},
};

// Six of the set requests bring back a 4-byte result and need no decoder body of their own, so
// each name here is tied to one of two shared decoders. Codes 6210, 6212 and 8231 go through
// on_video_ok_failed_cb, while 6221, 8353 and 8374 go through on_video_res_json_cb. Moving a name
// from one group to the other changes which decoder answers its page. The lines must stay above
// kVideoAnswers, which refers to these names, and the rows there give the size as a plain 4
// because no record type stands behind it.
CGI_DECODER_LIKE(on_set_ipc_vca_line2_cb, on_video_ok_failed_cb)
CGI_DECODER_LIKE(on_set_ipc_vca_settings2_cb, on_video_ok_failed_cb)
CGI_DECODER_LIKE(on_cgi_set_fisheye_mode_cb, on_video_ok_failed_cb)
CGI_DECODER_LIKE(on_cgi_set_ipc_regional_info_cb, on_video_res_json_cb)
CGI_DECODER_LIKE(on_cgi_set_privacy_edit_cb, on_video_res_json_cb)
CGI_DECODER_LIKE(on_cgi_set_fisheye_info_cb, on_video_res_json_cb)

// Every answer the module's waited requests bring back. A decoded answer's size is its
// decoder's record, so the two cannot drift apart. Answers to requests sent without
// waiting have no row and are dropped. Codes share a decoder only where the core service
// gives one answer under either (8237 and 8238, and the eleven analytics saves).
const cgi_answer kVideoAnswers[] = {
    {6207, sizeof(anpr_wildcards), on_get_ipc_anpr_wildcards_cb},
    {6208, sizeof(int32_t), on_set_ipc_anpr_wildcards_cb},
    {6209, sizeof(ipc_vca_line2), on_get_ipc_vca_line2_cb},
    {6210, 4, on_set_ipc_vca_line2_cb},
    {6211, sizeof(ipc_vca_settings2), on_get_ipc_vca_settings2_cb},
    {6212, 4, on_set_ipc_vca_settings2_cb},
    {6215, sizeof(ipc_zoom_state), on_get_ipc_zoom_state_cb},
    {6220, sizeof(ipc_regional_pcnt), on_cgi_get_ipc_regional_info_cb},
    {6221, 4, on_cgi_set_ipc_regional_info_cb},
    {7502, sizeof(ipc_privacy_mask_info), on_get_ipc_privacy_mask_cb},
    {7503, sizeof(int32_t), on_get_ipc_model_type_cb},
    {8206, sizeof(ipc_motion_map), on_get_motion_map_cb, 0},
    {8210, sizeof(int32_t), on_set_osdconfig_cb},
    {8211, sizeof(ipc_osd_config), on_get_osdconfig_cb},
    {8213, sizeof(ipc_cameraio_info), on_get_cameraio_info_cb},
    {8215, sizeof(ipc_volumedetect_info), on_get_volumedetect_info_cb},
    {8231, 4, on_cgi_set_fisheye_mode_cb},
    {8232, sizeof(fisheye_mode), on_cgi_get_fisheye_mode_cb},
    {8237, sizeof(vca_event_info), on_get_vca_region_cb},
    {8238, sizeof(vca_event_info), on_get_vca_region_cb},
    {8239, sizeof(vca_event_info), on_get_vca_motion_cb},
    {8240, sizeof(vca_event_info), on_get_vca_tamper_cb},
    {8241, sizeof(vca_line_info), on_get_vca_line_cb},
    {8242, sizeof(vca_event_info), on_get_vca_loitering_cb},
    {8243, sizeof(vca_event_info), on_get_vca_human_cb},
    {8244, sizeof(int32_t), on_vca_set_result_cb},
    {8245, sizeof(int32_t), on_vca_set_result_cb},
    {8246, sizeof(int32_t), on_vca_set_result_cb},
    {8247, sizeof(int32_t), on_vca_set_result_cb},
    {8248, sizeof(int32_t), on_vca_set_result_cb},
    {8249, sizeof(int32_t), on_vca_set_result_cb},
    {8250, sizeof(int32_t), on_vca_set_result_cb},
    {8254, sizeof(int32_t), on_vca_set_result_cb},
    {8260, sizeof(int32_t), on_vca_set_result_cb},
    {8261, sizeof(int32_t), on_vca_set_result_cb},
    {8269, sizeof(int32_t), on_vca_set_result_cb},
    {8253, sizeof(vca_people_info), on_get_vca_people_cb},
    {8257, sizeof(vca_support_info), on_get_vca_support_cb},
    {8259, sizeof(vca_settings_info), on_get_vca_settings_cb, 3000},
    {8268, sizeof(vca_left_remove_info), on_get_vca_leftremove_cb},
    {8289, sizeof(anpr_settings), on_get_anpr_settings_cb},
    {8290, sizeof(int32_t), on_set_anpr_settings_cb},
    {8293, sizeof(anpr_support_info), on_get_anpr_support_cb},
    {8353, 4, on_cgi_set_privacy_edit_cb},
    {8373, sizeof(fisheye_support), on_cgi_check_fisheye_info_cb},
    {8374, 4, on_cgi_set_fisheye_info_cb},
};

} // namespace

// Ties the two tables to on_video_ipc_callback, the callback that the module's requests pass
// along. "/6098" shows the round trip: the path leads to on_get_motion_map, which queries the core
// service with this callback, and answer 8206 is matched to its row and decoded by
// on_get_motion_map_cb. A new page that waits for the core therefore needs a row in both tables;
// with only the path, its answer would be dropped and its decoder would not run. The line stands
// after both tables because it names them, and outside the unnamed namespace because
// video_motion.cpp uses the callback too.
CGI_MODULE(video, on_video_ipc_callback, kVideoWebRes, kVideoAnswers)

uint64_t video_mask_from_text(const char *text, size_t size)
{
    // A record's text field may fill its size with no NUL: read it through a bounded copy.
    char bounded[65] = {};
    // A null text skips the copy and leaves the buffer all zeros, which reads as an empty text
    // with no channel set. Otherwise the length is the smallest of the text's own length, size and
    // 64, so strnlen reads no further than the field reaches. A 32-byte field full of '1' with no
    // NUL gives 32 copied bytes and bits 0 to 31, and a 100-byte field holding 70 characters gives
    // 64. The 65th byte of the buffer is never written, so the copy ends in a NUL even when all 64
    // positions are used. The caller must pass the field's real size, since a larger one would let
    // the scan run past it.
    if (text)
        std::memcpy(bounded, text, strnlen(text, std::min<size_t>(size, 64)));
    // get_channel_mask receives only a pointer, so it depends on the NUL that the buffer
    // guarantees. The first character stands for channel 0: "101" gives bits 0 and 2, which is 5.
    // motion_mask_from_text solves the same problem by writing a NUL into the last byte of its
    // row; here the source is const and may belong to a received record, so it is left untouched.
    return get_channel_mask(bounded);
}

// Writes one log entry for a change that covers several channels, where the single-channel pages
// call cgi_send_op_log once with a channel number. Bit n of mask stands for channel n, so a copy
// to channels 0 and 2 is logged with mask 5. The mask is not checked, and a mask of 0 is sent like
// any other. on_set_movedetect_batch_info calls this only after event_action_copy has succeeded,
// so a copy that the database refused leaves no entry.
void send_batch_log_info(int main_type, int sub_type, int param_type, uint64_t mask)
{
    batch_log_info rec;
    // The record leaves as raw bytes, so everything in it is cleared first, padding and fields not
    // set below included; otherwise leftover stack contents would go out with it. Clearing and
    // sending it this way also requires batch_log_info to stay a plain record, with no std::string
    // or other member that owns memory.
    std::memset(&rec, 0, sizeof rec);
    // Must run between the clearing and the assignments. Before the memset its work would be wiped
    // out, and after the assignments it could replace the caller's values with its own.
    cgi_init_log_info(&rec.log);
    rec.log.main_type = main_type;
    // The widening keeps the value and its sign, so -1 stays -1 as a 64-bit number.
    rec.log.sub_type = static_cast<int64_t>(sub_type);
    rec.log.param_type = param_type;
    // The channels travel only in this mask, which sits beside the log part of the record and not
    // inside it. No single channel number is set here, so a reader of the entry has to take the
    // channels from the mask.
    rec.chn_mask = mask;
    // The size is that of the whole batch record, not of rec.log alone, because the mask lies
    // outside the log part and would otherwise be cut off. The request is sent without waiting,
    // and nothing about its outcome reaches the caller: on_set_movedetect_batch_info goes on to
    // its camera requests and its "OK" whether or not the entry was stored.
    cgi_core_notify(on_video_ipc_callback, REQ_OP_LOG_BATCH_ADD, &rec, static_cast<int>(sizeof rec));
}

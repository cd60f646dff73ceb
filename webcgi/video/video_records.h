/*
 * Fixes the binary layout of the records the video pages exchange with the core service, and the
 * tables that tie record members to JSON keys. A set handler zeroes a record, fills it from the
 * page's JSON through a field map and sends it under a request code. A callback copies the
 * answer's bytes back into a record and turns them into JSON. QV_RECORD and QV_OFFSET state the
 * expected size and offsets, so a changed member has to be matched there and by whatever sits at
 * the other end. Reserved members hold their place in the layout and appear in no field map.
 */
#pragma once
// Core-service records of the video module's pages.

#include <cstdint>

#include "common/op_log.h"
#include "common/record.h"
#include "platform/qvdb/qvdb_video.h"
#include "webcgi/frontend/fields.h"

// Request codes; an answer comes back under code + 5000.
#define REQ_OSD_CHANGED 1007
// Answered under 7502 with one ipc_privacy_mask_info per camera; on_get_ipc_privacy_mask_cb walks
// all of them, not just the first.
#define REQ_CAMERA_PRIVACY_MASK_GET 2502
#define REQ_CAMERA_MODEL_TYPE_GET 2503
// This and the set request below go out as notices: the handler writes OK to the page straight
// after sending, so that OK does not tell whether the camera applied the change.
#define REQ_CAMERA_PRIVACY_MASK_DEL 2508
#define REQ_CAMERA_PRIVACY_MASK_SET 2509
// Sent as a call rather than a notice. on_set_osdconfig_cb reads a single status word: 0 gives OK,
// -1 gives NO_SUPPORT and anything else ERROR.
#define REQ_CAMERA_OSD_SET 3210
#define REQ_CAMERA_OSD_GET 3211
#define REQ_CAMERA_IO_GET 3213
#define REQ_CAMERA_IO_SET 3214
#define REQ_CAMERA_VOLUME_DETECT_GET 3215
#define REQ_CAMERA_VOLUME_DETECT_SET 3216
#define REQ_FISHEYE_MODE_GET 3232

// Frame that camera mask coordinates are reported against. ipc_mask_area carries no frame size of
// its own, so the callback adds these two as width and height; the recorder's own areas bring
// theirs in the row.
#define WEB_FRAME_WIDTH 460
#define WEB_FRAME_HEIGHT 260

// Operation-log values of the settings pages.
#define OP_LOG_SUB_SETTINGS 204
#define OP_LOG_PARAM_MOTION 909
#define OP_LOG_PARAM_CAMERA_IO 923
#define OP_LOG_PARAM_VOLUME_DETECT 924

// Payload of notice 1007.
struct osd_change_notice {
    // on_set_osd_info sends {chn, 1, 0}, and only after the row has been written; a failed write
    // returns before the notice.
    int32_t chn;
    int32_t one;
    int32_t zero;
};
QV_RECORD(osd_change_notice, 12);

// The camera's own OSD, main and sub stream (request 3210, answer 8211).
struct ipc_osd_config {
    // On a negative value on_get_osdconfig_cb skips the other members and answers only
    // "disconnect" with 0. Otherwise it answers the mapped members and "disconnect" with 1.
    // Requests accept 0 to 63.
    int32_t ch;              // in answers negative: the camera gave no OSD
    int32_t enable_text;
    char text_name[256];
    int32_t textpos;
    int32_t enable_date;
    int32_t datepos;
    int32_t dateformat;
    int32_t fontSize;
    int32_t enable_text_sub;
    char text_name_sub[256];
    int32_t textpos_sub;
    int32_t enable_date_sub;
    int32_t datepos_sub;
    int32_t dateformat_sub;
    int32_t fontSizeSub;
    // Keeps type at its place: 564 + 280 = 844. It goes out as zeros because on_set_osdconfig
    // clears the whole record first.
    uint8_t reserved[280];
    int32_t type;
};
QV_RECORD(ipc_osd_config, 848);
QV_OFFSET(ipc_osd_config, enable_text, 4);
QV_OFFSET(ipc_osd_config, text_name, 8);
QV_OFFSET(ipc_osd_config, textpos, 264);
QV_OFFSET(ipc_osd_config, enable_date, 268);
QV_OFFSET(ipc_osd_config, datepos, 272);
QV_OFFSET(ipc_osd_config, dateformat, 276);
QV_OFFSET(ipc_osd_config, fontSize, 280);
QV_OFFSET(ipc_osd_config, enable_text_sub, 284);
QV_OFFSET(ipc_osd_config, text_name_sub, 288);
QV_OFFSET(ipc_osd_config, textpos_sub, 544);
QV_OFFSET(ipc_osd_config, enable_date_sub, 548);
QV_OFFSET(ipc_osd_config, datepos_sub, 552);
QV_OFFSET(ipc_osd_config, dateformat_sub, 556);
QV_OFFSET(ipc_osd_config, fontSizeSub, 560);
QV_OFFSET(ipc_osd_config, reserved, 564);
QV_OFFSET(ipc_osd_config, type, 844);

// Slots in a camera's record, shared by masks and mosaics. Both directions clamp to it before
// indexing area: a request with num 20 and mosaicNum 12 asks for 32 and fills 28. Changing it
// moves everything behind the array, since 120 + 28 * 96 = 2808 is the offset of mosaicSupport.
#define IPC_MASK_AREA_COUNT 28

// One mask area as the camera keeps it.
struct ipc_mask_area {
    int32_t area_id;
    int32_t enable;
    // add_ipc_mask_area repeats the next four members as left, top, right and bottom without
    // converting them, so right carries the same number as area_width.
    int32_t start_x;
    int32_t start_y;
    int32_t area_width;
    int32_t area_height;
    int32_t fill_color;
    int32_t ratio;
    char name[64];
};
QV_RECORD(ipc_mask_area, 96);
QV_OFFSET(ipc_mask_area, fill_color, 24);
QV_OFFSET(ipc_mask_area, ratio, 28);
QV_OFFSET(ipc_mask_area, name, 32);

// One camera's masks (answer 7502).
struct ipc_privacy_mask_info {
    int32_t id;
    int32_t enable;
    // In a request, num + mosaicNum tells how many entries of the page's "area" list are read. The
    // handler adds them in 64 bits so that two large values cannot overflow, and a sum of 0 or
    // less reads none. An entry missing from the list leaves its slot zeroed.
    int32_t num;
    int32_t cgiSdkFlag;
    char sdkversion[32];
    int32_t maxPtzZoomRatio;
    int32_t areaEnable;
    char colorList[64];
    ipc_mask_area area[IPC_MASK_AREA_COUNT];
    int32_t mosaicSupport;
    int32_t mosaicNum;
    // Widened from the page's signed 32-bit "delMask" with sign extension: 5 sets bits 0 and 2,
    // while -1 sets all 64 bits. It stays 0 when the key is absent. Offset 2816 is a multiple of
    // 8, so no padding comes before it.
    uint64_t del_mask;
    int32_t colorSupport;
    // In answers this, not num, decides how many areas are listed, up to the 28 slots; 0 or a
    // negative value gives an empty list.
    int32_t maxMaskSum;
};
QV_RECORD(ipc_privacy_mask_info, 2832);
QV_OFFSET(ipc_privacy_mask_info, enable, 4);
QV_OFFSET(ipc_privacy_mask_info, num, 8);
QV_OFFSET(ipc_privacy_mask_info, cgiSdkFlag, 12);
QV_OFFSET(ipc_privacy_mask_info, sdkversion, 16);
QV_OFFSET(ipc_privacy_mask_info, maxPtzZoomRatio, 48);
QV_OFFSET(ipc_privacy_mask_info, areaEnable, 52);
QV_OFFSET(ipc_privacy_mask_info, colorList, 56);
QV_OFFSET(ipc_privacy_mask_info, area, 120);
QV_OFFSET(ipc_privacy_mask_info, mosaicSupport, 2808);
QV_OFFSET(ipc_privacy_mask_info, mosaicNum, 2812);
QV_OFFSET(ipc_privacy_mask_info, del_mask, 2816);
QV_OFFSET(ipc_privacy_mask_info, colorSupport, 2824);
QV_OFFSET(ipc_privacy_mask_info, maxMaskSum, 2828);

// Payload of request 2509: the target channels as text, then the masks.
struct ipc_privacy_mask_set {
    // The handler writes '0' for each channel and then '1' for those named, so channels 0 and 3
    // give "1001" followed by '0's. Ids out of range are passed over. The length of 72 is a
    // multiple of 8, which keeps the 64-bit del_mask inside info aligned without padding.
    char chn[72];            // "0"/"1" per channel, then zeros
    ipc_privacy_mask_info info;
};
QV_RECORD(ipc_privacy_mask_set, 2904);
QV_OFFSET(ipc_privacy_mask_set, info, 72);

// Payload of request 2508.
struct privacy_mask_del {
    // on_delete_privacy_mask does not zero this record; it sends it only once both members have
    // been read and range-checked. A member added here would need its own value there.
    int32_t chn;
    int32_t area_id;
};
QV_RECORD(privacy_mask_del, 8);

// Answer 8232 (and request 3231).
struct fisheye_mode {
    int32_t chnid;
    int32_t fishmount;
    int32_t fishdisplay;
    int32_t fishcorrect;
    int32_t result;
};
QV_RECORD(fisheye_mode, 20);
QV_OFFSET(fisheye_mode, result, 16);

// Camera alarm I/O and volume detection, camera side.
struct ipc_cameraio_set {
    // The camera's part alone. The same three members start at offset 4 in ipc_cameraio_info,
    // behind reserved0, so the two records cannot be copied onto each other from their first byte.
    int32_t camId;
    int32_t enable;
    int32_t type;
};
QV_RECORD(ipc_cameraio_set, 12);

// Same members in the same order as in ipc_volumedetect_info, but 4 bytes earlier: volume is at 12
// here and at 16 there.
struct ipc_volumedetect_set {
    int32_t camId;
    int32_t enable;
    int32_t type;
    int32_t volume;
    int32_t duration;
    int32_t onEvent;
    int32_t offEvent;
    int32_t ongoingEvent;
};
QV_RECORD(ipc_volumedetect_set, 32);

// Camera settings plus the recorder's actions. Six 32-bit words put triChannels at 24, and 24 + 68
// = 92.
struct ipc_cameraio_info {
    int32_t reserved0;
    int32_t camId;
    int32_t enable;
    int32_t type;
    int32_t triActions;
    int32_t reserved1;
    char triChannels[68];
};
QV_RECORD(ipc_cameraio_info, 92);
QV_OFFSET(ipc_cameraio_info, camId, 4);
QV_OFFSET(ipc_cameraio_info, triActions, 16);
QV_OFFSET(ipc_cameraio_info, triChannels, 24);

// Eleven 32-bit words come before triChannels, hence its offset of 44 and the size of 44 + 68 =
// 112.
struct ipc_volumedetect_info {
    int32_t reserved0;
    int32_t camId;
    int32_t enable;
    int32_t type;
    int32_t volume;
    int32_t duration;
    int32_t onEvent;
    int32_t offEvent;
    int32_t ongoingEvent;
    int32_t triActions;
    int32_t reserved1;
    char triChannels[68];
};
QV_RECORD(ipc_volumedetect_info, 112);
QV_OFFSET(ipc_volumedetect_info, camId, 4);
QV_OFFSET(ipc_volumedetect_info, volume, 16);
QV_OFFSET(ipc_volumedetect_info, ongoingEvent, 32);
QV_OFFSET(ipc_volumedetect_info, triActions, 36);
QV_OFFSET(ipc_volumedetect_info, triChannels, 44);

// Batch operation-log record (request 3509).
#define REQ_OP_LOG_BATCH_ADD 3509

// An operation-log record naming its channels by a mask; its channel field stays 0.
struct batch_log_info {
    // Fills 672 bytes, a multiple of 8, so the mask follows without padding. One 64-bit word can
    // name at most 64 channels.
    op_log_info log;
    uint64_t chn_mask;
};
QV_RECORD(batch_log_info, 680);
QV_OFFSET(batch_log_info, chn_mask, 672);

// ---- Field maps ----

// A channel's OSD row: "/6000" answers it, "/6001" sets it whole.
constexpr cgi_field kOsdFieldList[] = {
    CGI_FIELD(osd_info, id, "camId", CGI_FIELD_REQUIRED, 0, 63),
    CGI_TEXT(osd_info, name, "camName", CGI_FIELD_REQUIRED),
    CGI_FIELD(osd_info, showName, "showName", CGI_FIELD_REQUIRED, 0, 1),
    CGI_FIELD(osd_info, showDate, "showDate", CGI_FIELD_REQUIRED, 0, 1),
    CGI_FIELD(osd_info, showWeek, "showWeek", CGI_FIELD_REQUIRED, 0, 1),
    CGI_FIELD(osd_info, dateFormat, "dateFormat", CGI_FIELD_REQUIRED, 0, 3),
    CGI_FIELD(osd_info, timeFormat, "timeFormat", CGI_FIELD_REQUIRED, 0, 1),
    // Positions are fractions of the frame: finite and not below 0.
    CGI_FIELD(osd_info, datePosX, "datePosX", CGI_FIELD_REQUIRED, 0, INT64_MAX),
    CGI_FIELD(osd_info, datePosY, "datePosY", CGI_FIELD_REQUIRED, 0, INT64_MAX),
    CGI_FIELD(osd_info, namePosX, "namePosX", CGI_FIELD_REQUIRED, 0, INT64_MAX),
    CGI_FIELD(osd_info, namePosY, "namePosY", CGI_FIELD_REQUIRED, 0, INT64_MAX),
    CGI_FIELD(osd_info, alpha, "alpha", CGI_FIELD_REQUIRED, 0, INT32_MAX),
};
// Serves both directions: on_get_osd_info writes JSON from it, on_set_osd_info reads JSON through
// it. The setter loads the stored row first and lays these members over it, so whatever the list
// leaves out keeps its stored value.
constexpr cgi_field_map kOsdFields = cgi_fields(kOsdFieldList, sizeof(osd_info));

// The camera's own OSD: "/6996" sets it, answer 8211 gives the main and sub stream members.
constexpr cgi_field kOsdConfigFieldList[] = {
    CGI_FIELD(ipc_osd_config, ch, "ch", CGI_FIELD_REQUIRED | CGI_FIELD_IN, 0, 63),
    CGI_INT(ipc_osd_config, enable_text, "enable_text", CGI_FIELD_REQUIRED),
    CGI_TEXT(ipc_osd_config, text_name, "text_name", CGI_FIELD_REQUIRED),
    CGI_INT(ipc_osd_config, textpos, "textpos", CGI_FIELD_REQUIRED),
    CGI_INT(ipc_osd_config, enable_date, "enable_date", CGI_FIELD_REQUIRED),
    CGI_INT(ipc_osd_config, datepos, "datepos", CGI_FIELD_REQUIRED),
    CGI_INT(ipc_osd_config, dateformat, "dateformat", CGI_FIELD_REQUIRED),
    CGI_INT(ipc_osd_config, enable_text_sub, "enable_text_sub", 0),
    CGI_TEXT(ipc_osd_config, text_name_sub, "text_name_sub", 0),
    CGI_INT(ipc_osd_config, textpos_sub, "textpos_sub", 0),
    CGI_INT(ipc_osd_config, enable_date_sub, "enable_date_sub", 0),
    CGI_INT(ipc_osd_config, datepos_sub, "datepos_sub", 0),
    CGI_INT(ipc_osd_config, dateformat_sub, "dateformat_sub", 0),
    CGI_INT(ipc_osd_config, fontSize, "fontSize", CGI_FIELD_REQUIRED | CGI_FIELD_IN),
    CGI_INT(ipc_osd_config, fontSizeSub, "fontSizeSub", CGI_FIELD_IN),
    CGI_INT(ipc_osd_config, type, "type", CGI_FIELD_IN),
};
// The sub stream keys are optional. The setter starts from a zeroed record, so a key the page
// omits is sent as 0 or empty text, not as the camera's present setting.
constexpr cgi_field_map kOsdConfigFields = cgi_fields(kOsdConfigFieldList, sizeof(ipc_osd_config));

// Camera alarm I/O and volume detection: the request of "/6091" and "/6093" and the answer of
// the camera's query, in one record each (the camera's part and the recorder's actions).
#define VIDEO_CAMERA_EVENT_HEAD(R)                                                                                  \
    CGI_FIELD(R, camId, "camId", CGI_FIELD_REQUIRED, 0, 63), CGI_FIELD(R, enable, "enable", CGI_FIELD_REQUIRED, 0, 1), \
        CGI_FIELD(R, type, "type", CGI_FIELD_REQUIRED, 0, INT32_MAX)
// Both macros take the record type, so one list of shared keys serves two records whose members
// lie at different offsets. They end without a comma; the place of use adds it, which lets the
// volume entries stand between head and tail.
#define VIDEO_CAMERA_EVENT_TAIL(R)                                                                                  \
    CGI_INT(R, triActions, "triActions", CGI_FIELD_REQUIRED), CGI_TEXT(R, triChannels, "triChannels", CGI_FIELD_REQUIRED)

constexpr cgi_field kCameraIoFieldList[] = {
    VIDEO_CAMERA_EVENT_HEAD(ipc_cameraio_info),
    VIDEO_CAMERA_EVENT_TAIL(ipc_cameraio_info),
};
constexpr cgi_field_map kCameraIoFields = cgi_fields(kCameraIoFieldList, sizeof(ipc_cameraio_info));

// The levels, durations and event members have a lower bound of 0 and no upper bound below
// INT32_MAX.
constexpr cgi_field kVolumeDetectFieldList[] = {
    VIDEO_CAMERA_EVENT_HEAD(ipc_volumedetect_info),
    CGI_FIELD(ipc_volumedetect_info, volume, "volume", CGI_FIELD_REQUIRED, 0, INT32_MAX),
    CGI_FIELD(ipc_volumedetect_info, duration, "duration", CGI_FIELD_REQUIRED, 0, INT32_MAX),
    CGI_FIELD(ipc_volumedetect_info, onEvent, "onEvent", CGI_FIELD_REQUIRED, 0, INT32_MAX),
    CGI_FIELD(ipc_volumedetect_info, offEvent, "offEvent", CGI_FIELD_REQUIRED, 0, INT32_MAX),
    CGI_FIELD(ipc_volumedetect_info, ongoingEvent, "ongoingEvent", CGI_FIELD_REQUIRED, 0, INT32_MAX),
    VIDEO_CAMERA_EVENT_TAIL(ipc_volumedetect_info),
};
constexpr cgi_field_map kVolumeDetectFields = cgi_fields(kVolumeDetectFieldList, sizeof(ipc_volumedetect_info));

// "/6019": the masks' settings and each of their areas (absent keys stay 0).
constexpr cgi_field kPrivacyMaskSetFieldList[] = {
    CGI_INT(ipc_privacy_mask_info, enable, "enable", 0),
    CGI_INT(ipc_privacy_mask_info, cgiSdkFlag, "cgiSdkFlag", 0),
    CGI_INT(ipc_privacy_mask_info, num, "num", 0),
    CGI_INT(ipc_privacy_mask_info, areaEnable, "areaMaskEnable", 0),
    CGI_INT(ipc_privacy_mask_info, mosaicSupport, "mosaicSupport", 0),
    CGI_INT(ipc_privacy_mask_info, mosaicNum, "mosaicNum", 0),
};
// Applies to the info part of ipc_privacy_mask_set, not to the whole payload. The handler reads
// "delMask", "cnt", "area" and "chnid" itself. The page sends "areaMaskEnable", while the answer
// names the same member "areaEnable".
constexpr cgi_field_map kPrivacyMaskSetFields = cgi_fields(kPrivacyMaskSetFieldList, sizeof(ipc_privacy_mask_info));

constexpr cgi_field kMaskAreaFieldList[] = {
    CGI_INT(ipc_mask_area, area_id, "area_id", 0),
    CGI_INT(ipc_mask_area, enable, "enable", 0),
    CGI_INT(ipc_mask_area, start_x, "start_x", 0),
    CGI_INT(ipc_mask_area, start_y, "start_y", 0),
    CGI_INT(ipc_mask_area, area_width, "area_width", 0),
    CGI_INT(ipc_mask_area, area_height, "area_height", 0),
    CGI_INT(ipc_mask_area, fill_color, "fill_color", 0),
    CGI_INT(ipc_mask_area, ratio, "ratio", 0),
    CGI_TEXT(ipc_mask_area, name, "name", 0),
};
// Applied once per slot, to area[i] of the zeroed record. If reading one entry fails, the handler
// returns before anything is sent, so a camera never gets part of a list.
constexpr cgi_field_map kMaskAreaFields = cgi_fields(kMaskAreaFieldList, sizeof(ipc_mask_area));

#undef VIDEO_CAMERA_EVENT_HEAD
#undef VIDEO_CAMERA_EVENT_TAIL

/*
 * Fixes the byte layout of the requests and answers that read or change one camera feature through
 * the core service. The answers named here carry the request code plus 5000, so 1217 is answered
 * by 6217. The set records for auto tracking and audio open with a 64-bit chn_mask, while those
 * for watermark and event stream open with a channel number. Sizes and offsets are stated beside
 * the records, so a member that is added, resized or moved needs those numbers changed with it.
 */
#pragma once
// Records of the single camera features read or changed through the core service: auto
// tracking, PTZ support, model, watermark, event stream, plate night mode, audio, the
// capability summary and a custom parameter. Little-endian, 32-bit ints, texts
// NUL-terminated and zero-padded.

#include <cstdint>

#include "common/record.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/frontend/schedule.h"

#define REQ_CAMERA_WATERMARK_GET 1213
#define REQ_CAMERA_WATERMARK_SET 1216
#define REQ_CAMERA_EVENT_STREAM_GET 1217
#define REQ_CAMERA_EVENT_STREAM_SET 1218
#define REQ_CAMERA_LPR_NIGHT_MODE_GET 1219
#define REQ_PTZ_SUPPORT_GET 1262
#define REQ_CAMERA_TYPE_GET 2507
#define REQ_CAMERA_AUTO_TRACKING_GET 3294
#define REQ_CAMERA_AUDIO_GET 3371
#define REQ_CAMERA_AUDIO_SET 3372
#define REQ_CAMERA_AUTO_TRACKING_SET 3375
#define REQ_CAMERA_SYSTEM_INFO_GET 3376
#define REQ_CAMERA_CUSTOM_PARAM_GET 3377

// These capacities set the audio layout: 16 bitrates make a rate of 8 + 16 * 4 = 72 bytes, and 9
// rates make an encoding of 8 + 9 * 72 = 656. Changing one of them shifts config in
// ipc_audio_info.
#define CAM_AUDIO_ENCODINGS 9
#define CAM_AUDIO_RATES 9
#define CAM_AUDIO_BITRATES 16

struct ipc_auto_tracking {
    int32_t chnid;
    int32_t enable;
    int32_t show;
    int32_t sensitivity;
    int32_t time;
    int32_t manual_tracking;
    int32_t zoom_mode;
    int32_t zoom_number;
    // Eight ints put this at 32 and area begins at 27744, so week_schedule has to stay 27712 bytes
    // long.
    week_schedule schedule;
    char area[300];
    int32_t humanVehicleSupport;
    int32_t trackingObject;
    uint8_t reportMotion;
    // Fills the last word, so the record ends at 28056 without implicit padding.
    uint8_t reserved[3];
};
QV_RECORD(ipc_auto_tracking, 28056);
QV_OFFSET(ipc_auto_tracking, zoom_number, 28);
QV_OFFSET(ipc_auto_tracking, schedule, 32);
QV_OFFSET(ipc_auto_tracking, area, 27744);
QV_OFFSET(ipc_auto_tracking, humanVehicleSupport, 28044);
QV_OFFSET(ipc_auto_tracking, trackingObject, 28048);
QV_OFFSET(ipc_auto_tracking, reportMotion, 28052);

// Payload of request 3375.
struct ipc_auto_tracking_set {
    // The 8-byte member aligns the record to 8. As 28056 is a multiple of 8, nothing is padded
    // after info and the whole is 28064 bytes.
    uint64_t chn_mask;
    ipc_auto_tracking info;
};
QV_RECORD(ipc_auto_tracking_set, 8 + 28056);
QV_OFFSET(ipc_auto_tracking_set, info, 8);

// Answer 7507 is ipc_channel_model of the camera records.

struct ipc_watermark {
    int32_t chnid;
    int32_t enable;
    int32_t reserved;
    char watermark[32];
};
QV_RECORD(ipc_watermark, 44);
QV_OFFSET(ipc_watermark, watermark, 12);

// Payload of request 1216.
struct ipc_watermark_set {
    ipc_watermark info;
    // Starts at 44, right after info. 65 bytes hold 64 characters and the NUL, and 3 more bring
    // 109 up to 112.
    char copy[65];
    uint8_t reserved[3];
};
QV_RECORD(ipc_watermark_set, 112);
QV_OFFSET(ipc_watermark_set, copy, 44);

// Answer 6217, payload of 1218.
struct ipc_event_stream {
    int32_t chnid;
    int32_t fisheyeType;
    int32_t enable;
    int32_t framerate;
    int32_t bitrate;
    int32_t iframeinterval;
};
QV_RECORD(ipc_event_stream, 24);
QV_OFFSET(ipc_event_stream, iframeinterval, 20);

// Payload of request 1217.
struct ipc_event_stream_req {
    int32_t chnid;
    int32_t fisheyeType;
};
QV_RECORD(ipc_event_stream_req, 8);

// Answer 6219.
struct ipc_night_mode {
    int32_t chnid;
    int32_t nightMode;
};
QV_RECORD(ipc_night_mode, 8);

struct ipc_audio_rate {
    int32_t value;
    int32_t count;
    int32_t bitrate[CAM_AUDIO_BITRATES];
};
QV_RECORD(ipc_audio_rate, 72);

struct ipc_audio_encoding {
    int32_t value;
    int32_t count;
    ipc_audio_rate rate[CAM_AUDIO_RATES];
};
QV_RECORD(ipc_audio_encoding, 656);

struct ipc_audio_config {
    int32_t chnid;
    int32_t audioEnable;
    int32_t audioMode;
    int32_t denoise;
    int32_t encoding;
    int32_t sampleRate;
    int32_t inputGain;
    int32_t inputMode;
    int32_t audioGainControl;
    int32_t outputVolume;
    int32_t audioBitrate;
};
QV_RECORD(ipc_audio_config, 44);

// Answer 8371.
struct ipc_audio_info {
    int32_t res;
    int32_t support;
    int32_t supportMode;
    int32_t supportInputMode;
    uint8_t reserved0[16];
    int32_t count;
    // All nine slots are part of the record whatever count says, so config stays at 36 + 9 * 656 =
    // 5940.
    ipc_audio_encoding option[CAM_AUDIO_ENCODINGS];
    ipc_audio_config config;
    uint8_t reserved1[12];
};
QV_RECORD(ipc_audio_info, 5996);
QV_OFFSET(ipc_audio_info, count, 32);
QV_OFFSET(ipc_audio_info, option, 36);
QV_OFFSET(ipc_audio_info, config, 5940);

// Payload of request 3372.
struct ipc_audio_set {
    uint64_t chn_mask;
    // From here to audioBitrate the members repeat ipc_audio_config in the same order; the three
    // volumes after them have no counterpart there.
    int32_t chnid;
    int32_t audioEnable;
    int32_t audioMode;
    int32_t denoise;
    int32_t encoding;
    int32_t sampleRate;
    int32_t inputGain;
    int32_t inputMode;
    int32_t audioGainControl;
    int32_t outputVolume;
    int32_t audioBitrate;
    int32_t speakerVol;
    int32_t twoWaySpeakerVol;
    int32_t twoWayOutVol;
};
QV_RECORD(ipc_audio_set, 64);
QV_OFFSET(ipc_audio_set, chnid, 8);
QV_OFFSET(ipc_audio_set, twoWayOutVol, 60);

// Answer 8376.
struct ipc_system_info {
    int32_t res;
    int32_t audioSupport;
    int32_t audioSupportMode;
    int32_t audioLineInputSupport;
    int32_t systemSpeakerSupport;
    int32_t systemManualSpeedSupport;
    // Spans bytes 24 to 163, so that the next flag lands on 164.
    uint8_t reserved0[140];
    int32_t systemAutoTrackingSupport;
    uint8_t reserved1[744];
};
QV_RECORD(ipc_system_info, 912);
QV_OFFSET(ipc_system_info, systemAutoTrackingSupport, 164);

// Payload of request 3377.
struct ipc_custom_param_req {
    int32_t chnid;
    char url[256];
};
QV_RECORD(ipc_custom_param_req, 260);

// Answer 8377.
struct ipc_custom_param_info {
    int32_t res;
    int32_t chnid;
    char data[512];
};
QV_RECORD(ipc_custom_param_info, 520);

#pragma once
// Core-service requests and records of the record settings module.

#include <cstdint>

#include "common/record.h"

#define REQ_RECORD_PARAM_CHANGED 1310       // chn_list of the channels changed
#define REQ_HOLIDAY_CHANGED 1401            // no payload
#define REQ_RECORD_MODE_CHANGED 1407        // int channel
#define REQ_RECORD_SCHEDULE_MASK_CHANGED 1411 // event_chn_mask
#define REQ_RECORD_MODE_MASK_CHANGED 1413   // event_chn_mask
#define REQ_CAMERA_ANR_SET 2285             // camera_anr_request
#define REQ_CAMERA_ANR_SUPPORT_GET 2286     // int channel
#define REQ_CHANNEL_STREAM_INFO_GET 3218    // no payload

// Operation-log sub type and parameter types of record changes.
#define RECORD_LOG_SUB_CHANGE 204
#define RECORD_LOG_PARAM_MODE 905
#define RECORD_LOG_PARAM_ADVANCED 906
#define RECORD_LOG_PARAM_SCHEDULE 907
#define RECORD_LOG_PARAM_HOLIDAY 920

#define RECORD_MAX_CHANNELS 64

// Request 2285: the channels whose ANR value changes and the new value for all of them.
struct camera_anr_request {
    int32_t chn[RECORD_MAX_CHANNELS];
    int32_t count;
    int32_t anr;
};
QV_RECORD(camera_anr_request, 264);
QV_OFFSET(camera_anr_request, count, 256);
QV_OFFSET(camera_anr_request, anr, 260);

// Answer 7285: result[i] 0 when channel chn[i] was done.
struct camera_anr_result {
    int32_t chn[RECORD_MAX_CHANNELS];
    int32_t result[RECORD_MAX_CHANNELS];
    int32_t count;
    int32_t anr;
};
QV_RECORD(camera_anr_result, 520);
QV_OFFSET(camera_anr_result, result, 256);
QV_OFFSET(camera_anr_result, count, 512);
QV_OFFSET(camera_anr_result, anr, 516);

// Answer 7286.
struct anr_support_info {
    int32_t chnid;
    int32_t support;
};
QV_RECORD(anr_support_info, 8);
QV_OFFSET(anr_support_info, support, 4);

// Answer 8218: the stream values of the channels, size entries of each list.
struct channel_stream_info {
    int32_t primary[RECORD_MAX_CHANNELS];
    int32_t secondary[RECORD_MAX_CHANNELS];
    int32_t size;
};
QV_RECORD(channel_stream_info, 516);
QV_OFFSET(channel_stream_info, secondary, 256);
QV_OFFSET(channel_stream_info, size, 512);

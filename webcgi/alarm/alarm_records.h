#pragma once
// Request codes of the alarm module and the records it exchanges with the core service.

#include <cstdint>

#include "common/record.h"

#define REQ_ALARM_IN_CHANGED 1404
#define REQ_ALARM_OUT_CHANGED 1405
#define REQ_ALARM_OUT_STATE_SET 1409
#define REQ_ALARM_IN_MASK_CHANGED 1415
#define REQ_CAMERA_ALARM_IN_MASK_CHANGED 1417
#define REQ_CAMERA_ALARM_OUT_MASK_CHANGED 1418
#define REQ_CAMERA_ALARM_OUT_GET 3296
#define REQ_CAMERA_ALARM_IN_GET 3298
#define REQ_CAMERA_ALARM_OUT_SET 3324
#define REQ_CAMERA_ALARM_IN_SET 3325
#define REQ_CAMERA_ALARM_OUT_STATE_SET 3352
#define REQ_OP_LOG_BATCH_ADD 3509

#define OP_LOG_SUB_SETTINGS 204
#define OP_LOG_PARAM_ALARM_IN 910
#define OP_LOG_PARAM_ALARM_OUT 911

// PTZ rows of camera alarm input a live under this type + a.
#define EVENT_PTZ_CHN_ALARM_IN 27

// The camera's alarm inputs: request 3298 (chnid and count only) and its answer 8298.
struct camera_alarm_in_state {
    int32_t chnid;
    int32_t enable[4];
    int32_t type[4];
    int32_t status[4];
    int32_t count;
};
QV_RECORD(camera_alarm_in_state, 56);
QV_OFFSET(camera_alarm_in_state, enable, 4);
QV_OFFSET(camera_alarm_in_state, type, 20);
QV_OFFSET(camera_alarm_in_state, status, 36);
QV_OFFSET(camera_alarm_in_state, count, 52);

struct camera_alarm_in_entry {
    int32_t reserved;
    int32_t enable;
    int32_t alarm_id;
    int32_t type;
};
QV_RECORD(camera_alarm_in_entry, 16);
QV_OFFSET(camera_alarm_in_entry, enable, 4);
QV_OFFSET(camera_alarm_in_entry, alarm_id, 8);
QV_OFFSET(camera_alarm_in_entry, type, 12);

// Request 3325: the inputs' enables and types for the channels of the mask.
struct camera_alarm_in_set {
    camera_alarm_in_entry entry[4];
    int32_t count;
    int32_t reserved;
    uint64_t chn_mask;
};
QV_RECORD(camera_alarm_in_set, 80);
QV_OFFSET(camera_alarm_in_set, count, 64);
QV_OFFSET(camera_alarm_in_set, reserved, 68);
QV_OFFSET(camera_alarm_in_set, chn_mask, 72);

// Answer 8296 to request 3296 (whose payload is the channel alone).
struct camera_alarm_out_state {
    int32_t chnid;
    int32_t type[2];
    int32_t status[2];
    int32_t count;
};
QV_RECORD(camera_alarm_out_state, 24);
QV_OFFSET(camera_alarm_out_state, type, 4);
QV_OFFSET(camera_alarm_out_state, status, 12);
QV_OFFSET(camera_alarm_out_state, count, 20);

struct camera_alarm_out_entry {
    int32_t reserved;
    int32_t alarm_id;
    int32_t type;
};
QV_RECORD(camera_alarm_out_entry, 12);
QV_OFFSET(camera_alarm_out_entry, alarm_id, 4);
QV_OFFSET(camera_alarm_out_entry, type, 8);

// Request 3324: the outputs' types for the channels of the mask.
struct camera_alarm_out_set {
    camera_alarm_out_entry entry[2];
    int32_t count;
    int32_t reserved;
    uint64_t chn_mask;
};
QV_RECORD(camera_alarm_out_set, 40);
QV_OFFSET(camera_alarm_out_set, count, 24);
QV_OFFSET(camera_alarm_out_set, reserved, 28);
QV_OFFSET(camera_alarm_out_set, chn_mask, 32);

// Request 3352: one camera output switched by hand.
struct camera_alarm_output_state {
    int32_t chnid;
    int32_t alarm_id;
    int32_t state;
};
QV_RECORD(camera_alarm_output_state, 12);
QV_OFFSET(camera_alarm_output_state, alarm_id, 4);
QV_OFFSET(camera_alarm_output_state, state, 8);

// Request 1409: one recorder output switched by hand.
struct alarm_output_state {
    int32_t id;
    int32_t state;
};
QV_RECORD(alarm_output_state, 8);
QV_OFFSET(alarm_output_state, state, 4);

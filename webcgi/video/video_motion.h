#pragma once
// Motion detection pages of the video module: the camera-side motion records, the handlers
// and the decoder of the camera's motion map.

#include <json-c/json.h>

#include <cstdint>

#include "common/record.h"

#define REQ_CAMERA_MOTION_MAP_GET 3206
#define REQ_CAMERA_MOTION_MAP_SET 3207
#define REQ_CAMERA_MOTION_SCHEDULE_SET 3209
#define REQ_CAMERA_MOTION_ENABLE_SET 3212
#define REQ_CAMERA_MOTION_BATCH_SET 3251
#define REQ_CAMERA_MOTION_SCHEDULE_BATCH_SET 3252

#define IPC_MOTION_MAP_TEXT 300
#define IPC_MOTION_IDS 64

// The camera's motion area map (request 3207, answer 8206).
struct ipc_motion_map {
    int32_t enable;  // answers only
    char map[IPC_MOTION_MAP_TEXT];
    int32_t sensitivity;
    int32_t channel;
    int32_t result;  // answers only, as the four below
    int32_t modelType;
    int32_t fishdisplay;
    int32_t fishtransfer;
    int32_t fishinstall;
    int32_t enableAI;
    int32_t reserved;
};
QV_RECORD(ipc_motion_map, 340);
QV_OFFSET(ipc_motion_map, map, 4);
QV_OFFSET(ipc_motion_map, sensitivity, 304);
QV_OFFSET(ipc_motion_map, channel, 308);
QV_OFFSET(ipc_motion_map, result, 312);
QV_OFFSET(ipc_motion_map, modelType, 316);
QV_OFFSET(ipc_motion_map, fishdisplay, 320);
QV_OFFSET(ipc_motion_map, fishtransfer, 324);
QV_OFFSET(ipc_motion_map, fishinstall, 328);
QV_OFFSET(ipc_motion_map, enableAI, 332);
QV_OFFSET(ipc_motion_map, reserved, 336);

// Switches the camera's own motion detection (request 3212); ids: further channels.
struct ipc_motion_enable {
    int32_t channel;
    int32_t enable;
    int32_t ids[IPC_MOTION_IDS];
    int32_t cnt;
};
QV_RECORD(ipc_motion_enable, 268);
QV_OFFSET(ipc_motion_enable, enable, 4);
QV_OFFSET(ipc_motion_enable, ids, 8);
QV_OFFSET(ipc_motion_enable, cnt, 264);

struct ipc_motion_section {
    int32_t start_hour;
    int32_t start_minute;
    int32_t end_hour;
    int32_t end_minute;
};
QV_RECORD(ipc_motion_section, 16);

struct ipc_motion_day {
    uint8_t reserved[64];
    int32_t wday;
    int32_t enable;
    ipc_motion_section section[4];
};
QV_RECORD(ipc_motion_day, 136);
QV_OFFSET(ipc_motion_day, wday, 64);
QV_OFFSET(ipc_motion_day, enable, 68);
QV_OFFSET(ipc_motion_day, section, 72);

// The camera's motion schedule (requests 3209 and 3252).
struct ipc_motion_schedule {
    int32_t channel;
    ipc_motion_day day[7];
    int32_t ids[IPC_MOTION_IDS];
    int32_t cnt;
};
QV_RECORD(ipc_motion_schedule, 1216);
QV_OFFSET(ipc_motion_schedule, day, 4);
QV_OFFSET(ipc_motion_schedule, ids, 956);
QV_OFFSET(ipc_motion_schedule, cnt, 1212);

// One channel's motion settings for its camera and the channels they are copied to (3251).
struct ipc_motion_batch {
    char map[IPC_MOTION_MAP_TEXT];
    int32_t sensitivity;
    int32_t channel;
    int32_t enableQV;
    int32_t ids[IPC_MOTION_IDS];
    int32_t cnt;
    int32_t enableAI;
    int32_t detection;
};
QV_RECORD(ipc_motion_batch, 580);
QV_OFFSET(ipc_motion_batch, sensitivity, 300);
QV_OFFSET(ipc_motion_batch, channel, 304);
QV_OFFSET(ipc_motion_batch, enableQV, 308);
QV_OFFSET(ipc_motion_batch, ids, 312);
QV_OFFSET(ipc_motion_batch, cnt, 568);
QV_OFFSET(ipc_motion_batch, enableAI, 572);
QV_OFFSET(ipc_motion_batch, detection, 576);

// Every day 00:00 to 24:00 in all four sections; channel, reserved bytes and ids are kept.
void fill_ipc_fullday_schedule(ipc_motion_schedule *s);

int check_movedetect_info(json_object *obj);
int check_motion_map_info(json_object *obj);

void on_get_movedetect_info(char *data);
void OnGetMotionSchedule(char *data);
void on_set_movedetect_info(char *data);
void OnSetMotionSchedule(char *data);
void on_get_motion_map(char *data);
void on_set_movedetect_batch_info(char *data);
void on_set_movedetect_sche_info(char *data);
void on_set_movedetect_base_info(char *data);
void on_set_move_action(char *data);
void on_set_move_email_sche(char *data);
void on_get_move_email_sche(char *data);
void on_set_move_others(char *data);
void on_set_move_effective_sche(char *data);
void on_get_move_effective_sche(char *data);
void on_get_move_ptz_sche(char *data);
void on_set_move_ptz_sche(char *data);

// Decoder of answer 8206.
void on_get_motion_map_cb(int count, const void *payload);

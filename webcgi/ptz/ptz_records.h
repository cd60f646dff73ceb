#pragma once
// PTZ module: request codes and the records it sends to and receives from the core service.
// Little-endian, integers 32-bit signed; every record is cleared before it is filled.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_ptz.h"
#include "webcgi/camera/ipc_common_param.h"

#define REQ_PTZ_ACTION 1251
#define REQ_PTZ_PORT_CHANGED 1252
#define REQ_PTZ_PRESET_OP 1253
#define REQ_PTZ_PATTERN_OP 1254
#define REQ_PTZ_TOUR_CLEAR 1257
#define REQ_PTZ_TOUR_RUN 1260
#define REQ_PTZ_TOUR_STOP 1261
#define REQ_PTZ_SUPPORT_GET 1262
#define REQ_PTZ_TOUR_SET 1264
#define REQ_PTZ_INFO_GET 1265
#define REQ_PTZ_PRESET_CALL 1266
#define REQ_PTZ_ZOOM 1267
#define REQ_PTZ_FISHEYE_INFO_GET 1268
#define REQ_PTZ_FISHEYE_TOUR_SET 1269
#define REQ_PTZ_BASIC_GET 1270
#define REQ_PTZ_BASIC_SET 1271
#define REQ_PTZ_CONTROL_SET 3361
#define REQ_PTZ_LED_STATUS_GET 3363

// Operation-log record of every PTZ change: sub type, and the parameter type of moves
// (900) or of settings (904).
#define PTZ_LOG_SUB 206
#define PTZ_LOG_PARAM_MOVE 900
#define PTZ_LOG_PARAM_SETTING 904

// Preset action that carries a name (and, on a fisheye stream, the camera parameter).
#define PTZ_ACTION_PRESET_SET 22
// "/5000": action 21 with auto focus is followed by action 12.
#define PTZ_ACTION_AUTO_FOCUS_FROM 21
#define PTZ_ACTION_AUTO_FOCUS_TO 12

#define PTZ_PRESET_MAX 300
#define PTZ_PRESET_COUNT 300
#define PTZ_PATTERN_COUNT 4

// One PTZ action: requests 1251, 1253 and 1254.
struct ptz_action {
    int32_t channel;
    int32_t action;
    int32_t preset;      // preset number (1253), pattern number (1254), 0 for 1251
    int32_t panSpeed;
    int32_t tiltSpeed;
    int32_t zoomSpeed;
    int32_t focusSpeed;
    int32_t reserved;
    char name[32];       // 1253 with action 22 only
    int32_t fisheyeType;
    int32_t streamId;
};
QV_RECORD(ptz_action, 72);
QV_OFFSET(ptz_action, action, 4);
QV_OFFSET(ptz_action, preset, 8);
QV_OFFSET(ptz_action, panSpeed, 12);
QV_OFFSET(ptz_action, tiltSpeed, 16);
QV_OFFSET(ptz_action, zoomSpeed, 20);
QV_OFFSET(ptz_action, focusSpeed, 24);
QV_OFFSET(ptz_action, reserved, 28);
QV_OFFSET(ptz_action, name, 32);
QV_OFFSET(ptz_action, fisheyeType, 64);
QV_OFFSET(ptz_action, streamId, 68);

// Requests 1257, 1260 and 1261: one tour of a channel.
struct ptz_tour_action {
    int32_t channel;
    int32_t tour;        // tour number as given
    int32_t reserved[4];
    int32_t fisheyeType;
    int32_t streamId;
};
QV_RECORD(ptz_tour_action, 32);
QV_OFFSET(ptz_tour_action, tour, 4);
QV_OFFSET(ptz_tour_action, reserved, 8);
QV_OFFSET(ptz_tour_action, fisheyeType, 24);
QV_OFFSET(ptz_tour_action, streamId, 28);

// Request 1264: the points of one tour, point-major; points beyond the count are 0.
struct ptz_tour_path {
    int32_t channel;
    int32_t tour;        // 1..8
    int32_t count;
    ptz_tour_point point[PTZ_TOUR_POINTS];
};
QV_RECORD(ptz_tour_path, 588);
QV_OFFSET(ptz_tour_path, tour, 4);
QV_OFFSET(ptz_tour_path, count, 8);
QV_OFFSET(ptz_tour_path, point, 12);

// One tour laid out array-major, as fisheye tours and the PTZ information carry it.
struct ptz_tour_arrays {
    int32_t preset[PTZ_TOUR_POINTS];
    int32_t time[PTZ_TOUR_POINTS];
    int32_t speed[PTZ_TOUR_POINTS];
};
QV_RECORD(ptz_tour_arrays, 576);
QV_OFFSET(ptz_tour_arrays, time, 192);
QV_OFFSET(ptz_tour_arrays, speed, 384);

// Request 1269: one tour of a fisheye stream; only the addressed tour is filled.
struct fisheye_tour_set {
    int32_t channel;
    int32_t streamId;
    int32_t tour;        // tour index, tour number - 1
    ptz_tour_arrays tours[PTZ_TOUR_COUNT];
};
QV_RECORD(fisheye_tour_set, 4620);
QV_OFFSET(fisheye_tour_set, streamId, 4);
QV_OFFSET(fisheye_tour_set, tour, 8);
QV_OFFSET(fisheye_tour_set, tours, 12);

struct ptz_preset_info {
    int32_t enable;
    char name[32];
};
QV_RECORD(ptz_preset_info, 36);
QV_OFFSET(ptz_preset_info, name, 4);

// Answers 6265 and 6268: a channel's presets, tours, patterns and run states.
struct ptz_info_reply {
    ptz_preset_info preset[PTZ_PRESET_COUNT];
    ptz_tour_arrays tour[PTZ_TOUR_COUNT];
    int32_t pattern_enable[PTZ_PATTERN_COUNT];
    int32_t tour_status[5][8];
    int32_t autoscan_status[5];
};
QV_RECORD(ptz_info_reply, 15604);
QV_OFFSET(ptz_info_reply, tour, 10800);
QV_OFFSET(ptz_info_reply, pattern_enable, 15408);
QV_OFFSET(ptz_info_reply, tour_status, 15424);
QV_OFFSET(ptz_info_reply, autoscan_status, 15584);

// Request 1271 and answer 6270: the camera's PTZ basic settings.
struct ptz_basic {
    int32_t status;      // 0 in requests
    int32_t chnId;
    int32_t zoomStatus;
    int32_t panTiltStatus;
    int32_t presetStatus;
    int32_t patrolStatus;
    int32_t patternStatus;
    int32_t autoScanStatus;
    int32_t presetFreezing;
    int32_t presetSpeed;
    int32_t manualSpeed;
    int32_t patrolRecovering;
    int32_t patrolRecoveryTime;
    int32_t focusMode;
    int32_t minFocusDistance;
    int32_t resumeTime;
    int32_t fanWorkingMode;
    char channelMask[65]; // requests only
    uint8_t reserved[3];
};
QV_RECORD(ptz_basic, 136);
QV_OFFSET(ptz_basic, chnId, 4);
QV_OFFSET(ptz_basic, zoomStatus, 8);
QV_OFFSET(ptz_basic, panTiltStatus, 12);
QV_OFFSET(ptz_basic, presetStatus, 16);
QV_OFFSET(ptz_basic, patrolStatus, 20);
QV_OFFSET(ptz_basic, patternStatus, 24);
QV_OFFSET(ptz_basic, autoScanStatus, 28);
QV_OFFSET(ptz_basic, presetFreezing, 32);
QV_OFFSET(ptz_basic, presetSpeed, 36);
QV_OFFSET(ptz_basic, manualSpeed, 40);
QV_OFFSET(ptz_basic, patrolRecovering, 44);
QV_OFFSET(ptz_basic, patrolRecoveryTime, 48);
QV_OFFSET(ptz_basic, focusMode, 52);
QV_OFFSET(ptz_basic, minFocusDistance, 56);
QV_OFFSET(ptz_basic, resumeTime, 60);
QV_OFFSET(ptz_basic, fanWorkingMode, 64);
QV_OFFSET(ptz_basic, channelMask, 68);
QV_OFFSET(ptz_basic, reserved, 133);

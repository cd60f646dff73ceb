#pragma once
// Camera event sources of the camera module: the channels' effective event schedules, the
// motion detection inside a camera and its log search, people counting and its report
// backups. Handlers are rows of the camera module's table; decoders are rows of its
// answer table.

#include <cstdint>

#include "common/record.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/json.h"
#include "webcgi/frontend/schedule.h"

#define REQ_IPC_MOTION_GET 3358
#define REQ_IPC_LOG_SEARCH 3360
#define REQ_IPC_MOTION_SET 3366
#define REQ_PEOPLECNT_SETTINGS_SET 2290
#define REQ_PEOPLECNT_DB_RESET 2291
#define REQ_PEOPLECNT_LIVEVIEW_RESET 2292
#define REQ_PEOPLECNT_ACTION_SET 2293
#define REQ_REPORT_AUTO_BACKUP_SET 1423
#define REQ_POS_SET 1421
#define REQ_FACE_EVENT_CHANGED 3383
#define REQ_FACE_CONFIG_SET 3381

// The motion detection of a camera (answer 8358; the body of request 3366 after the mask).
struct ipc_motion_detect_info {
    int32_t chnid;
    int32_t enable;
    int32_t sensitivity;
    int32_t minsize;
    int32_t mintime;
    int32_t adaptability;
    char map_mask[300];
    week_schedule effective;  // the camera-side form
    int32_t isNtPlatform;
};
QV_RECORD(ipc_motion_detect_info, 28040);
QV_OFFSET(ipc_motion_detect_info, chnid, 0);
QV_OFFSET(ipc_motion_detect_info, adaptability, 20);
QV_OFFSET(ipc_motion_detect_info, map_mask, 24);
QV_OFFSET(ipc_motion_detect_info, effective, 324);
QV_OFFSET(ipc_motion_detect_info, isNtPlatform, 28036);

// Request 3366: the channels to apply to, then the settings.
struct ipc_motion_set_req {
    uint64_t chn_mask;
    ipc_motion_detect_info info;
};
QV_RECORD(ipc_motion_set_req, 28048);
QV_OFFSET(ipc_motion_set_req, chn_mask, 0);
QV_OFFSET(ipc_motion_set_req, info, 8);

// Request 3360: a search of a camera's own log.
struct ipc_log_search_req {
    int32_t chnid;
    int32_t mainType;
    int32_t subType;
    char time[64];
};
QV_RECORD(ipc_log_search_req, 76);
QV_OFFSET(ipc_log_search_req, mainType, 4);
QV_OFFSET(ipc_log_search_req, subType, 8);
QV_OFFSET(ipc_log_search_req, time, 12);

// The search's keys; "chnid" must name a channel.
extern const cgi_field_map kIpcLogSearchMap;

// Handlers.
void on_get_event_effective_schedules(char *data);
void on_set_event_effective_schedules(char *data);
void on_set_ipc_motion(char *data);
void on_cgi_set_peoplecnt_db_reset(char *data);
void on_cgi_set_peoplecnt_liveview_reset(char *data);

// Decoders.
void on_get_ipc_motion_cb(int count, const void *payload);
void on_set_ipc_motion_cb(int count, const void *payload);
void on_search_ipc_log_cb(int count, const void *payload);
// {"res": first int} (7290..7293, 6421).
void on_cgi_res_cb(int count, const void *payload);
// {"res": 0} whatever came (6423).
void on_cgi_set_report_auto_backup_cb(int count, const void *payload);

// The face detection settings of a channel (request 3381).
struct face_shield_area {
    int32_t enable;
    uint8_t reserved0[64];
    char polygonX[64];
    char polygonY[64];
};
QV_RECORD(face_shield_area, 196);
QV_OFFSET(face_shield_area, reserved0, 4);
QV_OFFSET(face_shield_area, polygonX, 68);
QV_OFFSET(face_shield_area, polygonY, 132);

struct face_config {
    int32_t reserved0;
    int32_t chnId;
    uint8_t reserved1[132];
    int32_t enable;
    int32_t width;
    int32_t height;
    int32_t minPixel;
    int32_t captureMode;
    int32_t captureQuality[3];
    int32_t snapshotType;
    int32_t snapshotInterval;
    int32_t snapshotBackground;
    int32_t poseYaw;
    int32_t poseRoll;
    int32_t posePitch;
    int32_t blurLimit;
    uint8_t reserved2[80];
    char detection_polygonX[64];
    char detection_polygonY[64];
    int32_t uploadEnable;
    int32_t uploadFileType;
    int32_t nasEnable;
    int32_t nasFileType;
    int32_t emailEnable;
    int32_t emailFileType;
    int32_t httpEnable;
    int32_t httpNotifyInterval;
    char httpUrl[128];
    char httpUser[64];
    char httpPassword[64];
    int32_t snapshot[3];
    int32_t recordSeconds;
    int32_t prerecordSeconds;
    int32_t postEnable;
    int32_t postType;
    uint8_t reserved3[80];
    face_shield_area shield[4];
    int32_t attributeEnable;
    int32_t attributeType;
    int32_t mosaicEnable;
    int32_t mosaicModeStatus;
    int32_t mutuallyExclusive;
    uint8_t reserved4[12];
};
QV_RECORD(face_config, 1620);
QV_OFFSET(face_config, chnId, 4);
QV_OFFSET(face_config, reserved1, 8);
QV_OFFSET(face_config, enable, 140);
QV_OFFSET(face_config, captureQuality, 160);
QV_OFFSET(face_config, snapshotType, 172);
QV_OFFSET(face_config, blurLimit, 196);
QV_OFFSET(face_config, reserved2, 200);
QV_OFFSET(face_config, detection_polygonX, 280);
QV_OFFSET(face_config, detection_polygonY, 344);
QV_OFFSET(face_config, uploadEnable, 408);
QV_OFFSET(face_config, httpNotifyInterval, 436);
QV_OFFSET(face_config, httpUrl, 440);
QV_OFFSET(face_config, httpUser, 568);
QV_OFFSET(face_config, httpPassword, 632);
QV_OFFSET(face_config, snapshot, 696);
QV_OFFSET(face_config, recordSeconds, 708);
QV_OFFSET(face_config, postType, 720);
QV_OFFSET(face_config, reserved3, 724);
QV_OFFSET(face_config, shield, 804);
QV_OFFSET(face_config, attributeEnable, 1588);
QV_OFFSET(face_config, mutuallyExclusive, 1604);
QV_OFFSET(face_config, reserved4, 1608);

void on_cgi_get_peoplecnt_settings(char *data);
void on_cgi_set_peoplecnt_settings(char *data);
void on_cgi_get_peoplecnt_action(char *data);
void on_cgi_set_peoplecnt_action(char *data);
void on_cgi_get_report_auto_backup(char *data);
void on_cgi_set_report_auto_backup(char *data);
void on_cgi_get_pos_info(char *data);
void on_cgi_set_pos_info(char *data);
void on_cgi_set_face_config(char *data);

// Shared by the camera event sources' savers.

// Removes the keys a camera event source never reads from its action object, and names
// the source under "chnid".
void camevent_prepare_action(json_object *action, int id);
struct event_action_source;
struct event_action_info;
// Saves the action object of source id (keys it does not read removed, "chnid" set) and
// writes the action row back even when no row key came. 0 when stored, else -1.
int camevent_save_action(const event_action_source &src, json_object *action, int id,
                         int (*read)(const char *, event_action_info *, int),
                         int (*write)(const char *, const event_action_info *));

// A new object whose member key lists the n rows (record size map.record_size) through
// map; null when no memory.
JsonPtr camevent_rows_json(const cgi_field_map &map, const void *rows, int n, const char *key);
// Element i of req[key] (i < n) replaces every field of row i: absent numbers store 0,
// absent texts "", an element that is not an object clears its row. Rows beyond the array
// stay. -1 (rows untouched from the first bad element on) when a value has the wrong type.
int camevent_rows_from_json(const cgi_field_map &map, json_object *req, const char *key, void *rows, int n);

#pragma once
// Camera rows of the configuration database: the camera row of each channel, the camera
// protocols and the camera models of each protocol.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb.h"

#define QV_CAMERA_CHANNELS 64

// The camera row of one channel (kind "camera", key id 0..63).
struct camera_param {
    int32_t id;                 // channel 0..63
    int32_t delete_mark;        // 1 once the channel was deleted
    int32_t enable;             // 1 channel in use
    uint8_t reserved0[16];
    char userName[64];
    char password[64];
    char ipAddr[64];
    int32_t mainRtspPort;
    char mainSourcePath[256];
    int32_t subRtspEnable;
    int32_t subRtspPort;
    char subSourcePath[256];
    int32_t managePort;
    int32_t protocol;           // 0..7; also the id of its ipc_model_info row
    int32_t transmitProtocol;   // 0 UDP, 3 RTSP over HTTPS, other TCP
    int32_t reserved1;
    int32_t record_stream;      // column "record_stream"
    int32_t syncTime;
    int32_t reserved2;
    char mainRtspUrl[256];
    char subRtspUrl[256];
    int32_t poechannel;
    char mac_addr[32];
    int32_t physicalport;
    int32_t anr;                // column "anr"
    uint8_t reserved3[64];
    int32_t minorid;
    char ddns[64];
    int32_t httpsPort;
};
QV_RECORD(camera_param, 1464);
QV_OFFSET(camera_param, id, 0);
QV_OFFSET(camera_param, delete_mark, 4);
QV_OFFSET(camera_param, enable, 8);
QV_OFFSET(camera_param, reserved0, 12);
QV_OFFSET(camera_param, userName, 28);
QV_OFFSET(camera_param, password, 92);
QV_OFFSET(camera_param, ipAddr, 156);
QV_OFFSET(camera_param, mainRtspPort, 220);
QV_OFFSET(camera_param, mainSourcePath, 224);
QV_OFFSET(camera_param, subRtspEnable, 480);
QV_OFFSET(camera_param, subRtspPort, 484);
QV_OFFSET(camera_param, subSourcePath, 488);
QV_OFFSET(camera_param, managePort, 744);
QV_OFFSET(camera_param, protocol, 748);
QV_OFFSET(camera_param, transmitProtocol, 752);
QV_OFFSET(camera_param, reserved1, 756);
QV_OFFSET(camera_param, record_stream, 760);
QV_OFFSET(camera_param, syncTime, 764);
QV_OFFSET(camera_param, reserved2, 768);
QV_OFFSET(camera_param, mainRtspUrl, 772);
QV_OFFSET(camera_param, subRtspUrl, 1028);
QV_OFFSET(camera_param, poechannel, 1284);
QV_OFFSET(camera_param, mac_addr, 1288);
QV_OFFSET(camera_param, physicalport, 1320);
QV_OFFSET(camera_param, anr, 1324);
QV_OFFSET(camera_param, reserved3, 1328);
QV_OFFSET(camera_param, minorid, 1392);
QV_OFFSET(camera_param, ddns, 1396);
QV_OFFSET(camera_param, httpsPort, 1460);

// One camera model (kind "ipc_model", key id).
struct ipc_model_info {
    int32_t id;
    int32_t protocol;           // the protocol the model belongs to
    char name[32];
    int32_t alarm_type;
    int32_t default_model;
};
QV_RECORD(ipc_model_info, 48);
QV_OFFSET(ipc_model_info, id, 0);
QV_OFFSET(ipc_model_info, protocol, 4);
QV_OFFSET(ipc_model_info, name, 8);
QV_OFFSET(ipc_model_info, alarm_type, 40);
QV_OFFSET(ipc_model_info, default_model, 44);

// One camera protocol (kind "ipc_protocol", key id).
struct ipc_protocol_info {
    int32_t id;
    char name[24];
    int32_t protocolFunction;
    int32_t enable;
    int32_t display_model;
};
QV_RECORD(ipc_protocol_info, 40);
QV_OFFSET(ipc_protocol_info, id, 0);
QV_OFFSET(ipc_protocol_info, name, 4);
QV_OFFSET(ipc_protocol_info, protocolFunction, 28);
QV_OFFSET(ipc_protocol_info, enable, 32);
QV_OFFSET(ipc_protocol_info, display_model, 36);

// Named parameter that holds the shipped default PoE camera password; "poepsd" falls back
// to it while unset.
#define QV_PARAM_POE_PASSWORD "poepsd"
#define QV_PARAM_POE_PASSWORD_DEFAULT "poepsd_default"

// Camera rows. A missing row reads as zeros with its id set; writers store under row->id
// and refuse an id outside 0..63.
int read_camera(const char *db, camera_param *row, int chn);
int write_camera(const char *db, const camera_param *row);
// All 64 rows into rows[64]; *count becomes 64.
int read_cameras(const char *db, camera_param *rows, int *count);
// Changes only the address of one channel's row.
int write_camera_ip(const char *db, int chn, const char *ip);

// Camera models. read_ipc_model leaves row untouched (-1) when no model has that id.
int read_ipc_model(const char *db, ipc_model_info *row, int id);
int write_ipc_model(const char *db, const ipc_model_info *row);
// The models of one protocol in id order, in a block that ipc_destroy frees (null and
// count 0 when there is none).
int read_ipc_models_by_protocol(const char *db, ipc_model_info **rows, int protocol, int *count);
void ipc_destroy(ipc_model_info *rows);

// Camera protocols in id order, in a block that release_ipc_protocol frees.
int read_ipc_protocols(const char *db, ipc_protocol_info **rows, int *count);
void release_ipc_protocol(ipc_protocol_info **rows);
int write_ipc_protocol(const char *db, const ipc_protocol_info *row);

// Stores the camera settings' named defaults that are missing (for qvdb_init).
int qvdb_camera_defaults(const char *db);

#pragma once
// Camera module: its web resources, its answer dispatcher, the core-service records of the
// camera channel pages and the handlers and decoders that use them.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_camera.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/webres.h"

// Requests to the core service (answers come back under code + 5000).
#define REQ_CAMERA_ADD 1201
#define REQ_CAMERA_DEL 1202
#define REQ_CAMERA_CHANGED 1203
#define REQ_CAMERA_POE_CHANGED 1206
#define REQ_CAMERA_MODELS_GET 2505
#define REQ_CAMERA_SEARCH 3200
#define REQ_CAMERA_LIST_GET 3201
#define REQ_CAMERA_TEST 3202
#define REQ_CAMERA_HTTP_TEST 3227

// Operation-log sub types and parameter types of camera changes.
#define CAMERA_LOG_SUB_ADD 210
#define CAMERA_LOG_SUB_CHANGE 204
#define CAMERA_LOG_SUB_DELETE 211
#define CAMERA_LOG_PARAM_ADD 901
#define CAMERA_LOG_PARAM_DELETE 902
#define CAMERA_LOG_PARAM_CHANGE 903
#define CAMERA_LOG_DETAIL_TYPE 111

// Live state of one channel (answer 8201).
struct ipc_status {
    int32_t id;
    int32_t managePort;
    int32_t camProtocol;
    int32_t state;
    int32_t mainRtspPort;
    char ipAddr[32];
    char vendor[192];
    char sn[128];
    char fwVersion[64];
    char mac[48];
    char model[324];
    int32_t poechannel;
    int32_t physicalport;
    int32_t alarmin;
    int32_t alarmout;
    int32_t whiteLed;
    int32_t ledAlarm;
    int32_t ledManual;
    int32_t minorid;
    int32_t subState;
    int32_t connectState;
    char snReal[64];
    char ddns[64];
    char chipinfo[64];
};
QV_RECORD(ipc_status, 1040);
QV_OFFSET(ipc_status, state, 12);
QV_OFFSET(ipc_status, mainRtspPort, 16);
QV_OFFSET(ipc_status, ipAddr, 20);
QV_OFFSET(ipc_status, vendor, 52);
QV_OFFSET(ipc_status, sn, 244);
QV_OFFSET(ipc_status, fwVersion, 372);
QV_OFFSET(ipc_status, mac, 436);
QV_OFFSET(ipc_status, model, 484);
QV_OFFSET(ipc_status, poechannel, 808);
QV_OFFSET(ipc_status, physicalport, 812);
QV_OFFSET(ipc_status, alarmin, 816);
QV_OFFSET(ipc_status, alarmout, 820);
QV_OFFSET(ipc_status, whiteLed, 824);
QV_OFFSET(ipc_status, ledAlarm, 828);
QV_OFFSET(ipc_status, ledManual, 832);
QV_OFFSET(ipc_status, minorid, 836);
QV_OFFSET(ipc_status, subState, 840);
QV_OFFSET(ipc_status, connectState, 844);
QV_OFFSET(ipc_status, snReal, 848);
QV_OFFSET(ipc_status, ddns, 912);
QV_OFFSET(ipc_status, chipinfo, 976);

// Model and firmware of one channel's camera; answer 7505 carries 64 in channel order.
struct ipc_channel_model {
    int32_t chnid;
    char ipaddr[32];
    char model[64];
    char fwversion[64];
};
QV_RECORD(ipc_channel_model, 164);
QV_OFFSET(ipc_channel_model, ipaddr, 4);
QV_OFFSET(ipc_channel_model, model, 36);
QV_OFFSET(ipc_channel_model, fwversion, 100);
#define IPC_CHANNEL_MODELS_SIZE (64 * 164)

// One camera found by a search (answer 8200).
struct ipc_search_result {
    char ipAddr[32];
    char macAddr[32];
    int32_t managePort;
    int32_t protocol;
    char vendor[192];
    char sn[128];
    char fwVersion[64];
    char model[64];
    int32_t modelId;
    char netmask[32];
    char dns[32];
    char gateway[32];
    char netif[8];
    int32_t active_status;
    char name[64];
    char snReal[64];
};
QV_RECORD(ipc_search_result, 760);
QV_OFFSET(ipc_search_result, macAddr, 32);
QV_OFFSET(ipc_search_result, managePort, 64);
QV_OFFSET(ipc_search_result, protocol, 68);
QV_OFFSET(ipc_search_result, vendor, 72);
QV_OFFSET(ipc_search_result, sn, 264);
QV_OFFSET(ipc_search_result, fwVersion, 392);
QV_OFFSET(ipc_search_result, model, 456);
QV_OFFSET(ipc_search_result, modelId, 520);
QV_OFFSET(ipc_search_result, netmask, 524);
QV_OFFSET(ipc_search_result, dns, 556);
QV_OFFSET(ipc_search_result, gateway, 588);
QV_OFFSET(ipc_search_result, netif, 620);
QV_OFFSET(ipc_search_result, active_status, 628);
QV_OFFSET(ipc_search_result, name, 632);
QV_OFFSET(ipc_search_result, snReal, 696);

// Payload of request 3202: can the camera be reached with these credentials.
struct ipc_test_info {
    char ipAddr[32];
    int32_t port;
    char userName[64];
    char password[33];
    uint8_t reserved0[3];
    int32_t camProtocol;
    uint8_t reserved1[72];
};
QV_RECORD(ipc_test_info, 212);
QV_OFFSET(ipc_test_info, port, 32);
QV_OFFSET(ipc_test_info, userName, 36);
QV_OFFSET(ipc_test_info, password, 100);
QV_OFFSET(ipc_test_info, camProtocol, 136);
QV_OFFSET(ipc_test_info, reserved1, 140);

// Payload of request 3227, the second connection test.
struct ipc_http_test_info {
    int32_t reserved0;
    char ipAddr[32];
    int32_t port;
    char userName[64];
    char password[33];
    uint8_t reserved1[3];
    int32_t camProtocol;
    int32_t reserved2;
};
QV_RECORD(ipc_http_test_info, 148);
QV_OFFSET(ipc_http_test_info, ipAddr, 4);
QV_OFFSET(ipc_http_test_info, port, 36);
QV_OFFSET(ipc_http_test_info, userName, 40);
QV_OFFSET(ipc_http_test_info, password, 104);
QV_OFFSET(ipc_http_test_info, camProtocol, 140);
QV_OFFSET(ipc_http_test_info, reserved2, 144);

// Detail of the operation-log record of a camera change (detail type 111).
struct camera_op_detail {
    int32_t op;                 // parameter type: 901 add, 903 change
    char ip[64];
    int32_t port;
    int32_t channel;            // channel + 1
    uint8_t reserved0[64];
    char protocol[16];          // "ONVIF", "RTSP" or "QVSF"
    char transport[16];         // "UDP", "RTSP Over HTTPS" or "TCP"
    uint8_t sync;               // low byte of syncTime
    uint8_t reserved1[3];
};
QV_RECORD(camera_op_detail, 176);
QV_OFFSET(camera_op_detail, ip, 4);
QV_OFFSET(camera_op_detail, port, 68);
QV_OFFSET(camera_op_detail, channel, 72);
QV_OFFSET(camera_op_detail, reserved0, 76);
QV_OFFSET(camera_op_detail, protocol, 140);
QV_OFFSET(camera_op_detail, transport, 156);
QV_OFFSET(camera_op_detail, sync, 172);
QV_OFFSET(camera_op_detail, reserved1, 173);

// Payload of notice 1206.
struct camera_poe_notice {
    int32_t chn;
    int32_t other_poe;          // 1 or 0
};
QV_RECORD(camera_poe_notice, 8);

// Module frame.
CGI_MODULE_DECLARE(camera, on_camera_ipc_callback)

// Camera row and channel list.
void on_get_ipc_info(char *data);
void on_get_ipc_list(char *data);
void on_get_ipc_list2(char *data);
void on_get_ipc_names(char *data);
void on_web_get_channels_model(char *data);
void on_get_ipc_list_cb(int count, const void *records);
void on_web_get_channels_model_cb(int count, const void *records);

// Add, edit, delete.
int check_digital_channel(json_object *request);
void on_add_ipc(char *data);
void on_edit_ipc(char *data);
void on_delete_ipc(char *data);
// Fills the detail of a camera change from the stored row.
void camera_fill_op_detail(camera_op_detail *detail, const camera_param *row, int param_type);
// Notice 1203 and the operation-log record "change" that every change of a row ends with.
void camera_changed_tail(const camera_param *row);

// Login, transport and PoE queries.
int check_ipc_login_info(json_object *request);
void on_get_poe_password(char *data);
void on_set_ipc_login(char *data);
void on_get_max_poe_num(char *data);
void on_set_ipc_transport(char *data);

// Search and connection tests.
int check_ipc_test_info(json_object *request);
int has_non_ascii_char(const char *text, int length);
void on_search_ipc(char *data);
void on_get_ipc_protocols(char *data);
void on_test_ipc(char *data);
void on_test_ipc_http(char *data);
void on_get_ipv6_support(char *data);
void on_search_ipc_cb(int count, const void *records);
void on_test_ipc_cb(int count, const void *status);

// The platform query whether the recorder has an IPv6 address.
int net_is_haveipv6(void);

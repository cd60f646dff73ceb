#pragma once
// Camera module: request codes and the fixed-layout records of the camera channel pages.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_camera.h"
#include "webcgi/frontend/fields.h"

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

// ---- Field maps ----

// The camera row keys that add and edit share. A key the request leaves out keeps the
// stored value.
constexpr cgi_field kCameraRequestFieldList[] = {
    CGI_INT(camera_param, minorid, "minorid", 0),
    CGI_FIELD(camera_param, enable, "enable", CGI_FIELD_REQUIRED, 0, 1),
    CGI_TEXT(camera_param, ipAddr, "ipAddr", 0),
    // Not negative unless the protocol is 7: check_digital_channel decides.
    CGI_FIELD(camera_param, managePort, "managePort", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(camera_param, protocol, "camProtocol", CGI_FIELD_REQUIRED, 0, 7),
    CGI_FIELD(camera_param, transmitProtocol, "transmitProtocol", CGI_FIELD_REQUIRED, 0, 3),
    CGI_INT(camera_param, subRtspEnable, "enableSubStream", 0),
    CGI_INT(camera_param, syncTime, "syncTime", 0),
    CGI_TEXT(camera_param, ddns, "ddns", 0),
    CGI_INT(camera_param, httpsPort, "httpsPort", 0),
};
constexpr cgi_field_map kCameraRequestFields = cgi_fields(kCameraRequestFieldList, sizeof(camera_param));

// The credentials an add always takes and an edit of type 0 takes; an empty or absent
// password keeps the stored one.
constexpr cgi_field kCameraLoginFieldList[] = {
    CGI_TEXT(camera_param, userName, "userName", 0),
    CGI_TEXT(camera_param, password, "password", CGI_FIELD_SECRET),
};
constexpr cgi_field_map kCameraLoginFields = cgi_fields(kCameraLoginFieldList, sizeof(camera_param));

// The stream sources of a plain RTSP camera (protocol 1).
constexpr cgi_field kCameraRtspFieldList[] = {
    CGI_INT(camera_param, mainRtspPort, "mainRtspPort", 0),
    CGI_TEXT(camera_param, mainSourcePath, "mainSourcePath", 0),
    CGI_INT(camera_param, subRtspPort, "subRtspPort", 0),
    CGI_TEXT(camera_param, subSourcePath, "subSourcePath", 0),
    CGI_TEXT(camera_param, mainRtspUrl, "mainrtspurl", 0),
    CGI_TEXT(camera_param, subRtspUrl, "subrtspurl", 0),
};
constexpr cgi_field_map kCameraRtspFields = cgi_fields(kCameraRtspFieldList, sizeof(camera_param));

// The PoE binding an add takes.
constexpr cgi_field kCameraPoeFieldList[] = {
    CGI_TEXT(camera_param, mac_addr, "mac_addr", 0),
    CGI_INT(camera_param, poechannel, "poechannel", 0),
    CGI_INT(camera_param, physicalport, "physicalport", 0),
};
constexpr cgi_field_map kCameraPoeFields = cgi_fields(kCameraPoeFieldList, sizeof(camera_param));

// "/2031": the transport keys of a stored row.
constexpr cgi_field kCameraTransportFieldList[] = {
    CGI_INT(camera_param, transmitProtocol, "transmitProtocol", 0),
    CGI_INT(camera_param, syncTime, "syncTime", 0),
    CGI_INT(camera_param, httpsPort, "httpsPort", 0),
};
constexpr cgi_field_map kCameraTransportFields = cgi_fields(kCameraTransportFieldList, sizeof(camera_param));

// "/2000": the stored row after its id, name, address and protocols. The password is never
// answered.
constexpr cgi_field kCameraRowFieldList[] = {
    CGI_TEXT(camera_param, userName, "userName", 0),
    CGI_TEXT(camera_param, password, "password", CGI_FIELD_SECRET),
    CGI_INT(camera_param, transmitProtocol, "transmitProtocol", 0),
    CGI_INT(camera_param, mainRtspPort, "mainRtspPort", 0),
    CGI_TEXT(camera_param, mainSourcePath, "mainSourcePath", 0),
    CGI_INT(camera_param, subRtspEnable, "subRtspEnable", 0),
    CGI_INT(camera_param, subRtspPort, "subRtspPort", 0),
    CGI_TEXT(camera_param, subSourcePath, "subSourcePath", 0),
    CGI_INT(camera_param, syncTime, "syncTime", 0),
    CGI_TEXT(camera_param, mainRtspUrl, "mainRtspUrl", 0),
    CGI_TEXT(camera_param, subRtspUrl, "subRtspUrl", 0),
    CGI_INT(camera_param, physicalport, "physicalport", 0),
    CGI_INT(camera_param, poechannel, "poechannel", 0),
    CGI_TEXT(camera_param, mac_addr, "mac_addr", 0),
    CGI_INT(camera_param, minorid, "minorid", 0),
    CGI_TEXT(camera_param, ddns, "ddns", 0),
    CGI_INT(camera_param, httpsPort, "httpsPort", 0),
};
constexpr cgi_field_map kCameraRowFields = cgi_fields(kCameraRowFieldList, sizeof(camera_param));

// Answer 8201: one channel's live state after its id, enable flag and name.
constexpr cgi_field kIpcStatusFieldList[] = {
    CGI_TEXT(ipc_status, ipAddr, "ipAddr", 0),
    CGI_INT(ipc_status, managePort, "managePort", 0),
    CGI_INT(ipc_status, camProtocol, "camProtocol", 0),
    CGI_TEXT(ipc_status, vendor, "vendor", 0),
    CGI_TEXT(ipc_status, sn, "sn", 0),
    CGI_TEXT(ipc_status, snReal, "snReal", 0),
    CGI_TEXT(ipc_status, mac, "mac", 0),
    CGI_TEXT(ipc_status, model, "model", 0),
    CGI_TEXT(ipc_status, fwVersion, "fwVersion", 0),
    CGI_INT(ipc_status, state, "state", 0),
    CGI_INT(ipc_status, mainRtspPort, "mainRtspPort", 0),
    CGI_INT(ipc_status, physicalport, "physicalport", 0),
    CGI_INT(ipc_status, poechannel, "poechannel", 0),
    CGI_INT(ipc_status, alarmin, "alarmin", 0),
    CGI_INT(ipc_status, alarmout, "alarmout", 0),
    CGI_INT(ipc_status, whiteLed, "whiteLed", 0),
    CGI_INT(ipc_status, ledAlarm, "ledAlarm", 0),
    CGI_INT(ipc_status, ledManual, "ledManual", 0),
    CGI_INT(ipc_status, minorid, "minorid", 0),
    CGI_INT(ipc_status, subState, "subState", 0),
    CGI_INT(ipc_status, connectState, "connectState", 0),
    CGI_TEXT(ipc_status, ddns, "ddns", 0),
    CGI_TEXT(ipc_status, chipinfo, "chipinfo", 0),
};
constexpr cgi_field_map kIpcStatusFields = cgi_fields(kIpcStatusFieldList, sizeof(ipc_status));

#pragma once
// Fisheye camera settings and the camera's privacy-mask edit: relays to the core service
// whose answers the decoders below write. Nothing is stored here.

#include <cstdint>

#include "common/record.h"
#include "webcgi/frontend/fields.h"

#define REQ_FISHEYE_MODE_SET 3231
#define REQ_PRIVACY_EDIT_SET 3353
#define REQ_FISHEYE_INFO_CHECK 3373
#define REQ_FISHEYE_INFO_SET 3374

// A fisheye camera named by its address and login (request 3373). The login only travels
// to the core service for the connection.
struct fisheye_probe {
    char ddns[64];
    char ipaddr[64];
    char username[64];
    char password[64];
    int32_t port;
};
QV_RECORD(fisheye_probe, 260);
QV_OFFSET(fisheye_probe, ipaddr, 64);
QV_OFFSET(fisheye_probe, username, 128);
QV_OFFSET(fisheye_probe, password, 192);
QV_OFFSET(fisheye_probe, port, 256);

// The same camera with the settings to give it (request 3374).
struct fisheye_probe_set {
    fisheye_probe probe;
    int32_t transfer;
    int32_t install;
    int32_t display;
};
QV_RECORD(fisheye_probe_set, 272);
QV_OFFSET(fisheye_probe_set, transfer, 260);
QV_OFFSET(fisheye_probe_set, install, 264);
QV_OFFSET(fisheye_probe_set, display, 268);

// Answer 8373.
struct fisheye_support {
    int32_t support;
    int32_t transfer;
    int32_t install;
    int32_t display;
    int32_t stream_cnt;
};
QV_RECORD(fisheye_support, 20);
QV_OFFSET(fisheye_support, stream_cnt, 16);

// Request 3353.
struct privacy_edit {
    int32_t chnid;
    int32_t maskid;
};
QV_RECORD(privacy_edit, 8);
QV_OFFSET(privacy_edit, maskid, 4);

extern const cgi_field_map kFisheyeModeFields;
extern const cgi_field_map kFisheyeProbeFields;
extern const cgi_field_map kFisheyeProbeSetFields;
extern const cgi_field_map kPrivacyEditFields;

void on_cgi_check_fisheye_info_cb(int count, const void *payload);
// {"res": the camera's result word}: "/6197", "/6198", "/6097".
void on_video_res_json_cb(int count, const void *payload);

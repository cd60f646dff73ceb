#pragma once
// One named parameter of a camera's web pages, read or set through the core service. The
// camera parameter relay and the PTZ module both send it.

#include <cstdint>

#include "common/record.h"

#define REQ_CAMERA_PARAM_GET 3225
#define REQ_CAMERA_PARAM_SET 3226

// Payload of requests 3225 and 3226. Texts are NUL-terminated and zero-padded.
struct ipc_common_param {
    int32_t id;          // channel of the camera
    char pagename[64];
    char httpname[64];   // the camera's web page that holds the parameter
    char key[128];
    char value[128];     // empty in a read request
    int32_t flag;        // read request: 1 when pagename is empty; set request: 0
};
QV_RECORD(ipc_common_param, 392);
QV_OFFSET(ipc_common_param, id, 0);
QV_OFFSET(ipc_common_param, pagename, 4);
QV_OFFSET(ipc_common_param, httpname, 68);
QV_OFFSET(ipc_common_param, key, 132);
QV_OFFSET(ipc_common_param, value, 260);
QV_OFFSET(ipc_common_param, flag, 388);

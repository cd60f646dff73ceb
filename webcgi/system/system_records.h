#pragma once
// Request codes of the system module and the records its login resources exchange.

#include <cstdint>

#include "common/record.h"

#define REQ_RECORDER_UPGRADE 1713
#define REQ_POE_CAMERA_PWD_SET 3265
#define REQ_POE_CAMERA_PWD_NOTICE 3267
#define REQ_MAIL_LINK_LOGIN 3504
#define REQ_USERS_CHANGED 3505

// Operation-log types of the user pages and the login.
#define OP_LOG_SUB_USER 204
#define OP_LOG_USER_ADDED 921
#define OP_LOG_USER_DELETED 922
#define OP_LOG_SUB_LOGIN 201
#define OP_LOG_SUB_LOGOUT 202
#define OP_LOG_PARAM_LOGIN 900

// JSON keys of the user row's ten local and ten remote right words, in the row's order.
extern const char *const kUserLocalRightKeys[10];
extern const char *const kUserRemoteRightKeys[10];

// The e-mail link's text as it came, for the core service to judge.
struct mail_link_request {
    char text[256];
};
QV_RECORD(mail_link_request, 256);

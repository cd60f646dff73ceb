#pragma once
// Records of the P2P and certificate pages: the core service's P2P status, the relay test
// messages and the certificate requests.

#include <cstdint>

#include "common/record.h"
#include "webcgi/network/network_records.h"

enum : int32_t {
    REQ_CERT_REQ_DELETE = 3317,
    REQ_CERT_DELETE = 3320,
    REQ_HTTPS_ENABLE_SET = 3322,
};

// Answer 8702.
struct p2p_status {
    int32_t enable;
    int32_t p2pstatus;
    char model[32];
    char ipc[64];
    char cloudAccount[64];
    char cloudServer[64];
    char registerCode[128];
    char company[128];
    char email[128];
    char dealer[128];
    int32_t region;
};
QV_RECORD(p2p_status, P2P_STATUS_RECORD_SIZE);
QV_OFFSET(p2p_status, model, 8);
QV_OFFSET(p2p_status, ipc, 40);
QV_OFFSET(p2p_status, cloudAccount, 104);
QV_OFFSET(p2p_status, cloudServer, 168);
QV_OFFSET(p2p_status, registerCode, 232);
QV_OFFSET(p2p_status, company, 360);
QV_OFFSET(p2p_status, email, 488);
QV_OFFSET(p2p_status, dealer, 616);
QV_OFFSET(p2p_status, region, 744);

// Header of every relay message (little-endian).
struct p2p_msg_head {
    int32_t command;
    int32_t fixed0;
    int32_t body_len;
    int32_t status; // in an answer: 0 a body follows, 2 not registered
    int32_t fixed1;
    uint8_t zero[20];
};
QV_RECORD(p2p_msg_head, 40);
QV_OFFSET(p2p_msg_head, status, 12);

// Body of the registration test.
struct p2p_test_request {
    char mac[24];
    char deviceName[32];
    char sn[64];
    char text1[128];
    char text2[128];
    char text3[128];
    char text4[64];
};
QV_RECORD(p2p_test_request, 568);
QV_OFFSET(p2p_test_request, deviceName, 24);
QV_OFFSET(p2p_test_request, sn, 56);
QV_OFFSET(p2p_test_request, text1, 120);
QV_OFFSET(p2p_test_request, text4, 504);

#define P2P_RELAY_PORT 9999
#define P2P_TEST_COMMAND 2
#define P2P_WORK_SIZE 2048
// The relay text passed on to the core service.
#define P2P_RELAY_TEXT_MAX 128

// Results of the registration test.
enum p2p_test_result : int32_t {
    P2P_TEST_OK = 0,
    P2P_TEST_NOT_REGISTERED = 2,
    P2P_TEST_NETWORK = 3,
    P2P_TEST_KEYFILE = 4,
};

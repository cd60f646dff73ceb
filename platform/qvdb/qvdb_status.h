#pragma once
// Rows of the P2P and HTTPS certificate pages.

#include <cstdint>

#include "common/record.h"

// The P2P settings (kind "p2p_info", one row); also the payload of the P2P switch requests.
struct p2p_info {
    int32_t enable;
    uint8_t reserved0[32];
    char text1[128]; // registration details, copied into the relay test unchanged
    char text2[128];
    char text3[128];
    char text4[64];
    int32_t region;
};
QV_RECORD(p2p_info, 488);
QV_OFFSET(p2p_info, text1, 36);
QV_OFFSET(p2p_info, text2, 164);
QV_OFFSET(p2p_info, text3, 292);
QV_OFFSET(p2p_info, text4, 420);
QV_OFFSET(p2p_info, region, 484);

int read_p2p_info(const char *db, p2p_info *row);
int write_p2p_info(const char *db, const p2p_info *row);

// Subject and dates of the certificate or the certificate request (kind "ssl_params");
// also the payload of the certificate creation request.
struct ssl_params {
    int32_t InstallType; // 0 self-signed certificate, else certificate request
    char Country[3];
    char CommonName[64];
    uint8_t reserved0[1];
    int32_t Validity;
    char Password[16];
    char Province[64];
    char Region[64];
    char Organization[64];
    char Company[64];
    char Email[64];
    uint8_t reserved1[256];
    char dates[192];
    char startTime[16];
    char endTime[16];
};
QV_RECORD(ssl_params, 892);
QV_OFFSET(ssl_params, Country, 4);
QV_OFFSET(ssl_params, CommonName, 7);
QV_OFFSET(ssl_params, Validity, 72);
QV_OFFSET(ssl_params, Password, 76);
QV_OFFSET(ssl_params, Province, 92);
QV_OFFSET(ssl_params, Email, 348);
QV_OFFSET(ssl_params, reserved1, 412);
QV_OFFSET(ssl_params, dates, 668);
QV_OFFSET(ssl_params, startTime, 860);
QV_OFFSET(ssl_params, endTime, 876);

enum class ssl_row : int32_t { certificate = 0, request = 2 };

// type: which row. The writer stores the row under its InstallType (0: certificate, any
// other: request).
int read_ssl_params(const char *db, ssl_params *row, ssl_row type);
int write_ssl_params(const char *db, const ssl_params *row);

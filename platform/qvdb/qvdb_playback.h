#pragma once
// The device description row, one per recorder. The playback pages read its camera count.
// Every operation takes the database path first and returns 0 on success, -1 on failure.

#include <cstdint>

#include "common/record.h"

// The device description, as the core service answers it (answer 8400) and the database
// keeps it. Fields this system does not read are kept as they come.
struct device_info {
    int32_t device_id;
    int32_t cameras;        // camera channels; also the channel limit of the record search
    uint8_t reserved0[8];
    int32_t sensors;
    int32_t alarms;
    uint8_t reserved1[4];
    int32_t audio_out;
    int32_t displays;
    uint8_t reserved2[8];
    int32_t rs485;
    uint8_t reserved3[4];
    int32_t network_ports;
    uint8_t reserved4[4];
    int32_t oem_version;
    uint8_t reserved5[4];
    int32_t qvddns;
    char sn[65];
    char prefix[16];
    char device_name[32];
    char software[32];
    char hwver[192];
    char mac[43];
    int32_t talk;
    uint8_t reserved6[136];
};
QV_RECORD(device_info, 592);
QV_OFFSET(device_info, cameras, 4);
QV_OFFSET(device_info, reserved0, 8);
QV_OFFSET(device_info, sensors, 16);
QV_OFFSET(device_info, alarms, 20);
QV_OFFSET(device_info, audio_out, 28);
QV_OFFSET(device_info, displays, 32);
QV_OFFSET(device_info, rs485, 44);
QV_OFFSET(device_info, network_ports, 52);
QV_OFFSET(device_info, oem_version, 60);
QV_OFFSET(device_info, qvddns, 68);
QV_OFFSET(device_info, sn, 72);
QV_OFFSET(device_info, prefix, 137);
QV_OFFSET(device_info, device_name, 153);
QV_OFFSET(device_info, software, 185);
QV_OFFSET(device_info, hwver, 217);
QV_OFFSET(device_info, mac, 409);
QV_OFFSET(device_info, talk, 452);
QV_OFFSET(device_info, reserved6, 456);

int db_get_device(const char *db, device_info *row);
int db_set_device(const char *db, const device_info *row);

#pragma once
// Rows of the PTZ module: each channel's stored tours, RS-485 serial port and PTZ speeds.
// Every operation takes the database path first and returns 0 on success, -1 on failure;
// a channel outside 0..63 is refused.

#include <cstdint>

#include "common/record.h"

#define PTZ_TOUR_COUNT 8
#define PTZ_TOUR_POINTS 48

// One step of a tour.
struct ptz_tour_point {
    int32_t preset;
    int32_t time;
    int32_t speed;
};
QV_RECORD(ptz_tour_point, 12);
QV_OFFSET(ptz_tour_point, time, 4);
QV_OFFSET(ptz_tour_point, speed, 8);

// The stored tours of one channel, point-major: tour t point i at byte t * 576 + i * 12.
// Tour number n (1..8) is tour index n - 1. The row holds no channel; it is keyed by it.
struct ptz_tour_info {
    ptz_tour_point tour[PTZ_TOUR_COUNT][PTZ_TOUR_POINTS];
};
QV_RECORD(ptz_tour_info, 4608);
static_assert(offsetof(ptz_tour_info, tour[1][0]) == 576 && offsetof(ptz_tour_info, tour[0][1]) == 12,
              "ptz_tour_info is point-major");

// One channel's serial port.
struct ptz_port_info {
    int32_t channel;
    int32_t baudRate;
    int32_t dataBits;
    int32_t stopBits;
    int32_t parityType;
    int32_t protocol;
    int32_t address;
    int32_t reserved;
    int32_t connectType;
};
QV_RECORD(ptz_port_info, 36);
QV_OFFSET(ptz_port_info, baudRate, 4);
QV_OFFSET(ptz_port_info, dataBits, 8);
QV_OFFSET(ptz_port_info, stopBits, 12);
QV_OFFSET(ptz_port_info, parityType, 16);
QV_OFFSET(ptz_port_info, protocol, 20);
QV_OFFSET(ptz_port_info, address, 24);
QV_OFFSET(ptz_port_info, reserved, 28);
QV_OFFSET(ptz_port_info, connectType, 32);

// One channel's stored PTZ speeds.
struct ptz_speed_info {
    int32_t channel;
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
    int32_t focus;
};
QV_RECORD(ptz_speed_info, 20);
QV_OFFSET(ptz_speed_info, pan, 4);
QV_OFFSET(ptz_speed_info, tilt, 8);
QV_OFFSET(ptz_speed_info, zoom, 12);
QV_OFFSET(ptz_speed_info, focus, 16);

// A channel without stored tours reads as all zeros.
int read_ptz_tour(const char *db, ptz_tour_info *out, int chn);
int write_ptz_tour(const char *db, const ptz_tour_info *in, int chn);
// One transaction: points[0..n-1] replace the first n points of tour index t (0..7) of the
// channel, the points after them keep their stored values. n is 0..48.
int merge_ptz_tour_points(const char *db, int chn, int t, const ptz_tour_point *points, int n);
// One transaction: the presets of every point of tour index t become 0; times and speeds stay.
int clear_ptz_tour_presets(const char *db, int chn, int t);

// A missing row reads as zeros with its channel set.
int read_ptz_port(const char *db, ptz_port_info *row, int chn);
// Stored under row->channel.
int write_ptz_port(const char *db, const ptz_port_info *row);
// One transaction: a copy of row under every channel whose bit is set in mask.
int copy_ptz_port(const char *db, const ptz_port_info *row, uint64_t mask);

int read_ptz_speed(const char *db, ptz_speed_info *row, int chn);
// Stored under row->channel.
int write_ptz_speed(const char *db, const ptz_speed_info *row);

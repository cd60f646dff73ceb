#pragma once
// Rows of the video settings: the OSD row (which also holds each channel's name), the
// privacy areas of a channel, and the recorder-side actions of the camera alarm I/O and
// volume detection events. Every operation takes the database path first and returns 0 on
// success, -1 on failure.

#include <cstdint>

#include "common/record.h"

#define QV_MAX_CHANNELS 64

// One channel's on-screen display and name; one row per channel 0..63.
struct osd_info {
    int32_t id;
    char name[64];
    int32_t showName;
    int32_t showDate;
    int32_t showWeek;
    int32_t dateFormat;
    int32_t timeFormat;
    double datePosX;
    double datePosY;
    double namePosX;
    double namePosY;
    int32_t alpha;
    int32_t reserved;
};
QV_RECORD(osd_info, 128);
QV_OFFSET(osd_info, id, 0);
QV_OFFSET(osd_info, name, 4);
QV_OFFSET(osd_info, showName, 68);
QV_OFFSET(osd_info, showDate, 72);
QV_OFFSET(osd_info, showWeek, 76);
QV_OFFSET(osd_info, dateFormat, 80);
QV_OFFSET(osd_info, timeFormat, 84);
QV_OFFSET(osd_info, datePosX, 88);
QV_OFFSET(osd_info, datePosY, 96);
QV_OFFSET(osd_info, namePosX, 104);
QV_OFFSET(osd_info, namePosY, 112);
QV_OFFSET(osd_info, alpha, 120);
QV_OFFSET(osd_info, reserved, 124);

#define PRIVACY_AREA_COUNT 24

struct privacy_area {
    int32_t area_id;
    int32_t enable;
    int32_t start_x;
    int32_t start_y;
    int32_t area_width;
    int32_t area_height;
    int32_t width;
    int32_t height;
    int32_t fill_color;
    int32_t reserved[4];
};
QV_RECORD(privacy_area, 52);
QV_OFFSET(privacy_area, enable, 4);
QV_OFFSET(privacy_area, start_x, 8);
QV_OFFSET(privacy_area, start_y, 12);
QV_OFFSET(privacy_area, area_width, 16);
QV_OFFSET(privacy_area, area_height, 20);
QV_OFFSET(privacy_area, width, 24);
QV_OFFSET(privacy_area, height, 28);
QV_OFFSET(privacy_area, fill_color, 32);
QV_OFFSET(privacy_area, reserved, 36);

// The 24 privacy areas of one channel. Rows exist only for channels that have been given
// some (the listing answers only stored rows).
struct privacy_mask {
    int32_t id;
    privacy_area area[PRIVACY_AREA_COUNT];
};
QV_RECORD(privacy_mask, 1252);
QV_OFFSET(privacy_mask, area, 4);

// Recorder-side actions of a camera alarm I/O or volume detection event, one row per channel.
struct cameraio_info {
    int32_t camId;
    int32_t enable;
    uint64_t tri_mask;       // bit n: channel n, derived from triChannels
    int32_t triActions;
    char triChannels[68];    // chn_mask_text: "0"/"1" per channel
};
QV_RECORD(cameraio_info, 88);
QV_OFFSET(cameraio_info, enable, 4);
QV_OFFSET(cameraio_info, tri_mask, 8);
QV_OFFSET(cameraio_info, triActions, 16);
QV_OFFSET(cameraio_info, triChannels, 20);

typedef cameraio_info volumedetect_info;

int read_osd(const char *db, osd_info *row, int chn);
// Stored under row->id.
int write_osd(const char *db, const osd_info *row);
// The channel's name into buf (size bytes, at most 63 characters and a NUL).
int read_osd_name(const char *db, char *buf, int size, int chn);

// -1 when the channel has no stored row (row then untouched).
int read_privacy_mask(const char *db, privacy_mask *row, int chn);
// The stored rows in channel order, at most max of them; *count is how many.
int read_privacy_masks(const char *db, privacy_mask *rows, int *count, int max);
// Stored under row->id.
int write_privacy_mask(const char *db, const privacy_mask *row);
// Deleting a camera: clears enable and rectangle of every area of the channel's stored
// row, keeping each area's id and the rest; a channel without a row is left alone.
int clear_privacy_mask_areas(const char *db, int chn);

// Stored under row->camId.
int write_cameraio(const char *db, const cameraio_info *row);
int write_volumedetect(const char *db, const volumedetect_info *row);
int read_cameraio(const char *db, cameraio_info *row, int chn);
int read_volumedetect(const char *db, volumedetect_info *row, int chn);

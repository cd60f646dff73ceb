#pragma once
// Analytics of the cameras that run it themselves (second form): line crossing with
// sub-lines, and the analytics settings with eight object boxes. Positions travel in the
// pages' fixed frame and are scaled to the stream size given with them.

#include <cstdint>

#include "common/record.h"
#include "webcgi/frontend/action_rows_json.h"

#define REQ_CAMERA_VCA_LINE2_GET 1209
#define REQ_CAMERA_VCA_LINE2_SET 1210
#define REQ_CAMERA_VCA_SETTINGS2_GET 1211
#define REQ_CAMERA_VCA_SETTINGS2_SET 1212

#define VCA2_LINES 4
#define VCA2_SUB_LINES 5
#define VCA2_BOXES 8

struct vca2_sub_line {
    int32_t x1, y1, x2, y2;
    int32_t direction;
};
QV_RECORD(vca2_sub_line, 20);

struct vca2_line {
    int32_t enable;
    int32_t x1, y1, x2, y2;
    int32_t direction;
    int32_t objtype;
    vca2_sub_line sub[VCA2_SUB_LINES];
};
QV_RECORD(vca2_line, 128);
QV_OFFSET(vca2_line, direction, 20);
QV_OFFSET(vca2_line, objtype, 24);
QV_OFFSET(vca2_line, sub, 28);

struct ipc_vca_line2 {
    int32_t chnid;
    int32_t sensitivity;
    int32_t width;
    int32_t height;
    vca2_line line[VCA2_LINES];
    int32_t reserved0;
    chn_mask_text copy_chn;
    uint8_t pad[3];
    int32_t line_type;
    int32_t line_scene;
    int32_t reserved1[5];
};
QV_RECORD(ipc_vca_line2, 628);
QV_OFFSET(ipc_vca_line2, line, 16);
QV_OFFSET(ipc_vca_line2, reserved0, 528);
QV_OFFSET(ipc_vca_line2, copy_chn, 532);
QV_OFFSET(ipc_vca_line2, pad, 597);
QV_OFFSET(ipc_vca_line2, line_type, 600);
QV_OFFSET(ipc_vca_line2, line_scene, 604);
QV_OFFSET(ipc_vca_line2, reserved1, 608);

struct ipc_vca_settings2 {
    int32_t chnid;
    int32_t reserved0;
    int32_t fps;
    int32_t mode;
    int32_t installation;
    int32_t analysis;
    int32_t width;
    int32_t height;
    int32_t min_start_x[VCA2_BOXES];
    int32_t min_start_y[VCA2_BOXES];
    int32_t min_width[VCA2_BOXES];
    int32_t min_height[VCA2_BOXES];
    int32_t max_start_x[VCA2_BOXES];
    int32_t max_start_y[VCA2_BOXES];
    int32_t max_width[VCA2_BOXES];
    int32_t max_height[VCA2_BOXES];
    chn_mask_text copy_chn;
    uint8_t pad[3];
};
QV_RECORD(ipc_vca_settings2, 356);
QV_OFFSET(ipc_vca_settings2, fps, 8);
QV_OFFSET(ipc_vca_settings2, width, 24);
QV_OFFSET(ipc_vca_settings2, min_start_x, 32);
QV_OFFSET(ipc_vca_settings2, max_height, 256);
QV_OFFSET(ipc_vca_settings2, copy_chn, 288);
QV_OFFSET(ipc_vca_settings2, pad, 353);

// Position text "x1;y1;x2;y2" of the web frame to stream coordinates of a width x height
// stream in out[0..3]; missing numbers count as 0. -1 for a null text or out, else 0.
int get_line_position_by_string(int width, int height, const char *text, int out[4]);

void on_get_ipc_vca_line2(char *data);
void on_set_ipc_vca_line2(char *data);
void on_get_ipc_vca_settings2(char *data);
void on_set_ipc_vca_settings2(char *data);
void on_get_ipc_vca_line2_cb(int count, const void *payload);
void on_get_ipc_vca_settings2_cb(int count, const void *payload);
// The camera's result word as "OK" (0) or "FAILED" (text); also the fisheye mode SET's.
void on_video_ok_failed_cb(int count, const void *payload);

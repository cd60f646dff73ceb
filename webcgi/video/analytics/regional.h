#pragma once
// Regional people counting: the camera's regions, object filter and schedule travel to and
// from the camera; the actions of each region are stored here.

#include <cstdint>

#include "common/record.h"
#include "webcgi/frontend/action_rows_json.h"
#include "webcgi/frontend/schedule.h"

#define REQ_CAMERA_REGIONAL_PCNT_GET 1220
#define REQ_CAMERA_REGIONAL_PCNT_SET 1221

struct regional_pcnt_region {
    int32_t enable;
    char polygon_x[64];
    char polygon_y[64];
    int32_t max_stay_enable;
    int32_t max_stay_value;
    int32_t min_stay_enable;
    int32_t min_stay_value;
    int32_t max_stay_time_enable;
    int32_t max_stay_time_value;
};
QV_RECORD(regional_pcnt_region, 156);
QV_OFFSET(regional_pcnt_region, polygon_y, 68);
QV_OFFSET(regional_pcnt_region, max_stay_enable, 132);
QV_OFFSET(regional_pcnt_region, max_stay_time_value, 152);

struct ipc_regional_pcnt {
    int32_t result;
    int32_t chnid;
    int32_t sensitivity;
    int32_t min_obj[4];  // x, y, width, height
    int32_t max_obj[4];
    regional_pcnt_region regions[4];
    chn_mask_text copy_chn;
    uint8_t pad[3];
    week_schedule effective;  // camera-side form
};
QV_RECORD(ipc_regional_pcnt, 28448);
QV_OFFSET(ipc_regional_pcnt, min_obj, 12);
QV_OFFSET(ipc_regional_pcnt, max_obj, 28);
QV_OFFSET(ipc_regional_pcnt, regions, 44);
QV_OFFSET(ipc_regional_pcnt, copy_chn, 668);
QV_OFFSET(ipc_regional_pcnt, pad, 733);
QV_OFFSET(ipc_regional_pcnt, effective, 736);

void on_cgi_get_ipc_regional_info(char *data);
void on_cgi_set_ipc_regional_info(char *data);
void on_cgi_get_ipc_regional_info_cb(int count, const void *payload);

/*
 * Gives the plate pages and the core service one binary layout for the messages they exchange. A
 * handler sends a request code with a record or a bare channel number as raw bytes, and a callback
 * reads the answer's payload into one of these structs before building JSON from it. Fields are
 * matched by position, so their order, their widths and the array bounds can change only together
 * with the other side. The size and offset lines below the structs write that layout down in
 * numbers.
 */
#pragma once
// Licence-plate recognition: request codes and the records that travel to and from the
// camera side of the core service.

#include <cstdint>

#include "common/record.h"

// An answer carries its request's code plus 5000: 1207 comes back as 6207, 1215 as 6215, 3293 as
// 8293. on_get_anpr_support_cb relies on this sum when it checks which answer is awaited.
#define REQ_CAMERA_ANPR_FORMAT_GET 1207
#define REQ_CAMERA_ANPR_FORMAT_SET 1208
#define REQ_CAMERA_ZOOM_STATE_GET 1215
// A notice, not a query: on_set_anpr_mode_params answers the page itself right after sending it.
#define REQ_ANPR_MODE_CHANGED 1416
#define REQ_ANPR_SETTINGS_GET 3289
#define REQ_ANPR_SETTINGS_SET 3290
#define REQ_ANPR_SUPPORT_GET 3293

// These bounds size arrays inside the records, so raising one moves every field behind the array
// and changes the record's size.
#define ANPR_AREAS 4
#define ANPR_PRESET_GROUPS 4
#define ANPR_REGIONS 64
#define ANPR_WILDCARDS 9

// One rectangle of the detection area lists.
struct anpr_area_item {
    char name[64];
    int32_t startX;
    int32_t startY;
    int32_t endX;
    int32_t endY;
};
// 64 bytes of name and four 4-byte coordinates: 64 + 16 = 80, with no padding.
QV_RECORD(anpr_area_item, 80);
QV_OFFSET(anpr_area_item, startX, 64);
QV_OFFSET(anpr_area_item, endY, 76);

// One polygon, its coordinates as the camera's text lists.
struct anpr_polygon_item {
    char name[64];
    char polygonX[64];
    char polygonY[64];
};
QV_RECORD(anpr_polygon_item, 192);
QV_OFFSET(anpr_polygon_item, polygonX, 64);
QV_OFFSET(anpr_polygon_item, polygonY, 128);

// A channel's plate detection settings (request 3290, answer 8289).
struct anpr_settings {
    int32_t chnid;
    int32_t enable;
    int32_t resolution_width;
    int32_t resolution_height;
    int32_t area_x;
    int32_t area_y;
    int32_t area_width;
    int32_t area_height;
    int32_t day_night_mode_enable;
    int32_t scene;
    int32_t direction_enable;
    int32_t region_enable;
    int32_t roiid_enable;
    int32_t process_mode;
    int32_t repeat_check_time_value;
    int32_t repeat_check_time_unit;
    int32_t post_enable;
    int32_t post_type;
    int32_t post_tcp_port;
    char post_http_user[64];
    char post_http_password[64];
    char post_http_url[512];
    int32_t confidence;
    // 64 entries of 32 bytes take 2048, which puts cur_area at 720 + 2048 = 2768.
    char region[ANPR_REGIONS][32];
    char cur_area[32];
    int32_t in_night_mode;
    int32_t platecolorEnable;
    int32_t vehicletypeEnable;
    int32_t vehiclecolorEnable;
    anpr_area_item roi[ANPR_AREAS];
    // Indexed by group first, then by area: 4 * 4 * 80 = 1280 bytes, from 3136 up to 4416.
    anpr_area_item preset[ANPR_PRESET_GROUPS][ANPR_AREAS];
    // Holds the place between preset and the night mode fields: 4416 + 264 = 4680. Without it
    // everything from night_mode_enable on would shift.
    uint8_t reserved0[264];
    int32_t night_mode_enable;
    int32_t night_mode_level;
    int32_t night_mode_starthour;
    int32_t night_mode_startminute;
    int32_t night_mode_stophour;
    int32_t night_mode_stopminute;
    int32_t night_mode_effective_mode;
    int32_t jsonSupport;
    int32_t irLedExternalSupport;
    int32_t vehicleEnhancement;
    int32_t vehicleBrandEnable;
    // 4 * 192 = 768 bytes from 4724, so aitype lands at 5492 and the record ends at 5496.
    anpr_polygon_item normalPolygons[ANPR_AREAS];
    int32_t aitype;
};
QV_RECORD(anpr_settings, 5496);
QV_OFFSET(anpr_settings, enable, 4);
QV_OFFSET(anpr_settings, area_height, 28);
QV_OFFSET(anpr_settings, day_night_mode_enable, 32);
QV_OFFSET(anpr_settings, repeat_check_time_unit, 60);
QV_OFFSET(anpr_settings, post_tcp_port, 72);
QV_OFFSET(anpr_settings, post_http_user, 76);
QV_OFFSET(anpr_settings, post_http_password, 140);
QV_OFFSET(anpr_settings, post_http_url, 204);
QV_OFFSET(anpr_settings, confidence, 716);
QV_OFFSET(anpr_settings, region, 720);
QV_OFFSET(anpr_settings, cur_area, 2768);
QV_OFFSET(anpr_settings, in_night_mode, 2800);
QV_OFFSET(anpr_settings, platecolorEnable, 2804);
QV_OFFSET(anpr_settings, vehicletypeEnable, 2808);
QV_OFFSET(anpr_settings, vehiclecolorEnable, 2812);
QV_OFFSET(anpr_settings, roi, 2816);
QV_OFFSET(anpr_settings, preset, 3136);
QV_OFFSET(anpr_settings, reserved0, 4416);
QV_OFFSET(anpr_settings, night_mode_enable, 4680);
QV_OFFSET(anpr_settings, night_mode_level, 4684);
QV_OFFSET(anpr_settings, night_mode_starthour, 4688);
QV_OFFSET(anpr_settings, night_mode_startminute, 4692);
QV_OFFSET(anpr_settings, night_mode_stophour, 4696);
QV_OFFSET(anpr_settings, night_mode_stopminute, 4700);
QV_OFFSET(anpr_settings, night_mode_effective_mode, 4704);
QV_OFFSET(anpr_settings, jsonSupport, 4708);
QV_OFFSET(anpr_settings, irLedExternalSupport, 4712);
QV_OFFSET(anpr_settings, vehicleEnhancement, 4716);
QV_OFFSET(anpr_settings, vehicleBrandEnable, 4720);
QV_OFFSET(anpr_settings, normalPolygons, 4724);
QV_OFFSET(anpr_settings, aitype, 5492);

// The camera's plate format filter (request 1208, answer 6207).
struct anpr_wildcards {
    int32_t chnid;
    int32_t filter;
    // Two arrays of nine integers, 36 bytes each, then nine texts of 16 bytes: offsets 8, 44 and
    // 80, ending at 224.
    int32_t enable[ANPR_WILDCARDS];
    int32_t cr_count[ANPR_WILDCARDS];
    char format[ANPR_WILDCARDS][16];
    int32_t maxPlateCharNum;
};
QV_RECORD(anpr_wildcards, 228);
QV_OFFSET(anpr_wildcards, filter, 4);
QV_OFFSET(anpr_wildcards, enable, 8);
QV_OFFSET(anpr_wildcards, cr_count, 44);
QV_OFFSET(anpr_wildcards, format, 80);
QV_OFFSET(anpr_wildcards, maxPlateCharNum, 224);

// Answer 8293.
struct anpr_support_info {
    int32_t chnid;
    // Reaches the page as "vca_support", and version as "vca_version".
    int32_t support;
    int32_t version;
};
QV_RECORD(anpr_support_info, 12);

// Answer 6215.
struct ipc_zoom_state {
    int32_t chnid;
    int32_t state;
    int32_t zoomNumber;
};
QV_RECORD(ipc_zoom_state, 12);

// Notice 1416: a plate mode's actions changed.
struct anpr_mode_notice {
    // Names only the channel and mode, not the new actions; it is sent after the save has returned
    // 0.
    int32_t chnid;
    int32_t mode;
};
QV_RECORD(anpr_mode_notice, 8);

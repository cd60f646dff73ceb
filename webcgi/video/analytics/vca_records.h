/*
 * Fixes the memory layout of what the web pages and the core service exchange about camera
 * analytics. A set page turns request JSON into one of these structs and sends its bytes with a
 * SET code; a GET code brings the same struct back, and a decoder turns the first record into the
 * answer JSON. Both sides read the fields by position, so the layout has to stay put: the size and
 * offset lines after each struct record it and must agree with any edit. The reserved bytes hold
 * later fields at their places.
 */
#pragma once
// Video analytics: the kinds, the core-service requests and the records that carry each
// kind's camera settings.

#include <cstddef>
#include <cstdint>

#include "common/record.h"
#include "webcgi/frontend/schedule.h"

// Analytics kinds: the sub number of the action rows and tables, and PTZ type 5 + kind.
enum vca_kind : int32_t {
    // These values pick the stored action rows as well, so renumbering a kind would detach it from
    // actions already saved.
    VCA_REGION_ENTRANCE = 0,
    VCA_REGION_EXIT = 1,
    VCA_ADVANCED_MOTION = 2,
    VCA_TAMPER = 3,
    VCA_LINE_CROSSING = 4,
    VCA_LOITERING = 5,
    VCA_HUMAN = 6,
    VCA_PEOPLE_COUNT = 7,
    VCA_LEFT_REMOVE = 8,
};
// The highest kind, not the number of kinds: values run from 0 to 8, so a loop or range check has
// to include it.
#define VCA_KIND_MAX 8

// For kinds 0 to 6 the GET code is 3237 + kind and the SET code 3244 + kind: line crossing, kind
// 4, gives 3241 and 3248. The pattern ends there, since 3237 + 7 is already the region entrance
// SET code.
#define REQ_VCA_REGION_ENTRANCE_GET 3237
#define REQ_VCA_REGION_EXIT_GET 3238
#define REQ_VCA_ADVANCED_MOTION_GET 3239
#define REQ_VCA_TAMPER_GET 3240
#define REQ_VCA_LINE_CROSSING_GET 3241
#define REQ_VCA_LOITERING_GET 3242
#define REQ_VCA_HUMAN_GET 3243
#define REQ_VCA_REGION_ENTRANCE_SET 3244
#define REQ_VCA_REGION_EXIT_SET 3245
#define REQ_VCA_ADVANCED_MOTION_SET 3246
#define REQ_VCA_TAMPER_SET 3247
#define REQ_VCA_LINE_CROSSING_SET 3248
#define REQ_VCA_LOITERING_SET 3249
#define REQ_VCA_HUMAN_SET 3250
#define REQ_VCA_PEOPLE_COUNT_GET 3253
#define REQ_VCA_PEOPLE_COUNT_SET 3254
#define REQ_VCA_SUPPORT_GET 3257
#define REQ_VCA_SETTINGS_GET 3259
#define REQ_VCA_SETTINGS_SET 3260
#define REQ_VCA_PEOPLE_COUNT_RESET 3261
#define REQ_VCA_LEFT_REMOVE_GET 3268
#define REQ_VCA_LEFT_REMOVE_SET 3269

#define VCA_REGIONS 4
#define VCA_POLYGONS 5
#define VCA_LINES 4

// One polygon, its x and y coordinates held as two separate texts. Three blocks of 64 bytes make
// 192.
struct vca_polygon {
    uint8_t reserved[64];
    char polygonX[64];
    char polygonY[64];
};
QV_RECORD(vca_polygon, 192);
QV_OFFSET(vca_polygon, polygonX, 64);
QV_OFFSET(vca_polygon, polygonY, 128);

struct vca_region_info {
    int32_t enable;
    int32_t reserved;
    int32_t time;
    int32_t objType;
    // With regionType 1 a request fills just one polygon of each region; with other non-zero types
    // it fills all five. Size: 16 + 5 * 192 = 976.
    vca_polygon polygon[VCA_POLYGONS];
};
QV_RECORD(vca_region_info, 976);
QV_OFFSET(vca_region_info, time, 8);
QV_OFFSET(vca_region_info, objType, 12);
QV_OFFSET(vca_region_info, polygon, 16);

// Region entrance and exit, advanced motion, tamper, loitering, human detection.
struct vca_event_info {
    // The record has no field for the kind: the request code tells which one it is about, and the
    // matching decoder knows it from its page.
    int32_t channel;
    int32_t enable;
    uint8_t reserved0[16];
    int32_t sensitivity;
    int32_t time;
    int32_t size;
    int32_t tracks;
    char region[300];
    int32_t ignore_time;
    int32_t objtype;
    char polygonX[64];
    char polygonY[64];
    // The channels that also get the saved actions; the set pages turn this text into a channel
    // mask.
    char copyChn[65];
    uint8_t reserved1[23];
    int32_t regionType;
    int32_t regionScene;
    // Left unfilled when regionType is 0. The array ends at 572 + 4 * 976 = 4476, and the last
    // four bytes bring the record to 4480.
    vca_region_info regionInfo[VCA_REGIONS];
    uint8_t reserved2[4];
};
QV_RECORD(vca_event_info, 4480);
QV_OFFSET(vca_event_info, enable, 4);
QV_OFFSET(vca_event_info, sensitivity, 24);
QV_OFFSET(vca_event_info, time, 28);
QV_OFFSET(vca_event_info, size, 32);
QV_OFFSET(vca_event_info, tracks, 36);
QV_OFFSET(vca_event_info, region, 40);
QV_OFFSET(vca_event_info, ignore_time, 340);
QV_OFFSET(vca_event_info, objtype, 344);
QV_OFFSET(vca_event_info, polygonX, 348);
QV_OFFSET(vca_event_info, polygonY, 412);
QV_OFFSET(vca_event_info, copyChn, 476);
QV_OFFSET(vca_event_info, reserved1, 541);
QV_OFFSET(vca_event_info, regionType, 564);
QV_OFFSET(vca_event_info, regionScene, 568);
QV_OFFSET(vca_event_info, regionInfo, 572);
QV_OFFSET(vca_event_info, reserved2, 4476);

// One crossing line from (x1, y1) to (x2, y2). Five integers and 104 reserved bytes make 124, so
// four lines span offsets 16 to 512 in the record below.
struct vca_line_item {
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
    int32_t direction;
    uint8_t reserved[104];
};
QV_RECORD(vca_line_item, 124);
QV_OFFSET(vca_line_item, direction, 16);

struct vca_line_info {
    int32_t channel;
    int32_t enable;
    int32_t width;  // stream size: filled by the core service in answers
    int32_t height;
    vca_line_item line[VCA_LINES];
    int32_t objtype;
    char copyChn[65];
    uint8_t reserved[31];
};
QV_RECORD(vca_line_info, 612);
QV_OFFSET(vca_line_info, width, 8);
QV_OFFSET(vca_line_info, height, 12);
QV_OFFSET(vca_line_info, line, 16);
QV_OFFSET(vca_line_info, objtype, 512);
QV_OFFSET(vca_line_info, copyChn, 516);
QV_OFFSET(vca_line_info, reserved, 581);

struct vca_people_line {
    // A non-zero value on any line turns on the enable word of the people-count action row when
    // the page saves. The four single bytes fill one word, which puts startX at 4.
    uint8_t lineEnable;
    uint8_t autoResetEnable;
    uint8_t direction;
    uint8_t showCntEnable;
    int32_t startX;
    int32_t startY;
    int32_t stopX;
    int32_t stopY;
    int32_t autoResetWeekday;
    int32_t autoResetHour;
    int32_t autoResetMin;
    int32_t autoResetSec;
    int32_t alarmEnable;
    int32_t alarmThreshold[4];
};
QV_RECORD(vca_people_line, 56);
QV_OFFSET(vca_people_line, showCntEnable, 3);
QV_OFFSET(vca_people_line, startX, 4);
QV_OFFSET(vca_people_line, stopY, 16);
QV_OFFSET(vca_people_line, autoResetWeekday, 20);
QV_OFFSET(vca_people_line, autoResetSec, 32);
QV_OFFSET(vca_people_line, alarmEnable, 36);
QV_OFFSET(vca_people_line, alarmThreshold, 40);

struct vca_people_info {
    int32_t channel;
    int32_t width;
    int32_t height;
    int32_t osdEnable;
    int32_t osdFontSize;
    int32_t osdTextPos;
    int32_t sensitivity;
    uint8_t osdType;
    uint8_t reserved0[3];
    int32_t lineNum;
    int32_t triggerType;
    int32_t triggerEnable;
    int32_t totalAlarmEnable;
    int32_t totalAlarmThreshold[4];
    vca_people_line line[VCA_LINES];
    char copyChn[65];
    // copyChn ends at 353; these three bytes take the schedule to the four-byte boundary at 356.
    uint8_t reserved1[3];
    week_schedule effective;  // camera-side form
    uint8_t reserved2[4];
};
QV_RECORD(vca_people_info, 28072);
QV_OFFSET(vca_people_info, sensitivity, 24);
QV_OFFSET(vca_people_info, osdType, 28);
QV_OFFSET(vca_people_info, lineNum, 32);
QV_OFFSET(vca_people_info, triggerType, 36);
QV_OFFSET(vca_people_info, totalAlarmEnable, 44);
QV_OFFSET(vca_people_info, totalAlarmThreshold, 48);
QV_OFFSET(vca_people_info, line, 64);
QV_OFFSET(vca_people_info, copyChn, 288);
QV_OFFSET(vca_people_info, reserved1, 353);
QV_OFFSET(vca_people_info, effective, 356);
QV_OFFSET(vca_people_info, reserved2, 28068);

// Sent for a counter reset; the channel must be 0 to 63 or the page refuses the request.
struct people_count_reset {
    int32_t channel;
    uint8_t reserved[8];
    int32_t line;
    int32_t resetdb;
};
QV_RECORD(people_count_reset, 20);
QV_OFFSET(people_count_reset, line, 12);
QV_OFFSET(people_count_reset, resetdb, 16);

// Same 976 bytes as vca_region_info, with the polygons also at 16, but the leading words differ:
// two separate enables and no time or object type.
struct vca_left_remove_region {
    int32_t leftEnable;
    int32_t removeEnable;
    uint8_t reserved[8];
    vca_polygon polygon[VCA_POLYGONS];
};
QV_RECORD(vca_left_remove_region, 976);
QV_OFFSET(vca_left_remove_region, polygon, 16);

// Similar to vca_event_info but not interchangeable: the header is shorter, so regionInfo starts
// at 560 instead of 572.
struct vca_left_remove_info {
    int32_t channel;
    int32_t sensitivity;
    int32_t left_enable;
    int32_t remove_enable;
    int32_t min_time;
    uint8_t reserved0[16];
    char region[300];
    char polygonX[64];
    char polygonY[64];
    char copyChn[65];
    uint8_t reserved1[23];
    int32_t regionType;
    int32_t regionScene;
    vca_left_remove_region regionInfo[VCA_REGIONS];
    uint8_t reserved2[4];
};
QV_RECORD(vca_left_remove_info, 4468);
QV_OFFSET(vca_left_remove_info, min_time, 16);
QV_OFFSET(vca_left_remove_info, region, 36);
QV_OFFSET(vca_left_remove_info, polygonX, 336);
QV_OFFSET(vca_left_remove_info, polygonY, 400);
QV_OFFSET(vca_left_remove_info, copyChn, 464);
QV_OFFSET(vca_left_remove_info, reserved1, 529);
QV_OFFSET(vca_left_remove_info, regionType, 552);
QV_OFFSET(vca_left_remove_info, regionScene, 556);
QV_OFFSET(vca_left_remove_info, regionInfo, 560);
QV_OFFSET(vca_left_remove_info, reserved2, 4464);

// General analytics settings; the boxes are stream coordinates.
struct vca_settings_info {
    // With no copyChn here, a settings save reaches this channel alone and stores no actions.
    int32_t channel;
    int32_t vcaType;  // filled by the core service
    int32_t fps;
    int32_t mode;
    int32_t installation;
    int32_t analysis;
    int32_t width;
    int32_t height;
    int32_t minStartX;
    int32_t minStartY;
    int32_t minWidth;
    int32_t minHeight;
    int32_t maxStartX;
    int32_t maxStartY;
    int32_t maxWidth;
    int32_t maxHeight;
};
QV_RECORD(vca_settings_info, 64);
QV_OFFSET(vca_settings_info, fps, 8);
QV_OFFSET(vca_settings_info, width, 24);
QV_OFFSET(vca_settings_info, minStartX, 32);
QV_OFFSET(vca_settings_info, maxHeight, 60);

// Used for answers only; there is no SET code for it.
struct vca_support_info {
    int32_t reserved0;
    int32_t support;
    int32_t type;
    uint8_t reserved1[32];
};
QV_RECORD(vca_support_info, 44);
QV_OFFSET(vca_support_info, support, 4);
QV_OFFSET(vca_support_info, type, 8);

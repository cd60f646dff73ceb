/*
 * Fixes the byte layouts that the web handlers and the core service exchange, so no field can be
 * moved or resized on one side alone. A handler fills a request record from JSON, mostly through a
 * cgi_field_map, and sends it under one of the request codes; a callback later turns the answer
 * record back into JSON. Some set requests have two forms, told apart by an int named type, and
 * both forms take the same number of bytes. Reserved ints and byte tails make up the difference,
 * which keeps the offsets around them fixed. QV_RECORD and QV_OFFSET state the size and the
 * offsets each layout must have.
 */
#pragma once
// Records of the camera-side settings relayed through the core service: image enhancement
// and display, day/night templates, image areas, the camera's week schedules, the GUI
// command relay, chip code and motion state. Little-endian, 32-bit ints, texts
// NUL-terminated and zero-padded.

#include <cstdint>

#include "common/record.h"
#include "webcgi/camera/ipc_common_param.h"
#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/schedule.h"

// A set code can't be worked out from its get code: display uses the neighbours 3223 and 3224, but
// enhancement is read with 3221 and written with 3280.
#define REQ_CAMERA_IMAGE_ENHANCEMENT_GET 3221
#define REQ_CAMERA_IMAGE_DISPLAY_GET 3223
#define REQ_CAMERA_IMAGE_DISPLAY_SET 3224
#define REQ_CAMERA_AREA_GET 3271
#define REQ_CAMERA_SCHEDULE1_GET 3273
#define REQ_CAMERA_EXPOSURE_SCHEDULE_GET 3275
#define REQ_CAMERA_SCHEDULE3_GET 3277
#define REQ_CAMERA_DAY_NIGHT_GET 3278
#define REQ_CAMERA_DAY_NIGHT_SET 3279
#define REQ_CAMERA_IMAGE_ENHANCEMENT_SET 3280
#define REQ_CAMERA_SCHEDULE1_SET 3281
#define REQ_CAMERA_EXPOSURE_SCHEDULE_SET 3282
#define REQ_CAMERA_SCHEDULE3_SET 3283
#define REQ_CAMERA_AREA_DELETE 3284
#define REQ_CAMERA_AREA_SET 3288
#define REQ_CAMERA_MOTION_STATUS_GET 3307
#define REQ_CAMERA_MODEL_TYPE_GET 2503
#define REQ_GUI_COMMAND 4002
#define REQ_CHIP_CODE_GET 4004

// Also the length of the motion text, which is read from a 64-bit mask, so it can't grow past 64
// without a change there. As a list of ints it takes 64 * 4 = 256 bytes, the offset at which the
// rest of a multi-channel set begins.
#define CAM_CHANNEL_LIST 64

// A 32-bit int under key with the full range (the camera checks its own values).
#define CAM_INT(R, member, key, flags) CGI_FIELD(R, member, key, flags, INT32_MIN, INT32_MAX)

// A request that names one channel, passed on unchecked (the core service checks it).
struct cam_channel_req {
    int32_t id;
};
QV_RECORD(cam_channel_req, 4);
extern const cgi_field_map kCamChannelReqFields;

// Answer 8225: the texts sit 4 bytes later than in the request.
struct ipc_common_param_answer {
    int32_t id;
    // This int causes the shift: pagename starts at 8 here, and 8 + 64 + 64 + 128 + 128 gives the
    // 392 bytes. Decoding an answer with the request record would read each text 4 bytes too
    // early.
    int32_t reserved;
    char pagename[64];
    char httpname[64];
    char key[128];
    char value[128];
};
QV_RECORD(ipc_common_param_answer, 392);
QV_OFFSET(ipc_common_param_answer, pagename, 8);
QV_OFFSET(ipc_common_param_answer, httpname, 72);
QV_OFFSET(ipc_common_param_answer, key, 136);
QV_OFFSET(ipc_common_param_answer, value, 264);
extern const cgi_field_map kCommonParamGetFields; // id, pagename, httpname, key
extern const cgi_field_map kCommonParamSetFields; // and value

// ---- Image enhancement ----
struct ipc_image_enhancement {
    // The fourteen ints up to exposemode fill 56 bytes, so exposeregion starts at 56. A new int in
    // the middle would move all that follows and break both the set and the answer, which embed
    // this layout.
    int32_t smartir, whiteblance, focusmode, antiblurry, wdrenable, wdrlevel;
    int32_t wdrstarthour, wdrstartminute, wdrstophour, wdrstopminute;
    int32_t regiontype, hlcmode, exclude, exposemode;
    char exposeregion[64];
    int32_t modelType, imageschemode, hlcday, hlcnight, redgain, bluegain;
    int32_t defogmode, defoglevel, dismode, exposetime, exposegain;
    int32_t aflevel, hlclevel, exposurectrl, enblur, deblur;
    char sdkversion[32];
    int32_t lensType, reduceVideoStuttering;
    int32_t reserved;
};
QV_RECORD(ipc_image_enhancement, 228);
QV_OFFSET(ipc_image_enhancement, exposeregion, 56);
QV_OFFSET(ipc_image_enhancement, modelType, 120);
QV_OFFSET(ipc_image_enhancement, dismode, 152);
QV_OFFSET(ipc_image_enhancement, aflevel, 164);
QV_OFFSET(ipc_image_enhancement, exposurectrl, 172);
QV_OFFSET(ipc_image_enhancement, sdkversion, 184);
QV_OFFSET(ipc_image_enhancement, lensType, 216);
QV_OFFSET(ipc_image_enhancement, reduceVideoStuttering, 220);
extern const cgi_field_map kEnhancementFields;

// Scene form of the enhancement set, in the block's place.
struct ipc_enhancement_scene {
    // Thirteen ints put blcRegionArea at 52; its 32 bytes put wdrMode at 84. The names and order
    // differ from ipc_image_enhancement, so a block must be filled with the field map of its own
    // form.
    int32_t irBalanceMode, reduceMotionBlur, deblur, defogMode, antiFogIntensity;
    int32_t whitebalanceMode, whitebalanceRedGain, whitebalanceBlueGain;
    int32_t exposureMode, exposureTime, exposureGain, blcRegion, blcRegionRange;
    char blcRegionArea[32];
    int32_t wdrMode, wdrStartHour, wdrStartMin, wdrEndHour, wdrEndMin, wdrLevel, hlcMode, hlcLevel;
    // Pads the 116 used bytes to the 228 of the other form. A field added before it must be paid
    // for by shrinking this array by the same number of bytes.
    uint8_t reserved[112];
};
QV_RECORD(ipc_enhancement_scene, 228);
QV_OFFSET(ipc_enhancement_scene, blcRegionArea, 52);
QV_OFFSET(ipc_enhancement_scene, wdrMode, 84);
QV_OFFSET(ipc_enhancement_scene, hlcLevel, 112);
QV_OFFSET(ipc_enhancement_scene, reserved, 116);
extern const cgi_field_map kEnhancementSceneFields;

// One request can address many channels with the same settings. The receiver must look at type
// before it reads block, because both forms have the same length and can't be told apart by size.
struct ipc_image_enhancement_set {
    int32_t channel[CAM_CHANNEL_LIST]; // -1: not used
    int32_t type;
    uint8_t block[228];                // ipc_image_enhancement (type 0) or ipc_enhancement_scene
};
QV_RECORD(ipc_image_enhancement_set, 488);
QV_OFFSET(ipc_image_enhancement_set, type, 256);
QV_OFFSET(ipc_image_enhancement_set, block, 260);

// The read names one channel, so a single id stands where the set has its list, and the block
// starts at 8 instead of 260.
struct ipc_image_enhancement_answer {
    int32_t id;
    int32_t reserved;
    ipc_image_enhancement block;
};
QV_RECORD(ipc_image_enhancement_answer, 236);
QV_OFFSET(ipc_image_enhancement_answer, block, 8);

// ---- Image display ----
struct ipc_image_display {
    int32_t colorkiller, modestarthour, modestartminute, modestophour, modestopminute;
    int32_t exposurectrl, lighttype, mirctrl, localdisplay, ircutaddaytonight, ircutadnighttoday;
    int32_t corridormode, imagerotation, saveCorridor;
    // Holds bytes 56 to 59, which keeps smartIRType at 60. The other reserved ints of this record
    // do the same job: reserved1 keeps whiteledLightCtrl at 320, and reserved2 fills 348 to 355.
    int32_t reserved0;
    int32_t smartIRType, nearIRLevel, farIRLevel, midIRLevel, lencorrect, smartIrMath, smartIrLimit;
    char chipninterface[64];
    int32_t nearSmartirValue, farSmartirValue, midSmartirValue, lenCorrectType, fovadjust;
    char sensortype[16];
    char productmodel[32];
    char softversion[32];
    int32_t smokeddomecover, whiteLedLevel, dnRefocus;
    char sdkversion[32];
    int32_t structuretype, keepCorrectAspectRatio, dayNightSens, nightDaySens, zoomLimit;
    int32_t reserved1;
    int32_t whiteledLightCtrl, whiteledSensitivity, whiteledDelay, whiteledStart, whiteledStop;
    int32_t whiteledBrightnessCtrl, whiteledBrightness;
    int32_t reserved2[2];
};
QV_RECORD(ipc_image_display, 356);
QV_OFFSET(ipc_image_display, saveCorridor, 52);
QV_OFFSET(ipc_image_display, smartIRType, 60);
QV_OFFSET(ipc_image_display, chipninterface, 88);
QV_OFFSET(ipc_image_display, fovadjust, 168);
QV_OFFSET(ipc_image_display, sensortype, 172);
QV_OFFSET(ipc_image_display, productmodel, 188);
QV_OFFSET(ipc_image_display, softversion, 220);
QV_OFFSET(ipc_image_display, smokeddomecover, 252);
QV_OFFSET(ipc_image_display, whiteLedLevel, 256);
QV_OFFSET(ipc_image_display, sdkversion, 264);
QV_OFFSET(ipc_image_display, structuretype, 296);
QV_OFFSET(ipc_image_display, zoomLimit, 312);
QV_OFFSET(ipc_image_display, whiteledLightCtrl, 320);
QV_OFFSET(ipc_image_display, whiteledBrightness, 344);
extern const cgi_field_map kDisplayFields;

// Scene form of the display set (type 1).
struct ipc_display_scene {
    // Eleven ints take 44 bytes and the 312 reserved ones bring the form to the 356 of
    // ipc_image_display.
    int32_t powerlineFreq, dnMode, d2nSensitivity, n2dSensitivity;
    int32_t nightStartHour, nightStartMinute, nightEndHour, nightEndMinute;
    int32_t smartIrMode, irLedLevel, imageRotation;
    uint8_t reserved[312];
};
QV_RECORD(ipc_display_scene, 356);
QV_OFFSET(ipc_display_scene, imageRotation, 40);
extern const cgi_field_map kDisplaySceneFields;

// Unlike the enhancement set, this one carries a single channel id and no list.
struct ipc_image_display_set {
    int32_t id;
    int32_t type;
    uint8_t block[356];
};
QV_RECORD(ipc_image_display_set, 364);
QV_OFFSET(ipc_image_display_set, block, 8);

// As long as the set request, 364 bytes, but the second int is reserved here and is not a type.
struct ipc_image_display_answer {
    int32_t id;
    int32_t reserved;
    ipc_image_display block;
};
QV_RECORD(ipc_image_display_answer, 364);
QV_OFFSET(ipc_image_display_answer, block, 8);

// ---- Day/night ----
#define CAM_DAY_NIGHT_TEMPLATES 7
// Slots follow one another every 72 bytes from offset 404, so slot 9 starts at 404 + 9 * 72 = 1052
// and ends at 1124.
#define CAM_DAY_NIGHT_SLOTS 10

// Seven of these at 56 bytes each fill offsets 8 to 399, which is why hasSche sits at 400. A
// template keeps its place in the array even when others are not sent, and used tells the two
// cases apart.
struct ipc_day_night_template {
    int32_t used; // 1 when the request carries this template
    int32_t enable, startHour, startMinute, endHour, endMinute, exposureLevel;
    int32_t minShutter, maxShutter, gainLevel, irCutLatency, irCutState, irLedState, colorMode;
};
QV_RECORD(ipc_day_night_template, 56);
QV_OFFSET(ipc_day_night_template, minShutter, 28);
QV_OFFSET(ipc_day_night_template, colorMode, 52);
extern const cgi_field_map kDayNightTemplateFields;

struct ipc_day_night_slot {
    char startTime[32];
    char endTime[32];
    int32_t templateId;
    // Part of the stride: without it a slot would be 68 bytes and each slot after the first would
    // be read from the wrong place.
    int32_t reserved;
};
QV_RECORD(ipc_day_night_slot, 72);
QV_OFFSET(ipc_day_night_slot, templateId, 64);
extern const cgi_field_map kDayNightSlotFields;

// Channel and type sit at the same offsets as in ipc_day_night_scene, so type can be read before
// the form is known.
struct ipc_day_night_param {
    int32_t channel;
    int32_t type; // 0 templates, 1 scenes (ipc_day_night_scene)
    ipc_day_night_template tmpl[CAM_DAY_NIGHT_TEMPLATES];
    int32_t hasSche;
    ipc_day_night_slot effective[CAM_DAY_NIGHT_SLOTS];
    int32_t reserved;
};
QV_RECORD(ipc_day_night_param, 1128);
QV_OFFSET(ipc_day_night_param, tmpl, 8);
QV_OFFSET(ipc_day_night_param, hasSche, 400);
QV_OFFSET(ipc_day_night_param, effective, 404);
QV_OFFSET(ipc_day_night_param, reserved, 1124);

// Scene form: pairs of ints, scene 0 then scene 1, then the supplement light.
struct ipc_day_night_scene {
    int32_t channel;
    int32_t type;
    int32_t used[2];
    // Each setting keeps its two scene values side by side: minShutter for scene 0 is at 16 and
    // for scene 1 at 20. The seven pairs take 56 bytes and end at 72.
    int32_t minShutter[2], maxShutter[2], limitGain[2], irCutInterval[2], irCutStatus[2], irLedStatus[2],
        colorMode[2];
    int32_t isSupportSupplement, isSupportSupplementIrNearAndFar, isSupportSupplementWhiteNearAndFar;
    int32_t lightType;
    int32_t whiteFarMaxBrightness, whiteNearMaxBrightness;
    int32_t smartWhiteFarMaxBrightness, smartWhiteNearMaxBrightness;
    int32_t whiteLatency;
    int32_t whiteFarCustomBrightness, whiteNearCustomBrightness;
    int32_t irFarMaxBrightness, irNearMaxBrightness;
    int32_t irFarCustomBrightness, irNearCustomBrightness;
    int32_t whiteMode, irMode;
    // Fills 140 up to 1128, the size of the template form.
    uint8_t reserved[988];
};
QV_RECORD(ipc_day_night_scene, 1128);
QV_OFFSET(ipc_day_night_scene, used, 8);
QV_OFFSET(ipc_day_night_scene, minShutter, 16);
QV_OFFSET(ipc_day_night_scene, colorMode, 64);
QV_OFFSET(ipc_day_night_scene, isSupportSupplement, 72);
QV_OFFSET(ipc_day_night_scene, lightType, 84);
QV_OFFSET(ipc_day_night_scene, whiteFarMaxBrightness, 88);
QV_OFFSET(ipc_day_night_scene, smartWhiteFarMaxBrightness, 96);
QV_OFFSET(ipc_day_night_scene, whiteLatency, 104);
QV_OFFSET(ipc_day_night_scene, whiteFarCustomBrightness, 108);
QV_OFFSET(ipc_day_night_scene, irFarMaxBrightness, 116);
QV_OFFSET(ipc_day_night_scene, irFarCustomBrightness, 124);
QV_OFFSET(ipc_day_night_scene, whiteMode, 132);
QV_OFFSET(ipc_day_night_scene, irMode, 136);
QV_OFFSET(ipc_day_night_scene, reserved, 140);

// ---- Image areas ----
#define CAM_AREAS 16
struct ipc_area {
    int32_t enable, left, top, right, bottom;
};
QV_RECORD(ipc_area, 20);
extern const cgi_field_map kAreaFields;

// Twelve bytes of ints and 32 of text put the areas at 44; sixteen areas of 20 bytes then end at
// 364.
struct ipc_area_info {
    int32_t channel;
    int32_t enable;
    int32_t reserved;
    char sdkversion[32];
    ipc_area area[CAM_AREAS];
};
QV_RECORD(ipc_area_info, 364);
QV_OFFSET(ipc_area_info, sdkversion, 12);
QV_OFFSET(ipc_area_info, area, 44);

// Unused channel entries are 0 here, not -1 as in the enhancement and schedule sets. As 0 is also
// a channel number, count must bound the reading of the list. The sixteen areas are sent in full.
struct ipc_area_set {
    int32_t channel[CAM_CHANNEL_LIST]; // the first count used, the rest 0
    int32_t enable;
    int32_t count;
    ipc_area area[CAM_AREAS];
};
QV_RECORD(ipc_area_set, 584);
QV_OFFSET(ipc_area_set, enable, 256);
QV_OFFSET(ipc_area_set, count, 260);
QV_OFFSET(ipc_area_set, area, 264);

struct ipc_area_delete {
    int32_t chan_id;
    int32_t area_id;
};
QV_RECORD(ipc_area_delete, 8);
extern const cgi_field_map kAreaDeleteFields;

// ---- Camera-side week schedules ----
#define CAM_SCHEDULE_SENT 27716
// Equals the exposure answer: a 4-byte channel and a week of 29184 bytes.
#define CAM_EXPOSURE_SCHEDULE_SENT 29188

// Two texts of 32 bytes and three ints make 76 bytes; the decoder steps through an answer by this
// size.
struct exposure_period {
    char start_time[32];
    char end_time[32];
    int32_t action_type;
    int32_t exposure_time;
    int32_t gain_level;
};
QV_RECORD(exposure_period, 76);
QV_OFFSET(exposure_period, exposure_time, 68);
QV_OFFSET(exposure_period, gain_level, 72);

struct exposure_day {
    // 3648 bytes at 76 each make 48 periods, more than the request reader fills.
    exposure_period period[MAX_PLAN_NUM_PER_DAY];
};
QV_RECORD(exposure_day, 3648);

struct exposure_week {
    // 29184 / 3648 gives eight days, one more than the seven the JSON side reads and writes.
    exposure_day day[MAX_DAY_NUM_IN_WEEK];
};
QV_RECORD(exposure_week, 29184);

// Set requests: the payload is cut to the length of the matching read answer.
struct ipc_schedule_set {
    int32_t channel[CAM_CHANNEL_LIST]; // -1: not used
    // The answer has one channel int where this record has 64, so cutting to the answer's length
    // drops 63 * 4 = 252 bytes from the end of the week: 27968 - 252 = 27716.
    week_schedule schedule;
};
QV_RECORD(ipc_schedule_set, 27968);
QV_OFFSET(ipc_schedule_set, schedule, 256);
static_assert(CAM_SCHEDULE_SENT == 256 + 27460, "schedule set length");

struct ipc_exposure_schedule_set {
    int32_t channel[CAM_CHANNEL_LIST];
    // The cut falls in the eighth day. The last byte the reader can fill belongs to day 6, period
    // 9, and ends at 256 + 6 * 3648 + 10 * 76 = 22904, well before 29188.
    exposure_week schedule;
};
QV_RECORD(ipc_exposure_schedule_set, 29440);
QV_OFFSET(ipc_exposure_schedule_set, schedule, 256);
static_assert(CAM_EXPOSURE_SCHEDULE_SENT == 256 + 28932, "exposure schedule set length");

// The week starts at 4, so a decoder must add this offset and can't reuse the 256 of the set.
struct ipc_schedule_answer {
    int32_t channel;
    week_schedule schedule;
};
QV_RECORD(ipc_schedule_answer, 27716);
QV_OFFSET(ipc_schedule_answer, schedule, 4);

struct ipc_exposure_schedule_answer {
    int32_t channel;
    exposure_week schedule;
};
QV_RECORD(ipc_exposure_schedule_answer, 29188);
QV_OFFSET(ipc_exposure_schedule_answer, schedule, 4);

// ---- GUI command ----
struct gui_command {
    // Room for 99 characters and the NUL.
    char cmd[100];
};
QV_RECORD(gui_command, 100);
extern const cgi_field_map kGuiCommandFields;

// The result text of a GUI command starts after this many bytes of its answer.
#define GUI_RESULT_OFFSET 16

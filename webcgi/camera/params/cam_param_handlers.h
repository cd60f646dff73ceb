#pragma once
// Handlers, payload builders and decoders of the camera-side settings.

#include <cstddef>
#include <cstdint>

#include "webcgi/camera/params/cam_param_records.h"
#include "webcgi/frontend/handler.h"

// ---- Payload builders (relay_input::built) ----
// Returned by a builder instead of a length.
#define CAM_REFUSED CGI_RELAY_REFUSED // a check failed: the refusal answer
#define CAM_SILENT CGI_RELAY_QUIET    // nothing usable to send: no answer at all

// Readers of request values: a present value of the wrong type (or a text holding a NUL)
// refuses (-1); an absent or null one leaves *out as it is. Texts are cut at whole UTF-8
// characters.
int cam_json_int(json_object *v, int32_t *out);
int cam_json_text(json_object *v, char *field, size_t size);
// A record from obj by its map (absent obj: untouched); -1 when a value fails.
int cam_json_record(const cgi_field_map &map, json_object *obj, void *rec);
// The integers of arr into list (at most n), in order; -1 on an element that is not one.
int cam_json_channels(json_object *arr, int32_t *list, int n);

// The pause before a set of key (milliseconds): the camera needs it after a rate-control
// change.
int cam_param_set_pause_ms(const char *key);

// ---- Handlers without a relay row ----
void on_set_ipc_ipcimage_enhancement(char *data);
void on_set_ipc_ipcimage_display(char *data);
void on_get_ipc_common_param(char *data);
void on_set_ipc_common_param(char *data);
void on_set_ipc_image_day_night_template(char *data);
void on_set_ipc_image_day_night(char *data);
void on_set_ipc_areas(char *data);
void on_set_ipc_schedule1(char *data);
void on_set_ipc_exposure_schedule(char *data);
void on_set_ipc_schedule3(char *data);
void on_set_exposure_list(char *data);
void on_get_exposure_list(char *data);

// Payload builders (request readers), exposed for the fuzz target.
int cam_build_enhancement_set(json_object *req, void *payload);
int cam_build_display_set(json_object *req, void *payload);
int cam_build_day_night_template(json_object *req, void *payload);
int cam_build_day_night(json_object *req, void *payload);
int cam_build_area_set(json_object *req, void *payload);
int cam_build_schedule_set(json_object *req, void *payload);
int cam_build_exposure_schedule_set(json_object *req, void *payload);
// The channels of "/2047" and "/2040": min("cnt", "chnid" length, 64) entries, those in
// 0..63; their number, or -1 when an entry is not an integer.
int cam_pick_channels(json_object *req, int32_t *list);

// ---- Decoders ----
void cam_decode_status_text(int count, const void *payload); // "OK" for 0, else "ERROR"
void on_get_ipc_common_param_cb(int count, const void *payload);
void on_web_get_ipc_model_type_cb(int count, const void *payload);
void on_get_ipc_ipcimage_enhancement_cb(int count, const void *payload);
void on_get_ipc_ipcimage_display_cb(int count, const void *payload);
void on_get_ipc_image_day_night_cb(int count, const void *payload);
void on_get_ipc_areas_cb(int count, const void *payload);
void on_get_ipc_schedule1_cb(int count, const void *payload);
void on_get_ipc_exposure_schedule_cb(int count, const void *payload);
void on_get_ipc_schedule3_cb(int count, const void *payload);
void on_get_qt_cmd_result_cb(int count, const void *payload);
void on_get_get_chip_code_cb(int count, const void *payload);
void on_web_get_motion_status_cb(int count, const void *payload);

// The camera module's dispatcher, which every request of these handlers names.
void on_camera_ipc_callback(int, const sock_msg_head *head, const void *payload);

#pragma once
// Video module: the handlers and decoders its tables name, and the helpers they share.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>

#include "webcgi/video/video_records.h"
#include "webcgi/frontend/handler.h"

// Channel mask of a chn_mask_text: bit n for every position n < 64 (and < size) that holds '1'.
uint64_t video_mask_from_text(const char *text, size_t size);

// OSD settings and the camera OSD.
void on_get_osd_info(char *data);
void on_set_osd_info(char *data);
void OnSetOSDName(char *data);
void on_set_osdconfig(char *data);
int check_osd_info(json_object *obj);
int check_osdconfig_info(json_object *obj);
void on_get_osdconfig_cb(int count, const void *payload);
void on_set_osdconfig_cb(int count, const void *payload);

// Privacy masks, camera model type, fisheye mode.
void on_get_privacy_masks(char *data);
void on_set_privacy_mask(char *data);
void on_delete_privacy_mask(char *data);
int check_privacy_mask_info(json_object *obj);
void on_get_ipc_privacy_mask_cb(int count, const void *payload);
void on_get_ipc_model_type_cb(int count, const void *payload);
void on_cgi_get_fisheye_mode_cb(int count, const void *payload);

// Camera alarm I/O and volume detection.
void on_get_cameraio_info(char *data);
void on_set_cameraio_info(char *data);
void on_get_volumedetect_info(char *data);
void on_set_volumedetect_info(char *data);
int check_cameraio_info(json_object *obj);
int check_volumedetect_info(json_object *obj);
void on_get_cameraio_info_cb(int count, const void *payload);
void on_get_volumedetect_info_cb(int count, const void *payload);

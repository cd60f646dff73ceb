#pragma once
// Live view, image parameters, stream addresses, channel log records and the recording
// download of the playback module.

#include <json-c/json.h>

#include "webcgi/playback/playback_live_records.h"

void on_get_image_param(char *data);
void on_set_image_param(char *data);
void on_reset_image_param(char *data);
void on_start_live(char *data);
void on_stop_live(char *data);
void on_stop_all_live(char *data);
void on_get_rtsp_addr(char *data);
void on_get_extern_port(char *data);
void on_log_live_view(char *data);
void on_log_channel_operation(char *data);
void on_check_channel_id(char *data);
void on_check_channel_id2(char *data);
void on_log_user_channel_operation(char *data);
void on_download_record(char *data);
void on_get_download_state(char *data);
void on_stop_download_record(char *data);

void on_get_image_param_cb(int count, const void *payload);
void on_start_live_cb(int count, const void *payload);
void on_get_rtsp_addr_cb(int count, const void *payload);
void on_get_extern_port_cb(int count, const void *payload);
void on_get_download_playtime_cb(int count, const void *payload);

int check_image_param(json_object *req);
int check_live_param(json_object *req);
int check_download_param(json_object *req);
// The nearest whole percent of an image value 0..255.
int image_value_to_percent(int value);

// The recording download's file name for channel chn and the two normalised times, at most
// 127 characters.
void download_file_name(int chn, const struct tm &start, int64_t start_t, const struct tm &end, int64_t end_t,
                        char out[128]);

#pragma once
// Handlers, checks and decoders of the record settings module.

#include <json-c/json.h>

// Record modes and advanced settings.
void on_get_record_mode_info(char *data);
void on_set_record_mode_info(char *data);
void on_get_record_advanced_info(char *data);
void on_set_record_advanced_info(char *data);
// 0 when the input passes, else -1.
int check_record_mode_info(json_object *entry);
int check_record_advanced_info(json_object *obj);

// Holidays and record schedules.
void on_get_holiday_info(char *data);
void on_set_holiday_info(char *data);
void on_get_record_info(char *data);
void on_set_record_info(char *data);
int check_holiday_info(json_object *obj);
int check_record_info(json_object *obj);

// Decoders.
void on_set_camera_anr_cb(int count, const void *payload);
void on_get_anr_support_cb(int count, const void *payload);
void on_get_channel_stream_info_cb(int count, const void *payload);

// Answers {key: list} as JSON (list is taken over; a null list answers nothing).
void record_answer_list(const char *key, json_object *list);

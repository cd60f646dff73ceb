#pragma once
// Handlers, decoders and checks of the playback module.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>

#include "webcgi/playback/playback_records.h"

// Record search.
void on_search_record(char *data);
void on_search_record_page(char *data);
void on_search_record_cb(int count, const void *payload);
void on_search_day_record_cb(int count, const void *payload);
int check_search_record(json_object *req);

// Playback sessions.
void on_start_playback(char *data);
void on_start_playback_mask(char *data);
void on_start_playback_result_cb(int count, const void *payload);
void on_start_playback_mask_cb(int count, const void *payload);
void on_get_playback_stream_info_cb(int count, const void *payload);
void on_set_playback_transcoding_cb(int count, const void *payload);
void on_get_playback_transcoding_cb(int count, const void *payload);
int check_start_playback(json_object *req);
int check_start_playback_mask(json_object *req);

// Playback controls and jump.
void on_get_play_time(char *data);
void on_stop_playback(char *data);
void on_pause_playback(char *data);
void on_step_foward_playback(char *data);
void on_fastforward_playback(char *data);
void on_slowforward_playback(char *data);
void on_set_speed_playback(char *data);
void on_step_playback_batch(char *data);
void on_jump_playback(char *data);
void on_get_play_time_cb(int count, const void *payload);
void on_jump_playback_cb(int count, const void *payload);
void on_playback_status_cb(int count, const void *payload);
void on_jump_time_cb(int count, const void *payload);
void on_jump_time_list_cb(int count, const void *payload);
void on_get_play_time_list_cb(int count, const void *payload);
int check_playback_chind(json_object *req);
int check_jump_playback(json_object *req);

// Busy probe.
void on_get_busy_state_cb(int count, const void *payload);

// Times as the pages show them: local time, "%Y-%m-%d %H:%M:%S".
#define PLAYBACK_TIME_TEXT 32
// The local time of base + minute * 60 seconds into out; -1 and nothing written when the
// base is negative or the time cannot be shown.
int minute_of_day_to_string(int64_t base, int minute, char out[PLAYBACK_TIME_TEXT]);
// The local time of t into out; -1 and out empty when it cannot be shown.
int playback_time_text(int64_t t, char out[PLAYBACK_TIME_TEXT]);
// A "%Y-%m-%d %H:%M:%S" text read as local time into *t when it fits a 32-bit field and is
// not negative: 0, else -1.
int playback_time_from_text(const char *text, int32_t *t);

// Session lists of the controls: entries taken from the JSON array under key, at most
// min(num, array length, 64); -1 when an element taken is not a JSON integer. *taken is
// how many.
int playback_ids_from_json(json_object *req, const char *key, int num, int32_t *ids, int *taken);


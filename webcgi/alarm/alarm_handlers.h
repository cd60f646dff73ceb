#pragma once
// Handlers and decoders of the alarm module's tables.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "webcgi/alarm/alarm_records.h"

// Recorder outputs and simple input pages.
void on_get_alarm_outputs(char *data);
void on_get_alarm_output(char *data);
void on_set_alarm_output(char *data);
void on_get_alarm_inputs(char *data);
void on_get_alarm_input(char *data);
void on_set_alarm_input(char *data);
void on_set_alarm_input_basic(char *data);
void on_set_alarm_input_action(char *data);
void on_set_alarm_output_state(char *data);
// Names and the manual camera output switch.
void on_get_all_alarmout_names(char *data);
void on_get_all_alarmin_names(char *data);
void on_set_camera_alarm_output_state(char *data);
// Camera alarm inputs and outputs.
void on_get_camera_alarm_input(char *data);
void on_set_camera_alarm_input(char *data);
void on_get_camera_alarm_output(char *data);
void on_set_camera_alarm_output(char *data);
// Recorder alarm-input actions.
void on_get_nvr_alarm_input(char *data);
void on_set_nvr_alarm_input(char *data);

void on_get_camera_alarm_input_cb(int count, const void *payload);
void on_get_camera_alarm_output_cb(int count, const void *payload);

// Shared by the module's pages.
namespace alarm_page {
// The integer under key: 0 and *out when a JSON integer in [min, max], 1 when absent (out
// untouched), -1 otherwise (a non-number is never read as 0).
int get_int(json_object *obj, const char *key, int64_t min, int64_t max, int32_t *out);
void answer_ok();
// Copy targets named by the first count elements of arr (bounded by its length): JSON
// integers 0..last other than self.
uint64_t copy_targets(json_object *req, const char *arr_key, const char *count_key, int last, int self);
// false when one of keys is present in obj but not a JSON integer (refused, never read as 0).
bool ints_or_absent(json_object *obj, std::initializer_list<const char *> keys);
// Loops over a request array stop at the smallest of the count, the bound and its length.
size_t bounded(int32_t count, size_t bound, json_object *arr);
// A camera terminal set as checked: the request, its "chnid" (absent: 0, else a JSON
// integer 0..63), required "alarmCnt", and its copy channels other than itself.
struct camera_set_edit {
    json_object *req;
    int32_t chnid;
    int32_t alarm_cnt;
    uint64_t copy_mask;
};
// Checks req into *e. false: the JSON error is due.
bool camera_set_request(json_object *req, camera_set_edit *e);
// The end of a camera terminal set: the set record to the core service, the mask notice
// of the channels concerned, "OK".
void finish_camera_set(int set_code, const void *rec, int size, int notice_code, uint64_t mask);
// Adds list as "alarm" to obj, answers obj and raises the flag (a decoder's last step).
void answer_alarm_list(json_object *obj, json_object *list);
} // namespace alarm_page

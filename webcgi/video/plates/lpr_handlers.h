#pragma once
// Licence-plate recognition pages of the video module: plate modes and their actions,
// detection settings, plate lists, plate-recognition support, the camera's plate filter and
// zoom state; and the decoders of their answers.

#include <json-c/json.h>

#include <cstdint>

#include "platform/qvdb/qvdb_anpr.h"
#include "webcgi/video/plates/lpr_records.h"

void on_set_anpr_mode_params(char *data);
void on_get_anpr_mode_params(char *data);
void on_get_anpr_settings(char *data);
void on_set_anpr_settings(char *data);
void on_set_anpr_del_lpr_plate(char *data);
void on_set_anpr_add_lpr_plate(char *data);
void on_set_anpr_update_lpr_plate(char *data);
void on_get_anpr_support_anpr(char *data);
void on_get_ipc_zoom_state(char *data);
void on_get_ipc_anpr_wildcards(char *data);
void on_set_ipc_anpr_wildcards(char *data);

void on_get_ipc_anpr_wildcards_cb(int count, const void *payload);
void on_set_ipc_anpr_wildcards_cb(int count, const void *payload);
void on_get_ipc_zoom_state_cb(int count, const void *payload);
void on_get_anpr_settings_cb(int count, const void *payload);
void on_set_anpr_settings_cb(int count, const void *payload);
void on_get_anpr_support_cb(int count, const void *payload);

// Fills a cleared wildcard record from a "formatData"-shaped object: 0, or -1 when the
// object is null, its "chnid" (absent: 0) is not an integer 0..63 or a value has the wrong
// type.
int anpr_wildcards_from_json(json_object *obj, anpr_wildcards *out);
// Sends the plate filter of a "formatData" object as request 1208 without waiting: -1 and
// nothing sent when the object is refused, else 0.
int cgi_set_anpr_format_info(json_object *obj);

// Reads the answer 8289 record into the settings answer (keys in the pages' order).
json_object *anpr_settings_to_json(const anpr_settings &s);
// Fills a cleared settings record from a request: 0, or -1 when a value has the wrong type.
int anpr_settings_from_json(json_object *req, anpr_settings *out);

// The batch size of a plate list request: the elements of "plate" up to "cnt" (1..10000),
// the first missing one ending the batch; -1 when "cnt" is absent or out of range.
// *plates gets the array (null when absent).
int anpr_plate_batch(json_object *req, json_object **plates);

// The forms of the plate list elements: a plate (deletion), [type, plate] (addition),
// [old plate, type, new plate] (change).
enum class plate_form : uint8_t { plate, type_plate, old_type_plate };
// Reads one element into a cleared item (and old_plate): plates cut to their field, then
// URL-decoded; types cut. A part that is not a text reads as "".
void anpr_plate_from_json(json_object *el, plate_form form, anpr_list_item *item, char (&old_plate)[64]);

// The channel under key: absent reads as 0; 0..63 else -1 (also for a non-integer).
int lpr_channel(json_object *req, const char *key);

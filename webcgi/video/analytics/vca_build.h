#pragma once
// Pure conversions of the analytics pages: request JSON to the record sent to the core
// service, and the core service's record to the answer JSON. No I/O, so tests and fuzzers
// call them directly.
//
// Requests: an absent key reads as 0 or "" (the pages send them all); a key that is present
// with a value of the wrong type (a text or a fraction where an integer belongs, a number
// where a text belongs) refuses the whole request (-1), never reads as 0.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>

#include "webcgi/video/analytics/vca_records.h"

// The set and query pages of the analytics kinds that share vca_event_info.
enum class vca_event_page : uint8_t { region, motion, tamper, loitering, human };

// Fills rec (cleared here) from a set request of page; *kind (the kind whose actions the
// page saves) and *code (the set request) from the page and, for region, "type".
int vca_event_from_json(vca_event_page page, json_object *req, vca_event_info *rec, int32_t *kind, int32_t *code);
// The query request of page for a "type" (region: 0 entrance, other exit).
int32_t vca_event_query_code(vca_event_page page, int32_t type);
// The query answer of page from one record.
json_object *vca_event_answer(vca_event_page page, const vca_event_info &rec);

// The per-region parts: regionType, regionScene and, unless regionType is 0 or there is no
// "regionInfo", four regions of one (regionType 1) or five polygons. 0, -1 refused; nothing
// when an argument is null.
int cgi_set_vca_common_info(vca_event_info *rec, json_object *req);
int cgi_set_left_remove_info(vca_left_remove_info *rec, json_object *req);

// Position texts: up to four integers joined by ";" (a missing or empty piece is 0),
// read from the first max_chars characters. out is cleared first. -1 when an argument is
// null.
int vca_position_values(const char *text, size_t max_chars, int32_t out[4]);
// A line-crossing line's text (31 characters) and a counting line's (127).
int vca_line_position(const char *text, int32_t out[4]);
int vca_people_position(const char *text, int32_t out[4]);

int vca_line_from_json(json_object *req, vca_line_info *rec);
json_object *vca_line_answer(const vca_line_info &rec);

// *line_enabled: whether any counting line is enabled (its enable byte non-zero).
int vca_people_from_json(json_object *req, vca_people_info *rec, bool *line_enabled);
json_object *vca_people_answer(const vca_people_info &rec);

int vca_left_remove_from_json(json_object *req, vca_left_remove_info *rec);
json_object *vca_left_remove_answer(const vca_left_remove_info &rec);

int vca_settings_from_json(json_object *req, vca_settings_info *rec);
json_object *vca_settings_answer(const vca_settings_info &rec);

json_object *vca_support_answer(const vca_support_info &rec);

// The people-count reset: "channel" must be 0..63.
int vca_people_reset_from_json(json_object *req, people_count_reset *rec);

#pragma once
// Database operations on the event-action rows: white-LED and warning-light rows under a
// table name and a source id, the HTTP-notification row of a source, the PTZ action rows
// of an event type and source, and the people-counting groups' own white-LED and PTZ rows.
// Every operation takes the database's device path first and returns 0 on success, -1 on
// failure (a table name that is not one of that row's tables included).

#include <cstdint>

#include "webcgi/frontend/action_rows.h"

// Rows of source key->id in table key->table into rows (the caller clears them); *count is
// 1 + the last stored row (0 when the source has none).
int read_whiteled_params(const char *db, white_led_param rows[MAX_EVENT_ROWS],
                         const event_table_key *key, int *count);
// Replaces the rows of source id in table.
int write_whiteled_params_all(const char *db, const white_led_param rows[MAX_EVENT_ROWS],
                              const char *table, int id);
// Stores rows as the rows of every source in mask.
int copy_whiteled_params(const char *db, const char *table,
                         const white_led_param rows[MAX_EVENT_ROWS], uint64_t mask);

int read_warning_light_params(const char *db, warning_light_param rows[MAX_EVENT_ROWS],
                              const event_table_key *key, int *count);
int write_warning_light_params_all(const char *db,
                                   const warning_light_param rows[MAX_EVENT_ROWS],
                                   const char *table, int id);
int copy_warning_light_params(const char *db, const char *table,
                              const warning_light_param rows[MAX_EVENT_ROWS], uint64_t mask);

// The row of chn_id in table; a source never written reads as an empty row with its id.
int read_http_notification_params(const char *db, http_notification_param *row,
                                  const char *table, int chn_id);
// Stores row under its id. The password is never answered to the pages, so a row that
// comes back with an empty password keeps the stored one.
int write_http_notification_params(const char *db, const http_notification_param *row,
                                   const char *table);
// Stores row as the row of every source in mask (ids set to the targets); an empty
// password keeps each target's stored one.
int copy_http_notification_params(const char *db, const char *table,
                                  const http_notification_param *row, uint64_t mask);

// PTZ action rows of event type and source chn_id.
int read_ptz_params(const char *db, event_ptz_param rows[MAX_EVENT_ROWS], int type, int chn_id,
                    int *count);
int write_ptz_params_all(const char *db, const event_ptz_param rows[MAX_EVENT_ROWS], int type,
                         int chn_id);
int copy_ptz_params_all(const char *db, const event_ptz_param rows[MAX_EVENT_ROWS], int type,
                        uint64_t mask);

// People-counting groups keep their rows in tables of their own.
int read_peoplecnt_wled_params(const char *db, white_led_param rows[MAX_EVENT_ROWS],
                               int group_id, int *count);
int write_peoplecnt_wled_params_all(const char *db, const white_led_param rows[MAX_EVENT_ROWS],
                                    int group_id);
int read_peoplecnt_ptz_params(const char *db, event_ptz_param rows[MAX_EVENT_ROWS], int group_id,
                              int *count);
int write_peoplecnt_ptz_params_ex(const char *db, const event_ptz_param rows[MAX_EVENT_ROWS],
                                  int group_id);

#pragma once
// Single PTZ action rows of an event source. A source's rows are found by their PTZ camera
// channel (acto_ptz_channel > 0). Type EVENT_PTZ_PEOPLECNT keeps its rows in the people-
// counting groups' table; every other type in the common rows under that type. Each
// operation is one transaction and returns 0, or -1 when the store refused (a type or a
// source out of range, all 64 rows in use on an add).

#include "webcgi/frontend/action_rows_json.h"

// Replaces the source's row of the same PTZ channel, or takes the first free row.
int write_ptz_params(const char *db, const event_ptz_param *row, int type);
// Removes the source's row of row->acto_ptz_channel (none there: nothing to do).
int delete_ptz_params(const char *db, const event_ptz_param *row, int type);
// Replaces the source's row whose PTZ channel is old_chn_id; without one (0 matches none)
// the row is added.
int update_ptz_params(const char *db, const event_ptz_param *row, int type, int old_chn_id);

int write_peoplecnt_ptz_params(const char *db, const event_ptz_param *row);
int delete_peoplecnt_ptz_params(const char *db, const event_ptz_param *row);
int update_peoplecnt_ptz_params(const char *db, const event_ptz_param *row, int old_chn_id);

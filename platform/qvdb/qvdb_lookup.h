#pragma once
// Static lookups of the database library: table names of the analytics events' action rows
// and the PTZ row type of a camera alarm input. Writers and readers use the same lookup, so
// the names only have to be stable and on the table whitelist.

// which 0: the schedule table, 1: the row table, of analytics kind 0..8. Writes the name
// into out (size bytes, 64 is enough) and returns 0; -1 (out empty) for which or kind
// outside their range.
int get_vca_white_table_name(int which, int kind, char *out, int size);
int get_vca_warning_light_table_name(int which, int kind, char *out, int size);
int get_vca_http_table_name(int which, int kind, char *out, int size);

// The event PTZ row type of camera alarm input index 0..3: 27..30, clear of every other
// event source's type; -1 for an index out of range.
int converse_chn_alarmid_to_event_in(int alarm_index);

#pragma once
// Licence-plate rows: the action row and the four schedules of each channel's plate modes
// (in the configuration database), and the plate lists (in a database file of their own,
// shared by all channels). Every operation takes the database path first and returns 0 on
// success, -1 on failure.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_event.h"

// Plate modes: -1 the plate event itself, 0 black list, 1 white list, 2 visitor list.
#define QVDB_ANPR_MODE_MIN (-1)
#define QVDB_ANPR_MODE_MAX 2

// The action row of (channel 0..63, mode); a row never written reads as zeros with its chnid.
int read_anpr_event(const char *db, event_action_info *row, int chnid, int mode);
// Stored under row->chnid and mode.
int write_anpr_event(const char *db, const event_action_info *row, int mode);

// The mode's schedules of a channel; a schedule never written reads as the empty one.
int read_anpr_effective_schedule(const char *db, week_schedule *out, int chnid, int mode);
int read_anpr_audible_schedule(const char *db, week_schedule *out, int chnid, int mode);
int read_anpr_mail_schedule(const char *db, week_schedule *out, int chnid, int mode);
int read_anpr_ptz_schedule(const char *db, week_schedule *out, int chnid, int mode);
int write_anpr_effective_schedule(const char *db, const week_schedule *s, int chnid, int mode);
int write_anpr_audible_schedule(const char *db, const week_schedule *s, int chnid, int mode);
int write_anpr_mail_schedule(const char *db, const week_schedule *s, int chnid, int mode);
int write_anpr_ptz_schedule(const char *db, const week_schedule *s, int chnid, int mode);

// The schedule table of a mode's schedule slot (0 effective, 1 audible, 2 e-mail, 3 PTZ),
// null for a mode or slot out of range.
const char *anpr_schedule_table(int mode, int slot);

// One plate-list entry; the plate is its key.
struct anpr_list_item {
    char type[16];   // the list, as the page names it
    char plate[64];
};
QV_RECORD(anpr_list_item, 80);
QV_OFFSET(anpr_list_item, plate, 16);

// Removes the entries of the items' plates, in one transaction (a missing plate is no failure).
int delete_anpr_lists(const char *db, const anpr_list_item *items, int count);
// Stores the items, replacing entries of the same plates, in one transaction. An item
// whose plate is empty is refused (-1, nothing stored).
int write_anpr_list_replace_batch(const char *db, const anpr_list_item *items, int count);
// Removes the entry of item's plate.
int delete_anpr_list(const char *db, const anpr_list_item *item);
// Fills out with the entry of plate; out's plate stays empty (-1) when there is none.
int read_anpr_list_plate(const char *db, anpr_list_item *out, const char *plate);
// Changes the entry of item's plate; -1 when it has none.
int update_anpr_list(const char *db, const anpr_list_item *item);
// Adds an entry for item's plate (or replaces it).
int write_anpr_list(const char *db, const anpr_list_item *item);
// Replaces the entry of old_plate by item (kept under item's plate), as one transaction:
// when item cannot be stored the old entry stays.
int change_anpr_list(const char *db, const char *old_plate, const anpr_list_item *item);
// Every entry in plate order (at most max); *count = the entries filled.
int read_anpr_lists(const char *db, anpr_list_item *items, int max, int *count);

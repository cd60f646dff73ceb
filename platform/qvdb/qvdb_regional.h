#pragma once
// Regional people counting: the stored actions of each of a channel's four regions (an
// event_action_info row and week schedules picked by a kind number). Every operation takes
// the database path first and returns 0 on success, -1 on failure (a channel, region or
// kind out of range included).

#include <cstdint>

#include "platform/qvdb/qvdb_event.h"

#define QVDB_REGIONAL_PCNT_REGIONS 4
#define QVDB_KIND_REGIONAL_PCNT "regional_pcnt"

// Schedule kinds of a region's actions.
enum regional_pcnt_schedule_kind {
    REGIONAL_PCNT_AUDIBLE = 1,
    REGIONAL_PCNT_EMAIL = 2,
    REGIONAL_PCNT_PTZ = 3,
    REGIONAL_PCNT_WHITE_LED = 4,
    REGIONAL_PCNT_HTTP = 6,
    REGIONAL_PCNT_WARNING_LIGHT = 7,
};

// Table-name patterns of the schedules: region 0 has no number, regions 1..3 put theirs for
// "%d" (the convention of the regions' white-LED, warning-light and HTTP tables).
#define QVDB_REGIONAL_PCNT_PREFIX0 "regional_pcnt"
#define QVDB_REGIONAL_PCNT_PREFIX "regional_pcnt%d"

// A region never written reads as zeros with its channel.
int read_regional_pcnt_event(const char *db, event_action_info *row, int chn, int region);
// Stored under row->chnid.
int write_regional_pcnt_event(const char *db, const event_action_info *row, int region);
// Stores row as region's row of every channel in mask (each with its own channel).
int copy_regional_pcnt_event(const char *db, const event_action_info *row, int region, uint64_t mask);

int read_regional_pcnt_schedule(const char *db, int kind, week_schedule *s, int chn, int region);
int write_regional_pcnt_schedule(const char *db, int kind, const week_schedule *s, int chn, int region);
int copy_regional_pcnt_schedule(const char *db, int kind, const week_schedule *s, uint64_t mask, int region);

// The schedule table of kind and region into out; -1 (out "") when either is out of range.
int regional_pcnt_schedule_table(int kind, int region, char (&out)[64]);

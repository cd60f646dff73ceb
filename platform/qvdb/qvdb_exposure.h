#pragma once
// The exposure list the recorder keeps per channel for its camera: up to 140 entries of
// exposure time and gain level. Returns 0 on success, -1 on failure; a channel outside
// 0..63 is refused.

#include <cstdint>

#include "common/record.h"

#define QVDB_EXPOSURE_MAX 140

struct exposure_item {
    int32_t exposureTime;
    int32_t gainLevel;
};
QV_RECORD(exposure_item, 8);

// The stored row: the count, then the entries (only the first count are meaningful).
struct exposure_list {
    int32_t count;
    exposure_item item[QVDB_EXPOSURE_MAX];
};
QV_RECORD(exposure_list, 1124);
QV_OFFSET(exposure_list, item, 4);

// Reads chn's list into items (room for QVDB_EXPOSURE_MAX); *count = the stored count (0
// for a channel without a list).
int read_exposure(const char *db, exposure_item *items, int chn, int *count);

// Stores the first count entries of items (0..QVDB_EXPOSURE_MAX) as chn's list.
int write_exposure(const char *db, const exposure_item *items, int chn, int count);

#pragma once
// Typed rows of the configuration database and their readers and writers: thin wrappers
// over the generic operations of qvdb.h, one kind-table entry each.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb.h"

// One of the 10 alarm audio files.
struct audio_file_item {
    int32_t id;      // 0..9; bit id of an audio id mask
    int32_t enable;  // 1: the slot holds a file
    char name[128];  // display name, base64url, NUL-terminated
};
QV_RECORD(audio_file_item, 136);
QV_OFFSET(audio_file_item, id, 0);
QV_OFFSET(audio_file_item, enable, 4);
QV_OFFSET(audio_file_item, name, 8);

inline constexpr int QVDB_AUDIO_FILES = 10;

// Reads all 10 rows at once; row i is file i (a missing one reads as id i, disabled).
int read_alarm_audio_file(const char *db, audio_file_item rows[QVDB_AUDIO_FILES]);

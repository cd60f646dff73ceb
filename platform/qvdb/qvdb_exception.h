#pragma once
// Recorder-wide event settings: the reactions to the recorder's own exceptions with their
// HTTP notifications, and the snapshot parameters and schedules of the channels. Every
// operation takes the database path first and returns 0 on success, -1 on failure.

#include <cstddef>
#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_event.h"

#define QVDB_EXCEPTION_WORDS 12
#define QVDB_EXCEPTION_KINDS 14
#define QVDB_SNAPSHOT_CHANNELS 64

struct http_notification_param;

// The settings word of exception kinds 0..11 and the e-mail interval of failed recording.
struct trigger_alarms_info {
    int32_t exception[QVDB_EXCEPTION_WORDS];
    int32_t recordFailedMailInterval;
};
QV_RECORD(trigger_alarms_info, 52);
QV_OFFSET(trigger_alarms_info, recordFailedMailInterval, 48);

// The one settings row; never written it reads as zeros. row_id is 0.
int read_trigger_alarms(const char *db, trigger_alarms_info *row, int row_id);
int write_trigger_alarms(const char *db, const trigger_alarms_info *row);

// The HTTP notification rows of exception kinds 0..n-1 (n at most 14), row i for kind i
// whatever its id; a kind never written reads as id -1 (no notification). table must be
// QVDB_EXCEPT_HTTP_TABLE.
int read_http_notification_params_init(const char *db, const char *table, http_notification_param *rows, int n);
// Stores the n rows in one transaction. The pages never see the passwords, so a row with
// a notification (id not -1) and an empty password keeps the password stored for its kind.
int write_http_notification_params_batch(const char *db, const http_notification_param *rows, const char *table,
                                         int n);

#define QVDB_EXCEPT_HTTP_TABLE "except_http_notification_params"

// One channel's snapshot parameters; the words webcgi does not use are the core service's.
struct snapshot_param {
    int32_t reserved0;
    int32_t reserved1;
    int32_t quality;
    int32_t interval;
    int32_t interval_unit;
    int32_t reserved2;
    int32_t reserved3;
    int32_t expiration_date;
    int32_t resolution;
};
QV_RECORD(snapshot_param, 36);
QV_OFFSET(snapshot_param, quality, 8);
QV_OFFSET(snapshot_param, interval, 12);
QV_OFFSET(snapshot_param, interval_unit, 16);
QV_OFFSET(snapshot_param, expiration_date, 28);
QV_OFFSET(snapshot_param, resolution, 32);

// One channel's snapshot schedule: a week_schedule and 4 bytes the core service owns.
struct snapshot_schedule {
    uint8_t schedule[QVDB_WEEK_SCHEDULE_SIZE];
    int32_t reserved;
};
QV_RECORD(snapshot_schedule, 27716);
QV_OFFSET(snapshot_schedule, reserved, 27712);

// Channel 0..63; a channel never written reads as zeros.
int read_snapshot(const char *db, snapshot_param *row, int chn);
// Stores row for every channel of mask (bits of other channels skipped), one transaction.
int copy_snapshots(const char *db, const snapshot_param *row, uint64_t mask);
int read_snapshot_schedule(const char *db, snapshot_schedule *out, int chn);
// Stores table[n] for every channel n of the first count entries of ids (entries outside
// 0..63 skipped), one transaction.
int write_snapshot_schedules(const char *db, const snapshot_schedule table[QVDB_SNAPSHOT_CHANNELS],
                             const int32_t *ids, int count);

#pragma once
// Record settings of the configuration database: the record row of each channel, the
// holidays and the weekly record schedule of each channel.

#include <cstdint>

#include "common/record.h"
#include "common/week_schedule.h"
#include "platform/qvdb/qvdb.h"

#define QV_RECORD_CHANNELS 64
#define QV_HOLIDAYS 32

// The record row of one channel (kind "record", key id 0..63).
struct record_param {
    int32_t id;                 // channel 0..63
    int32_t mode;               // column "mode": 0, 1 or 2
    uint8_t reserved0[28];      // kept as stored
    int32_t audioEnable;
    uint8_t reserved1[8];       // kept as stored
    int32_t prevRecordOn;
    int32_t prevRecordDuration;
    int32_t postRecordOn;
    int32_t postRecordDuration;
    int32_t recordExpDate;
    uint8_t reserved2[4];       // kept as stored
};
QV_RECORD(record_param, 72);
QV_OFFSET(record_param, id, 0);
QV_OFFSET(record_param, mode, 4);
QV_OFFSET(record_param, reserved0, 8);
QV_OFFSET(record_param, audioEnable, 36);
QV_OFFSET(record_param, reserved1, 40);
QV_OFFSET(record_param, prevRecordOn, 48);
QV_OFFSET(record_param, prevRecordDuration, 52);
QV_OFFSET(record_param, postRecordOn, 56);
QV_OFFSET(record_param, postRecordDuration, 60);
QV_OFFSET(record_param, recordExpDate, 64);
QV_OFFSET(record_param, reserved2, 68);

// One holiday (kind "holiday", key id 0..31; rows exist as stored).
struct holiday_info {
    int32_t id;
    char name[256];
    int32_t enable;
    int32_t type;               // how the date fields are read; stored as it comes
    int32_t startYear;
    int32_t startMon;
    int32_t startMDay;
    int32_t startMWeek;
    int32_t startWDay;
    int32_t endYear;
    int32_t endMon;
    int32_t endMDay;
    int32_t endMWeek;
    int32_t endWDay;
};
QV_RECORD(holiday_info, 308);
QV_OFFSET(holiday_info, id, 0);
QV_OFFSET(holiday_info, name, 4);
QV_OFFSET(holiday_info, enable, 260);
QV_OFFSET(holiday_info, type, 264);
QV_OFFSET(holiday_info, startYear, 268);
QV_OFFSET(holiday_info, startMon, 272);
QV_OFFSET(holiday_info, startMDay, 276);
QV_OFFSET(holiday_info, startMWeek, 280);
QV_OFFSET(holiday_info, startWDay, 284);
QV_OFFSET(holiday_info, endYear, 288);
QV_OFFSET(holiday_info, endMon, 292);
QV_OFFSET(holiday_info, endMDay, 296);
QV_OFFSET(holiday_info, endMWeek, 300);
QV_OFFSET(holiday_info, endWDay, 304);

// The record schedule of one channel (kind "record_schedule", keyed by the channel the
// caller names).
struct record_schedule {
    week_schedule week;
    uint8_t reserved[4];        // always 0
};
QV_RECORD(record_schedule, 27716);
QV_OFFSET(record_schedule, week, 0);
QV_OFFSET(record_schedule, reserved, 27712);

int read_record(const char *db, record_param *row, int chn);
// rows: room for 64, row n is channel n; *count = 64 on success.
int read_records(const char *db, record_param *rows, int *count);
int write_record(const char *db, const record_param *row);
// Stores rows[n] for every channel n whose bit is set; one transaction.
int write_records(const char *db, const record_param *rows, uint64_t mask);

// rows: room for 32; the stored holidays in id order, *count of them.
int read_holidays(const char *db, holiday_info *rows, int *count);
int write_holiday(const char *db, const holiday_info *row);

// A channel without a stored schedule reads as the empty schedule.
int read_record_schedule(const char *db, record_schedule *s, int chn);
// Stores the one schedule for every channel whose bit is set; one transaction.
int copy_record_schedules(const char *db, const record_schedule *s, uint64_t mask);

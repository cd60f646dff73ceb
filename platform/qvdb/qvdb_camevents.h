#pragma once
// Rows of the camera event sources: people-counting groups, their actions and report
// backups, POS devices and their actions, face events. Every operation takes the database
// path first and returns 0 on success, -1 on failure. A row never written reads as zeros
// with its key set.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb_event.h"

#define QVDB_PEOPLECNT_GROUPS 9
#define QVDB_REPORT_BACKUPS 4
#define QVDB_POS_DEVICES 16

// One people-counting group.
struct peoplecnt_group {
    int32_t groupid;
    int32_t enable;
    int32_t stays;
    int32_t liveview_auto_reset;
    int32_t auto_day;
    int32_t liveview_font_size;
    char name[64];
    char auto_day_time[64];
    char tri_channels[65];
    char liveview_green_tips[128];
    char liveview_red_tips[128];
    uint8_t reserved0[7];
};
QV_RECORD(peoplecnt_group, 480);
QV_OFFSET(peoplecnt_group, liveview_font_size, 20);
QV_OFFSET(peoplecnt_group, name, 24);
QV_OFFSET(peoplecnt_group, auto_day_time, 88);
QV_OFFSET(peoplecnt_group, tri_channels, 152);
QV_OFFSET(peoplecnt_group, liveview_green_tips, 217);
QV_OFFSET(peoplecnt_group, liveview_red_tips, 345);
QV_OFFSET(peoplecnt_group, reserved0, 473);

// The action fields of one group, in a layout of their own.
struct peoplecnt_event {
    int32_t groupid;
    int32_t triAlarms;
    char triChnAlarms[2][65];
    uint8_t reserved0[2];
    int32_t interval;
    int32_t email_interval;
    int32_t ptz_interval;
    int32_t alarmout_interval;
    int32_t white_interval;
    int32_t reserved1;
    int32_t email_pic_enable;
    char tri_channels_pic[65];
    uint8_t reserved2[3];
    int32_t audioId;
    int32_t http_notification_interval;
};
QV_RECORD(peoplecnt_event, 244);
QV_OFFSET(peoplecnt_event, triAlarms, 4);
QV_OFFSET(peoplecnt_event, triChnAlarms, 8);
QV_OFFSET(peoplecnt_event, reserved0, 138);
QV_OFFSET(peoplecnt_event, interval, 140);
QV_OFFSET(peoplecnt_event, email_interval, 144);
QV_OFFSET(peoplecnt_event, ptz_interval, 148);
QV_OFFSET(peoplecnt_event, alarmout_interval, 152);
QV_OFFSET(peoplecnt_event, white_interval, 156);
QV_OFFSET(peoplecnt_event, reserved1, 160);
QV_OFFSET(peoplecnt_event, email_pic_enable, 164);
QV_OFFSET(peoplecnt_event, tri_channels_pic, 168);
QV_OFFSET(peoplecnt_event, reserved2, 233);
QV_OFFSET(peoplecnt_event, audioId, 236);
QV_OFFSET(peoplecnt_event, http_notification_interval, 240);
static_assert(offsetof(peoplecnt_event, triChnAlarms[1]) == 73, "second alarm-output text");

// One automatic backup of the counting reports.
struct report_auto_backup {
    int32_t reportType;
    int32_t enable;
    char triChannels[65];
    char triGroups[17];
    uint8_t reserved0[2];
    int32_t stayLengthType;
    int32_t stayLengthValue;
    int32_t backupDay;
    char backupTime[32];
    int32_t fileFormat;
    int32_t timeRange;
    int32_t backupTo;
    int32_t lineMask;
};
QV_RECORD(report_auto_backup, 152);
QV_OFFSET(report_auto_backup, triChannels, 8);
QV_OFFSET(report_auto_backup, triGroups, 73);
QV_OFFSET(report_auto_backup, reserved0, 90);
QV_OFFSET(report_auto_backup, stayLengthType, 92);
QV_OFFSET(report_auto_backup, backupTime, 104);
QV_OFFSET(report_auto_backup, fileFormat, 136);
QV_OFFSET(report_auto_backup, lineMask, 148);

// One POS device.
struct pos_setting {
    int32_t id;
    int32_t enable;
    char name[33];
    uint8_t reserved0[3];
    int32_t protocol;
    int32_t connectionMode;
    char ip[64];
    int32_t liveviewDisplay;
    int32_t displayChannel;
    int32_t startX;
    int32_t startY;
    int32_t areaWidth;
    int32_t areaHeight;
    int32_t characterEncodeing;
    int32_t fontSize;
    int32_t fontColor;
    int32_t overlayMode;
    int32_t displayTime;
    int32_t timeout;
    char privacy1[64];
    char privacy2[64];
    char privacy3[64];
    int32_t port;
    int32_t clearTime;
    int32_t nvrPort;
};
QV_RECORD(pos_setting, 368);
QV_OFFSET(pos_setting, name, 8);
QV_OFFSET(pos_setting, reserved0, 41);
QV_OFFSET(pos_setting, protocol, 44);
QV_OFFSET(pos_setting, ip, 52);
QV_OFFSET(pos_setting, liveviewDisplay, 116);
QV_OFFSET(pos_setting, timeout, 160);
QV_OFFSET(pos_setting, privacy1, 164);
QV_OFFSET(pos_setting, privacy3, 292);
QV_OFFSET(pos_setting, port, 356);
QV_OFFSET(pos_setting, clearTime, 360);
QV_OFFSET(pos_setting, nvrPort, 364);

// Row kinds and schedule tables (the action model stores the action parts through them).
#define QVDB_KIND_PEOPLECNT_GROUP "peoplecnt_group"
#define QVDB_KIND_PEOPLECNT_EVENT "peoplecnt_event"
#define QVDB_KIND_REPORT_BACKUP "report_auto_backup"
#define QVDB_KIND_POS_SETTING "pos_setting"
#define QVDB_KIND_POS_EVENT "pos_event"
#define QVDB_KIND_FACE_EVENT "face_event"

// POS schedule kinds: 0 effective, 1 audible, 2 e-mail, 3 PTZ, 4 white LED, 6 HTTP
// notification (5 is not used).
#define QVDB_POS_SCHEDULE_KINDS 7
// The table of a POS schedule kind; null for kind 5 or out of range.
const char *pos_schedule_table(int kind);

// All nine groups (row i is group i).
int read_peoplecnt_settings(const char *db, peoplecnt_group rows[QVDB_PEOPLECNT_GROUPS]);
// The first count rows, each under its index (the group word is set to it). One transaction.
int write_peoplecnt_settings(const char *db, const peoplecnt_group *rows, int count);
int read_peoplecnt_event(const char *db, peoplecnt_event *row, int group);
int write_peoplecnt_event(const char *db, const peoplecnt_event *row);
int read_peoplecnt_auto_backup(const char *db, report_auto_backup rows[QVDB_REPORT_BACKUPS]);
int write_peoplecnt_auto_backup(const char *db, const report_auto_backup rows[QVDB_REPORT_BACKUPS]);

int read_pos_settings(const char *db, pos_setting rows[QVDB_POS_DEVICES]);
int read_pos_setting(const char *db, pos_setting *row, int id);
int write_pos_setting(const char *db, const pos_setting *row);
int read_pos_event(const char *db, event_action_info *row, int id);
int write_pos_event(const char *db, const event_action_info *row);
int read_pos_schedule(const char *db, int kind, week_schedule *out, int id);
int write_pos_schedule(const char *db, int kind, const week_schedule *s, int id);

int read_face_event(const char *db, event_action_info *row, int chnid);
int write_face_event(const char *db, const event_action_info *row);

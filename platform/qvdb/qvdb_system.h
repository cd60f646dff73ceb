#pragma once
// User accounts: 100 rows by id (0..99). A row is in use while its enable word is not 0;
// a free row is all zeros with its id kept. Names are unique among rows in use. Every
// operation takes the database path first.

#include <cstdint>

#include "common/record.h"

#define QV_MAX_USERS 100
// The one limit for a user name, in lookups and in the row.
#define QV_USER_NAME_MAX 63
#define QV_USER_DIGEST_LEN 32
#define QV_USER_RIGHTS 10

// User types: 0 administrator (every right); 1 and 2 the rights whose word is not 0;
// 3 cannot log in.
#define QV_USER_ADMIN 0
#define QV_USER_NO_LOGIN 3

struct user_info {
    int32_t id;
    int32_t enable;
    char name[64];
    char password[33];             // MD5 of the password, 32 lower-case hex digits
    uint8_t reserved0[3];
    int32_t type;
    char localliveview[65];
    char localplayback[65];
    char remoteliveview[65];
    char remoteplayback[65];
    uint8_t reserved1[33];         // kept as stored
    char created[19];              // "0" when added
    int32_t local_rights[QV_USER_RIGHTS];
    int32_t remote_rights[QV_USER_RIGHTS];
    int32_t permission;
    int32_t remote_permission;
    uint32_t local_live_mask;
    uint32_t local_playback_mask;
    uint32_t remote_live_mask;
    uint32_t remote_playback_mask;
};
QV_RECORD(user_info, 528);
QV_OFFSET(user_info, enable, 4);
QV_OFFSET(user_info, name, 8);
QV_OFFSET(user_info, password, 72);
QV_OFFSET(user_info, type, 108);
QV_OFFSET(user_info, localliveview, 112);
QV_OFFSET(user_info, localplayback, 177);
QV_OFFSET(user_info, remoteliveview, 242);
QV_OFFSET(user_info, remoteplayback, 307);
QV_OFFSET(user_info, reserved1, 372);
QV_OFFSET(user_info, created, 405);
QV_OFFSET(user_info, local_rights, 424);
QV_OFFSET(user_info, remote_rights, 464);
QV_OFFSET(user_info, permission, 504);
QV_OFFSET(user_info, remote_permission, 508);
QV_OFFSET(user_info, local_live_mask, 512);
QV_OFFSET(user_info, remote_playback_mask, 524);

// All 100 rows, free ones included (rows must have room for QV_MAX_USERS); *count = 100.
int read_users(const char *db, user_info *rows, int *count);
// The row of id (0..99).
int read_user(const char *db, user_info *row, int id);
// The row in use whose name is name (compared on its first QV_USER_NAME_MAX characters);
// row is left as it was when there is none (callers preset the id to -1). 0 or -1.
int read_user_by_name(const char *db, user_info *row, const char *name);
// The number of rows in use.
int read_user_count(const char *db, int *count);
// The number of rows in use of type 0.
int read_admin_count(const char *db, int *count);

// Results of add_user besides 0 and -1.
#define QV_USER_SAME_NAME (-2)
#define QV_USER_FULL (-3)
// Stores row in the lowest free row and writes the chosen id into row->id, after testing
// in the same transaction that no row in use has its name.
int add_user(const char *db, user_info *row);
// Stores row under its id (0..99).
int write_user(const char *db, const user_info *row);

// True when digest is 32 hexadecimal digits.
int user_digest_valid(const char *digest);
// Copies a valid digest into out in lower case; -1 (out untouched) for an invalid one.
int user_digest_store(char (&out)[33], const char *digest);
// True when two valid digests are equal ignoring letter case, in time independent of
// where they differ; 0 when either is not valid.
int user_digest_equal(const char *a, const char *b);

// Sets the channel masks from the channel texts (the first 32 characters of each).
void user_fill_masks(user_info *row);

// Writes row 0 as an enabled administrator named name whose digest is md5 (32 hex),
// with every right and channel. 0, or -1 for a bad name or digest or a failed write.
int write_admin_user(const char *db, const char *name, const char *md5);

// ---- Maintenance rows (single rows) ----

struct upnp_info {
    int32_t enable;
    int32_t type;
    uint8_t reserved[128];  // passed on unchanged
    int32_t external_http_port;
    int32_t http_status;
    int32_t external_rtsp_port;
    int32_t rtsp_status;
};
QV_RECORD(upnp_info, 152);
QV_OFFSET(upnp_info, external_http_port, 136);
QV_OFFSET(upnp_info, rtsp_status, 148);

struct autoreboot_info {
    int32_t enable;
    int32_t wday;
    int32_t hour;
    int32_t minutes;
    int32_t seconds;
    uint8_t reserved[108];  // kept as stored
};
QV_RECORD(autoreboot_info, 128);
QV_OFFSET(autoreboot_info, seconds, 16);

struct display_output_info {
    int32_t main_resolution;
    uint8_t reserved0[8];
    int32_t hdmi_audio;
    int32_t audio_output;
    int32_t volume;
    int32_t stereo;
    int32_t sub_enable;
    int32_t sub_resolution;
    uint8_t reserved1[32];
    int32_t cur_control;
    uint8_t reserved2[28];
};
QV_RECORD(display_output_info, 100);
QV_OFFSET(display_output_info, hdmi_audio, 12);
QV_OFFSET(display_output_info, sub_resolution, 32);
QV_OFFSET(display_output_info, cur_control, 68);

struct disk_maintain_info {
    int32_t log_retention;
    int32_t photo_retention;
};
QV_RECORD(disk_maintain_info, 8);

int read_upnp(const char *db, upnp_info *row);
int write_upnp(const char *db, const upnp_info *row);
int read_autoreboot_conf(const char *db, autoreboot_info *row);
int write_autoreboot_conf(const char *db, const autoreboot_info *row);
int read_display(const char *db, display_output_info *row);
int write_display(const char *db, const display_output_info *row);
int read_disk_maintain_info(const char *db, disk_maintain_info *row);
int write_disk_maintain_info(const char *db, const disk_maintain_info *row);

// ---- Whole-database snapshot (SQLite online backup) ----

// Copies db into a new file at the device path snap (mode 0600, an existing file replaced;
// a symbolic link there is refused). 0 or -1.
int qvdb_snapshot_save(const char *db, const char *snap);
// Puts the snapshot back into db as one step. 0 or -1.
int qvdb_snapshot_restore(const char *db, const char *snap);
// ---- OEM package users ----
// The user rows of an OEM package's own database (up to QV_MAX_USERS, in id order). The file
// is opened read-only in SQLite's defensive mode and never created: 0, or -1 when it is
// missing or is not such a database. *count is the number of rows read.
int read_users_oem(const char *db, user_info *rows, int *count);

// ---- Access filter ----
#define QV_ACCESS_FILTER_MAX 100

struct access_filter_item {
    int32_t address_type;
    char address[32];
};
QV_RECORD(access_filter_item, 36);
QV_OFFSET(access_filter_item, address, 4);

// The stored list (rows must have room for QV_ACCESS_FILTER_MAX); *count entries.
int read_access_filter(const char *db, access_filter_item *rows, int *count);
// Replaces the whole list with count entries (0..QV_ACCESS_FILTER_MAX).
int write_access_filter(const char *db, const access_filter_item *rows, int count);

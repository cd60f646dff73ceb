#pragma once
// Partition records: one boot-environment variable per flash partition telling the
// version, size and date of what was last written there, and the partitions' devices.

#include <cstdint>

#include "common/record.h"

inline constexpr int PART_COUNT = 10;
enum part_index : int32_t {
    PART_UBOOT = 0,
    PART_ENV = 1,
    PART_LOGO = 2,
    PART_KER1 = 3,
    PART_KER2 = 4,
    PART_FS1 = 5,
    PART_FS2 = 6,
    PART_CFG = 7,
    PART_OEM = 8,
    PART_RSD = 9,
};

struct env_part_entry {
    char name[32];
    uint32_t size;
    uint32_t version;
    uint32_t date;
};
QV_RECORD(env_part_entry, 44);
QV_OFFSET(env_part_entry, size, 32);
QV_OFFSET(env_part_entry, version, 36);
QV_OFFSET(env_part_entry, date, 40);

struct env_mtd_table {
    env_part_entry part[PART_COUNT];
    char bootargs[512];
    char bootcmd[512];
};
QV_RECORD(env_mtd_table, 1464);
QV_OFFSET(env_mtd_table, bootargs, 440);
QV_OFFSET(env_mtd_table, bootcmd, 952);

struct mtd_part_info {
    char dev[32];
    char name[32];
};
QV_RECORD(mtd_part_info, 64);

// The partition names by index; index 10 is "all", used by none of these operations.
extern const char *const g_part_names[PART_COUNT + 1];

int get_env_mtd_table(env_mtd_table *out);
int set_env_partition(const env_part_entry *rec);
int get_mtd_info(mtd_part_info out[PART_COUNT]);
int get_part_name(int index, char *out);

// Formats the record text of one partition into out (128 bytes). Returns 0, or -1 when it
// does not fit.
int format_part_record(const env_part_entry *rec, char out[128]);

// Parses a version written "a.b.c.d" (numbers of at most two digits) into one 32-bit word,
// a in the top byte. Returns 0, or -1 when the text does not parse.
int parse_dotted_version(const char *text, uint32_t *out);

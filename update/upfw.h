#pragma once
// The upgrade image: a 2048-byte header describing up to seven parts, then the parts' data.

#include <cstdint>

#include "common/record.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the image header is read in place as little-endian");

inline constexpr int UPFW_ENTRY_COUNT = 7;
inline constexpr uint32_t UPFW_HEADER_SIZE = 2048;

enum upfw_index : int32_t {
    UPFW_BLD = 0,
    UPFW_KER = 1,
    UPFW_FS = 2,
    UPFW_CMD = 3,
    UPFW_JPG = 4,
    UPFW_BLD2 = 5,
    UPFW_TOOL = 6,
};

struct upfw_entry {
    uint32_t offset;
    uint32_t size;
    uint32_t version;
    uint32_t load_addr;
    uint32_t flag;
    uint32_t date;
    char name[52];
    uint32_t crc32;
};
QV_RECORD(upfw_entry, 80);
QV_OFFSET(upfw_entry, size, 4);
QV_OFFSET(upfw_entry, version, 8);
QV_OFFSET(upfw_entry, load_addr, 12);
QV_OFFSET(upfw_entry, flag, 16);
QV_OFFSET(upfw_entry, date, 20);
QV_OFFSET(upfw_entry, name, 24);
QV_OFFSET(upfw_entry, crc32, 76);

struct upfw_header {
    upfw_entry entry[UPFW_ENTRY_COUNT];
    char build_time[32];
    char version[1456];
};
QV_RECORD(upfw_header, 2048);
QV_OFFSET(upfw_header, build_time, 560);
QV_OFFSET(upfw_header, version, 592);

int image_get_header_info(const char *path, upfw_header *out);
int UPFW_list_intfo(const char *path);
int UPFW_verify(const char *path);
int UPFW_analysis_img(const char *path);
int check_img_crc(uint32_t expected, uint32_t computed);

// Opens the image (a device path, mapped here) and reads its header with the messages of
// image_get_header_info. Returns the open descriptor, or -1.
int upfw_open(const char *path, upfw_header *out);

// Prints and checks every present, named entry of the image open as fd against its CRC:
// the check of UPFW_verify, on a descriptor the caller goes on reading. 0 or -1.
int upfw_verify_fd(int fd, const upfw_header *h);

// "version = a.b.c.d" line of an entry or record version.
void upfw_print_version(uint32_t v);

// Present: offset and size both non-zero.
bool upfw_present(const upfw_entry *e);
// The entry's name as a text (the field may lack its NUL); out holds 53 bytes.
void upfw_name(const upfw_entry *e, char out[53]);

// CRC-32 of size bytes at offset of the open image, read in pieces. seek_msg / read_msg
// prefix the system error of a failing seek or read. Returns 0, or -1 (message printed;
// a short read counts as a failing read).
int upfw_entry_crc(int fd, uint32_t offset, uint32_t size, uint32_t *crc, const char *seek_msg, const char *read_msg);

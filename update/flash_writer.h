#pragma once
// Writers of one image part into one MTD partition: NOR for the boot loader, NAND for
// kernel, file system and logo. Each reads what it wrote back, and records size, version
// and date in the partition's record once the whole part is on flash.

#include <cstdint>

#include "common/record.h"

struct flash_write_job {
    char dev[32];       // "/dev/" and the device name from /proc/mtd
    char part_name[32]; // one of the ten partition names
    uint32_t offset;    // position of the data in the image file
    uint32_t size;
    uint32_t flag;      // flag and load address are shown only
    uint32_t load_addr;
    uint32_t version;
    uint32_t date;
    int32_t pad;        // 1: a last partial NAND page is filled up with 0xFF
    uint32_t crc32;     // the image entry's CRC: what reaches flash must match it
};
QV_RECORD(flash_write_job, 96);
QV_OFFSET(flash_write_job, part_name, 32);
QV_OFFSET(flash_write_job, offset, 64);
QV_OFFSET(flash_write_job, pad, 88);
QV_OFFSET(flash_write_job, crc32, 92);

// image_fd is the image file opened once by the caller; it is read with pread only, so the
// caller's position is kept. Both return 0 when the data was written, verified and
// recorded, -1 otherwise.
int spi_flash_write_file(int image_fd, const flash_write_job *job);
int nand_flash_write_file(int image_fd, const flash_write_job *job);

// Drops the page cache and syncs; 0, or -1 when the cache drop fails.
int clean_memory_and_sync(void);

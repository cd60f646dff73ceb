#pragma once
// MTD character device access. The shipped tool talks to the kernel through the MTD
// ioctls; the simulation flavour backs each device with a regular file and a geometry
// sidecar ("<file>.sim") that enforces how real flash behaves.
//
// Every call returns -1 with errno set on failure, as the system calls do.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "common/record.h"

inline constexpr uint8_t MTD_TYPE_NOR = 3;
inline constexpr uint8_t MTD_TYPE_NAND = 4;

// What MEMGETINFO tells about a device.
struct mtd_geometry {
    uint8_t type;
    uint8_t reserved[3];
    uint32_t size;
    uint32_t erasesize;
    uint32_t writesize;
    uint32_t oobsize;
};
QV_RECORD(mtd_geometry, 20);

// path is a real path (already mapped). Returns a descriptor.
int mtd_open(const char *path, int flags);
int mtd_close(int fd);
int mtd_get_info(int fd, mtd_geometry *out);
// 1 when the erase block at offset is marked bad, 0 when good.
int mtd_block_is_bad(int fd, int64_t offset);
int mtd_mark_bad(int fd, int64_t offset);
int mtd_erase(int fd, uint32_t start, uint32_t length);
int mtd_lock(int fd, uint32_t start, uint32_t length);
int mtd_unlock(int fd, uint32_t start, uint32_t length);
int64_t mtd_seek(int fd, int64_t offset, int whence);
ssize_t mtd_read(int fd, void *buf, size_t len);
ssize_t mtd_write(int fd, const void *buf, size_t len);
ssize_t mtd_pread(int fd, void *buf, size_t len, int64_t offset);
ssize_t mtd_pwrite(int fd, const void *buf, size_t len, int64_t offset);

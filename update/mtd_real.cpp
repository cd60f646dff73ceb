/*
 * Forwards each call to one system call and keeps no state, so short transfers and errno reach the
 * caller unchanged. Seek, read and write share the descriptor's file position, which pread and
 * pwrite leave alone.
 */
#include "update/mtd.h"

#include <cerrno>
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>
#include <unistd.h>

int mtd_open(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int mtd_close(int fd) { return ::close(fd); }

// Fills *out only once the ioctl has succeeded; a failure leaves the caller's record as it was.
int mtd_get_info(int fd, mtd_geometry *out)
{
    mtd_info_user info{};
    if (::ioctl(fd, MEMGETINFO, &info) != 0)
        return -1;
    *out = {};
    out->type = info.type;
    out->size = info.size;
    out->erasesize = info.erasesize;
    out->writesize = info.writesize;
    out->oobsize = info.oobsize;
    return 0;
}

int mtd_block_is_bad(int fd, int64_t offset)
{
    loff_t off = offset;
    // Returns the ioctl's answer as is: -1 is an error, so a plain nonzero test would take a
    // failure for a bad block.
    return ::ioctl(fd, MEMGETBADBLOCK, &off);
}

int mtd_mark_bad(int fd, int64_t offset)
{
    loff_t off = offset;
    return ::ioctl(fd, MEMSETBADBLOCK, &off);
}

// The three range requests take the same structure, in bytes: with 0x10000-byte blocks, block 2
// starts at 0x20000.
static int erase_request(int fd, unsigned long request, uint32_t start, uint32_t length)
{
    erase_info_user e{};
    e.start = start;
    e.length = length;
    return ::ioctl(fd, request, &e);
}

int mtd_erase(int fd, uint32_t start, uint32_t length) { return erase_request(fd, MEMERASE, start, length); }
int mtd_lock(int fd, uint32_t start, uint32_t length) { return erase_request(fd, MEMLOCK, start, length); }
int mtd_unlock(int fd, uint32_t start, uint32_t length) { return erase_request(fd, MEMUNLOCK, start, length); }

int64_t mtd_seek(int fd, int64_t offset, int whence) { return ::lseek(fd, static_cast<off_t>(offset), whence); }
ssize_t mtd_read(int fd, void *buf, size_t len) { return ::read(fd, buf, len); }
ssize_t mtd_write(int fd, const void *buf, size_t len) { return ::write(fd, buf, len); }
ssize_t mtd_pread(int fd, void *buf, size_t len, int64_t offset) { return ::pread(fd, buf, len, static_cast<off_t>(offset)); }
ssize_t mtd_pwrite(int fd, const void *buf, size_t len, int64_t offset)
{
    return ::pwrite(fd, buf, len, static_cast<off_t>(offset));
}

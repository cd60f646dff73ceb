/*
 * Maps a stretch of physical memory and accesses it as 32-bit registers. Call regwin_open,
 * regwin_map, the accessors, then regwin_unmap; the mapping outlives a descriptor closed earlier.
 */
#include "update/reg_window.h"

#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

struct reg_window {
    volatile uint8_t *base;
    uint32_t length;
};

int regwin_open(const char *path) { return ::open(path, O_RDWR | O_SYNC | O_CLOEXEC); }

reg_window *regwin_map(int fd, uint32_t phys, uint32_t length)
{
    void *p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(phys));
    if (p == MAP_FAILED)
        return nullptr;
    reg_window *w = new (std::nothrow) reg_window{static_cast<volatile uint8_t *>(p), length};
    // Without a handle nobody could unmap the window later, so it is released here.
    if (!w)
        ::munmap(p, length);
    return w;
}

uint32_t regwin_read32(reg_window *w, uint32_t offset)
{
    // volatile makes each call a real access. offset counts bytes, must be a multiple of 4 and is
    // not compared with length.
    return *reinterpret_cast<volatile uint32_t *>(w->base + offset);
}

void regwin_write32(reg_window *w, uint32_t offset, uint32_t value)
{
    *reinterpret_cast<volatile uint32_t *>(w->base + offset) = value;
}

void regwin_unmap(reg_window *w)
{
    if (!w)
        return;
    ::munmap(const_cast<uint8_t *>(w->base), w->length);
    delete w;
}

int regwin_close(int fd) { return ::close(fd); }

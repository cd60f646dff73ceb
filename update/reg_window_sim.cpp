// Simulated register window of the hardware-identification block. The file at the device
// path holds key=value lines: hw=<word> (the answer), busy=<n> (reads of the busy bit that
// still see it set after a command; "stuck" for a block that never finishes), map_fail=1.
// The answer is given only for the command word the hardware expects, so a wrong command
// shows up as a wrong word.
#include "update/reg_window.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

struct reg_window {
    uint32_t regs[256];
    uint32_t length;
    uint32_t hw;
    long busy_reads; // per command; -1: never clears
    long busy_left;
};

namespace {
constexpr uint32_t kCommand = 0x2081;
}

int regwin_open(const char *path) { return ::open(path, O_RDWR | O_CLOEXEC); }

reg_window *regwin_map(int fd, uint32_t, uint32_t length)
{
    std::string text;
    char buf[1024];
    ssize_t n;
    off_t off = 0;
    while ((n = ::pread(fd, buf, sizeof buf, off)) > 0) {
        text.append(buf, static_cast<size_t>(n));
        off += n;
    }
    if (length > sizeof(reg_window::regs) || text.find("map_fail=1") != std::string::npos) {
        errno = EINVAL;
        return nullptr;
    }
    reg_window *w = new (std::nothrow) reg_window{};
    if (!w)
        return nullptr;
    w->length = length;
    size_t p;
    if ((p = text.find("hw=")) != std::string::npos)
        w->hw = static_cast<uint32_t>(std::strtoul(text.c_str() + p + 3, nullptr, 0));
    if ((p = text.find("busy=")) != std::string::npos)
        w->busy_reads = text.compare(p + 5, 5, "stuck") == 0 ? -1 : std::strtol(text.c_str() + p + 5, nullptr, 0);
    return w;
}

uint32_t regwin_read32(reg_window *w, uint32_t offset)
{
    if (offset == 0x10 && (w->regs[0x10 / 4] & 1)) {
        if (w->busy_left < 0)
            return w->regs[0x10 / 4];
        if (w->busy_left > 0) {
            --w->busy_left;
            return w->regs[0x10 / 4];
        }
        uint32_t cmd = w->regs[0x10 / 4];
        w->regs[0x10 / 4] &= ~1u;
        w->regs[0x14 / 4] = cmd == kCommand ? w->hw : 0;
    }
    return offset + 4 <= w->length ? w->regs[offset / 4] : 0;
}

void regwin_write32(reg_window *w, uint32_t offset, uint32_t value)
{
    if (offset + 4 > w->length)
        return;
    w->regs[offset / 4] = value;
    if (offset == 0x10 && (value & 1))
        w->busy_left = w->busy_reads;
}

void regwin_unmap(reg_window *w) { delete w; }
int regwin_close(int fd) { return ::close(fd); }

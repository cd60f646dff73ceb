// Simulated I2C bus: the device path is a text file of lines "<address> <register> <value>"
// (numbers in C notation) naming the registers that answer; a read of any other register
// fails with EIO. Every request is appended to "<path>.log" so tests can check the sequence.
#include "update/i2c_bus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "common/fileio.h"

namespace {

struct sim_bus {
    std::string path;
    unsigned long address = 0;
};
std::map<int, sim_bus> g_bus;

void log_line(const sim_bus &b, const std::string &line)
{
    std::string log = b.path + ".log";
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string l = line + "\n";
    qv_write_all(fd, l.data(), l.size());
    ::close(fd);
}

std::string hex(unsigned long v)
{
    char b[24];
    std::snprintf(b, sizeof b, "0x%lx", v);
    return b;
}

} // namespace

int i2c_bus_open(const char *path)
{
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd >= 0)
        g_bus[fd] = sim_bus{path, 0};
    return fd;
}

int i2c_bus_ioctl(int fd, unsigned long request, unsigned long arg)
{
    auto it = g_bus.find(fd);
    if (it == g_bus.end()) {
        errno = EBADF;
        return -1;
    }
    // 0x0703 I2C_SLAVE, 0x0706 I2C_SLAVE_FORCE.
    if (request == 0x0703 || request == 0x0706)
        it->second.address = arg;
    log_line(it->second, "ioctl " + hex(request) + " " + hex(arg));
    return 0;
}

ssize_t i2c_bus_read(int fd, uint8_t *buf, size_t len)
{
    auto it = g_bus.find(fd);
    if (it == g_bus.end()) {
        errno = EBADF;
        return -1;
    }
    if (len == 0)
        return 0;
    unsigned long reg = buf[0];
    log_line(it->second, "read " + hex(it->second.address) + " " + hex(reg));
    std::string text;
    if (qv_read_file(it->second.path.c_str(), &text) != 0) {
        errno = EIO;
        return -1;
    }
    std::istringstream in(text);
    std::string a, r, v;
    while (in >> a >> r >> v) {
        if (std::strtoul(a.c_str(), nullptr, 0) == it->second.address &&
            std::strtoul(r.c_str(), nullptr, 0) == reg) {
            for (size_t i = 0; i < len; ++i)
                buf[i] = static_cast<uint8_t>(std::strtoul(v.c_str(), nullptr, 0));
            return static_cast<ssize_t>(len);
        }
    }
    errno = EIO;
    return -1;
}

int i2c_bus_close(int fd)
{
    g_bus.erase(fd);
    return ::close(fd);
}

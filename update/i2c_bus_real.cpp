/*
 * Passes each call straight to the kernel, so results and errno are the driver's own; descriptors
 * are closed on exec.
 */
#include "update/i2c_bus.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int i2c_bus_open(const char *path) { return ::open(path, O_RDWR | O_CLOEXEC); }
int i2c_bus_ioctl(int fd, unsigned long request, unsigned long arg) { return ::ioctl(fd, request, arg); }
ssize_t i2c_bus_read(int fd, uint8_t *buf, size_t len) { return ::read(fd, buf, len); }
int i2c_bus_close(int fd) { return ::close(fd); }

#pragma once
// The I2C bus character device. The shipped tool uses the bus driver; the simulation
// flavour answers from a script file at the device path.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// path is a real path. Returns a descriptor or -1 (errno).
int i2c_bus_open(const char *path);
int i2c_bus_ioctl(int fd, unsigned long request, unsigned long arg);
// Reads len bytes; the driver takes buf[0] as the register number.
ssize_t i2c_bus_read(int fd, uint8_t *buf, size_t len);
int i2c_bus_close(int fd);

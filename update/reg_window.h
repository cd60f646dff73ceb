#pragma once
// A window of hardware registers in physical memory. The shipped tool maps "/dev/mem"; the
// simulation flavour never maps anything and plays a register block described by a text
// file at the device path.

#include <cstdint>

struct reg_window;

// path is a real path. Returns a descriptor or -1 (errno).
int regwin_open(const char *path);
// Maps length bytes at the physical address; null (errno) on failure.
reg_window *regwin_map(int fd, uint32_t phys, uint32_t length);
uint32_t regwin_read32(reg_window *w, uint32_t offset);
void regwin_write32(reg_window *w, uint32_t offset, uint32_t value);
void regwin_unmap(reg_window *w);
int regwin_close(int fd);

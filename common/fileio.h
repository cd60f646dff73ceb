#pragma once
// File helpers used at the file-system boundary. Every path here is a real path (already
// mapped with qv_path); descriptors are opened with O_CLOEXEC.

#include <cstddef>
#include <string>

// Reads the whole file. Returns 0, or -1 when it cannot be opened or read.
int qv_read_file(const char *path, std::string *out);

// Writes data to path (created with mode, or truncated). Returns 0, or -1 on any failure,
// a short write included.
int qv_write_file(const char *path, const void *data, size_t len, unsigned mode = 0644);

// Writes to a new file beside path, syncs it and renames it over path, so a reader sees the
// old or the new contents, never a part. Returns 0 or -1.
int qv_write_file_atomic(const char *path, const void *data, size_t len, unsigned mode = 0644);

// Creates the directory and its parents (like mkdir -p). Returns 0 or -1.
int qv_mkdirs(const char *path, unsigned mode = 0755);

// write() that goes on after short writes and EINTR. Returns 0 or -1.
int qv_write_all(int fd, const void *data, size_t len);

// read() that goes on until len bytes or end of file; returns the bytes read or -1.
long qv_read_full(int fd, void *data, size_t len);

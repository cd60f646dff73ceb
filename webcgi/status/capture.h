#pragma once
// Packet capture helpers (also used by the tests).

#include <cstddef>
#include <string>

// 0 when dir may hold captures: an absolute path of letters, digits, '/', '.', '_' and '-'
// without a ".." component, naming an existing directory (not a link) under the storage
// root and outside the flash file systems. -1 otherwise.
int capture_dir_ok(const char *dir);

// The capture filter: "host <ipv4>[ || host <ipv6>][ && host <ip>][ && port <port>]".
std::string capture_filter(const char *ipv4, const char *ipv6, const char *ip, const char *port);

// Writes a tar archive at path (a real path) of the named regular files of dir (a real
// path), each stored under its name. 0, or -1 (the archive removed).
int capture_write_tar(const char *path, const std::string &dir, const std::string *names, size_t n);

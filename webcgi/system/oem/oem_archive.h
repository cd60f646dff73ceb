#pragma once
// Unpacking an archive into a directory without ever writing outside it: every entry is
// checked (a regular file or a directory, a relative name without "..", within the limits),
// unpacked into a fresh staging folder inside the target, and moved into place only when
// all passed. Any refusal leaves the target as it was.

#include <cstddef>
#include <cstdint>

struct oem_archive_limits {
    uint32_t max_entries;
    uint64_t max_bytes; // unpacked bytes in all
};

inline constexpr oem_archive_limits kOemPackageLimits = {1024, 64ull << 20};
inline constexpr oem_archive_limits kWebArchiveLimits = {65536, 512ull << 20};

// The archive in memory (zip, tar, any compression libarchive reads) into target (a real
// path). Entries replace files of the same name. 0, or -1 with the target unchanged.
int oem_unpack_memory(const void *data, size_t len, const char *target, const oem_archive_limits &limits);

// The same for an archive file (a real path).
int oem_unpack_file(const char *archive, const char *target, const oem_archive_limits &limits);

// True when name is a relative entry name without an empty, "." or ".." component that
// matters: no leading "/", no ".." component, not empty.
bool oem_entry_name_ok(const char *name);

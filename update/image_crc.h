#pragma once
// CRC-32 of image data: zlib's polynomial and starting value (0), so stored values keep
// their meaning, computed by libdeflate, which runs at memory speed (folding with carry-less
// multiplication where the CPU has it) where zlib's table-driven loop takes about twice as
// long. The boot environment's CRC stays with zlib: it covers 64 KiB, not an image.

#include <cstddef>
#include <cstdint>
#include <libdeflate.h>

inline uint32_t image_crc32(uint32_t crc, const void *data, size_t len)
{
    return libdeflate_crc32(crc, data, len);
}

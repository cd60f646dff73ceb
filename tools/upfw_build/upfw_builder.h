#pragma once
// Builds upgrade images for tests, fuzz seeds, benchmarks and the demo. Every field is
// written at its offset by hand, apart from the tool's own records, so that a layout
// mistake on one side cannot cancel out on the other.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t UPFW_BUILD_DATE = 0x07EA0309; // 2026/3/9

// The fixed name of an entry index (0 to 6).
const char *upfw_build_name(int index);
// The index of a fixed name, or -1.
int upfw_build_index(const char *name);

// One part of an image. The *_set overrides write the given header value instead of the
// true one, to make malformed images; the data is still placed where it belongs.
struct upfw_part_spec {
    int index = 0;
    std::vector<uint8_t> data;
    uint32_t version = 0;
    uint32_t date = UPFW_BUILD_DATE;
    uint32_t flag = 0;
    uint32_t addr = 0;
    bool pad = true; // to a multiple of 2048 with 0xFF, as the packer does
    std::string name; // empty: the fixed name of the index
    bool name_fill = false; // the name fills all 52 bytes, without a NUL
    bool offset_set = false;
    uint32_t offset = 0;
    bool size_set = false;
    uint32_t size = 0;
    bool crc_set = false;
    uint32_t crc = 0;
};

struct upfw_build_texts {
    std::string build_time = "2026-03-09 12:00:00";
    std::string version = "9.0.19-r9";
};

// The fields of one 80-byte entry, written into header (2048 bytes) at entry index.
void upfw_put_entry(uint8_t *header, int index, uint32_t offset, uint32_t size, uint32_t version, uint32_t addr,
                    uint32_t flag, uint32_t date, const char *name, bool name_fill, uint32_t crc);
void upfw_put_texts(uint8_t *header, const upfw_build_texts &texts);

// The whole image: header, then the parts in index order from offset 2048 without gaps.
std::vector<uint8_t> upfw_build(std::vector<upfw_part_spec> parts, const upfw_build_texts &texts = {});

// A recognisable pattern: byte i is (seed * 31 + i) & 0xFF.
std::vector<uint8_t> upfw_pattern(size_t size, int seed);

// version a.b.c.d as one word, a in the top byte.
constexpr uint32_t upfw_version(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

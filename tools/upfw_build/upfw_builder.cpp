/*
 * Lays out an upgrade image in memory: a 2048-byte header followed by the data of the parts.
 * upfw_build sorts the parts by index, appends the data of each and has upfw_put_entry fill the
 * header slot of that index; upfw_put_texts then writes the two header texts. The header pointer
 * must have 2048 bytes behind it and an index must be 0 to 6; neither is checked.
 */
#include "tools/upfw_build/upfw_builder.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

const char *const kNames[7] = {"bld", "ker", "fs", "cmd", "jpg", "bld2", "tool"};

void put_le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

const char *upfw_build_name(int index) { return index >= 0 && index < 7 ? kNames[index] : ""; }

int upfw_build_index(const char *name)
{
    for (int i = 0; i < 7; ++i)
        if (std::strcmp(name, kNames[i]) == 0)
            return i;
    return -1;
}

void upfw_put_entry(uint8_t *header, int index, uint32_t offset, uint32_t size, uint32_t version, uint32_t addr,
                    uint32_t flag, uint32_t date, const char *name, bool name_fill, uint32_t crc)
{
    // Seven slots of 80 bytes take up 0 to 559, so the texts can follow at 560.
    uint8_t *e = header + 80 * index;
    std::memset(e, 0, 80);
    put_le32(e + 0, offset);
    put_le32(e + 4, size);
    put_le32(e + 8, version);
    put_le32(e + 12, addr);
    put_le32(e + 16, flag);
    put_le32(e + 20, date);
    size_t n = std::strlen(name);
    if (name_fill) {
        for (size_t i = 0; i < 52; ++i)
            e[24 + i] = n ? static_cast<uint8_t>(name[i % n]) : 'x';
    } else {
        // At most 51 of the 52 name bytes are copied; the last one, cleared above, stays as the
        // NUL.
        std::memcpy(e + 24, name, std::min<size_t>(n, 51));
    }
    put_le32(e + 76, crc);
}

void upfw_put_texts(uint8_t *header, const upfw_build_texts &texts)
{
    // The copy limits of 31 and 1455 leave a NUL at 591 and at 2047.
    std::memset(header + 560, 0, 2048 - 560);
    std::memcpy(header + 560, texts.build_time.data(), std::min<size_t>(texts.build_time.size(), 31));
    std::memcpy(header + 592, texts.version.data(), std::min<size_t>(texts.version.size(), 1455));
}

std::vector<uint8_t> upfw_build(std::vector<upfw_part_spec> parts, const upfw_build_texts &texts)
{
    // Parts with the same index keep their order: the data of both is placed, but the later entry
    // overwrites the earlier one.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const upfw_part_spec &a, const upfw_part_spec &b) { return a.index < b.index; });
    std::vector<uint8_t> img(2048, 0);
    for (upfw_part_spec &p : parts) {
        std::vector<uint8_t> data = p.data;
        if (p.pad && data.size() % 2048)
            data.resize(data.size() + 2048 - data.size() % 2048, 0xFF);
        uint32_t offset = static_cast<uint32_t>(img.size());
        // Size and CRC include the padding: 3000 bytes become 4096.
        uint32_t size = static_cast<uint32_t>(data.size());
        uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        std::string name = p.name.empty() ? upfw_build_name(p.index) : p.name;
        // img.data() is fetched again for each part because the insert below may move the buffer.
        upfw_put_entry(img.data(), p.index, p.offset_set ? p.offset : offset, p.size_set ? p.size : size, p.version,
                       p.addr, p.flag, p.date, name.c_str(), p.name_fill, p.crc_set ? p.crc : crc);
        img.insert(img.end(), data.begin(), data.end());
    }
    upfw_put_texts(img.data(), texts);
    return img;
}

std::vector<uint8_t> upfw_pattern(size_t size, int seed)
{
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = static_cast<uint8_t>(seed * 31 + i);
    return v;
}

// The environment text from flash: any bytes with a valid CRC. Lookups, listing and a set
// must stay inside the image; after a set and a reload the variable holds the new value and
// every other entry is as before, or, when the set is refused, nothing changed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "common/fileio.h"
#include "tests/update/fuzz_tree.h"
#include "update/fw_env.h"

namespace {

constexpr size_t kCopy = 65536;

// The entries as the boot loader sees them, or false when the text is not ended before the
// flag byte.
bool entries_of(const uint8_t *img, std::vector<std::string> *out)
{
    out->clear();
    size_t p = 4;
    while (p < kCopy - 1) {
        if (img[p] == 0)
            return true;
        const void *nul = std::memchr(img + p, 0, kCopy - 1 - p);
        if (!nul)
            return false;
        size_t len = static_cast<const uint8_t *>(nul) - (img + p);
        out->emplace_back(reinterpret_cast<const char *>(img + p), len);
        p += len + 1;
    }
    return false;
}

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &root = fuzz_sim_root();
    std::vector<uint8_t> flash(2 * kCopy, 0);
    size_t n = size < kCopy - 5 ? size : kCopy - 5;
    std::memcpy(&flash[4], data, n);
    flash[kCopy - 1] = size ? data[0] : 0;
    uint32_t crc = static_cast<uint32_t>(crc32(0, &flash[4], kCopy - 4));
    std::memcpy(&flash[0], &crc, 4);
    std::string dev = root + "/dev/mtd1";
    std::string sidecar = "type=nor\nerasesize=65536\nwritesize=1\n";
    if (qv_write_file(dev.c_str(), flash.data(), flash.size()) != 0 ||
        qv_write_file((dev + ".sim").c_str(), sidecar.data(), sidecar.size()) != 0)
        return 0;

    quiet_stdout quiet;
    std::vector<std::string> before;
    bool terminated = entries_of(flash.data(), &before);
    check(env_init() == 0);
    check(env_current() == 0);
    hs_printenv();
    if (!before.empty()) {
        std::string first = before[0].substr(0, before[0].find('='));
        hs_getenv(first.c_str());
    }
    const char *name = "fz";
    const char *value = size > 1 && (data[1] & 1) ? "" : "new value";
    int rc = hs_setenv(name, value);
    check(terminated || rc == -1);
    check(env_init() == 0);
    std::vector<std::string> after;
    bool still = entries_of(env_image(), &after);
    if (rc != 0) {
        check(std::memcmp(env_image() + 4, &flash[4], kCopy - 5) == 0);
        return 0;
    }
    check(still);
    std::vector<std::string> want;
    bool dropped = false;
    for (const std::string &e : before) {
        if (!dropped && e.compare(0, 3, "fz=") == 0) {
            dropped = true;
            continue;
        }
        want.push_back(e);
    }
    want.push_back(std::string(name) + "=" + value);
    check(after == want);
    return 0;
}

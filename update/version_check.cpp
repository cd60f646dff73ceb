// Compatibility rules between the image's release and the running one. The OEM rules decide
// first; then the general rules, the first that applies refusing.
#include "update/version_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/fileio.h"
#include "common/paths.h"
#include "update/probes.h"
#include "update/ptable.h"
#include "update/upfw.h"

namespace {

// A version holds four bytes a.b.c.d. The cast keeps the lowest byte after the shift, so
// 0x03080A0C gives b = 8, c = 10 and d = 12.
uint8_t byte_b(uint32_t v) { return static_cast<uint8_t>(v >> 16); }
uint8_t byte_c(uint32_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t byte_d(uint32_t v) { return static_cast<uint8_t>(v); }

int refuse(const char *text)
{
    std::printf("%s\n", text);
    return -1;
}

} // namespace

int UPFW_version_check(const char *image_path)
{
    upfw_header h;
    int fd = image_path ? ::open(qv_path(image_path).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        // open is not called for a null path, so errno is set by hand for the message below.
        if (!image_path)
            errno = EINVAL;
        std::fprintf(stderr, "open output imager: %s\n", std::strerror(errno));
        return -1;
    }
    long n = qv_read_full(fd, &h, sizeof h);
    ::close(fd);
    if (n != static_cast<long>(sizeof h)) {
        if (n >= 0)
            errno = EIO;
        std::fprintf(stderr, "read output imager: %s\n", std::strerror(errno));
        return -1;
    }
    env_mtd_table t;
    get_env_mtd_table(&t);

    // The version of the file-system part stands for the whole image in the rules below.
    uint32_t iv = h.entry[UPFW_FS].version;
    uint8_t ib = byte_b(iv), ic = byte_c(iv), id = byte_d(iv);
    std::printf("version = %d.%d.%d\n", ib, ic, id);

    // The top byte of a loader version is compared as the platform. One match is enough: with p =
    // 3, a 3.x.x.x version in either loader entry passes. An absent loader counts as 0.
    uint8_t p = static_cast<uint8_t>(t.part[PART_UBOOT].version >> 24);
    const upfw_entry *bld = &h.entry[UPFW_BLD], *bld2 = &h.entry[UPFW_BLD2];
    uint8_t pb = upfw_present(bld) ? static_cast<uint8_t>(bld->version >> 24) : 0;
    uint8_t pb2 = upfw_present(bld2) ? static_cast<uint8_t>(bld2->version >> 24) : 0;
    if (pb != p && pb2 != p)
        return refuse("platform dismatch !");

    int hw = read_hw_id();
    uint8_t x = 0x43;
    // A failed read may have changed x, so the default is set again; 0x43 triggers none of the
    // rules below.
    if (i2c_read(0x42, 0x43, 1, &x) != 0)
        x = 0x43;

    // Without "fs2" in the command line the first copy is taken as the running one, even if
    // neither is named.
    const env_part_entry *run = std::strstr(t.bootargs, "fs2") ? &t.part[PART_FS2] : &t.part[PART_FS1];
    uint8_t rb = byte_b(run->version), rd = byte_d(run->version);

    if (check_is_oem()) {
        // With both releases at 7 or lower the verdict falls here, and the general rules are not
        // consulted.
        if (ib <= 7 && rb <= 7) {
            if (ic == 0 && check_is_special_oem())
                return refuse("OEM special do not support update 7.0.x ");
            return 0;
        }
        if (ib > 7 && rb <= 7) {
            if (check_is_special_oem())
                return 0;
            return refuse("OEM do not support update 7.x to 8.x ");
        }
        if (ib <= 7 && rb > 7)
            return refuse("OEM do not support update 8.x to 7.x ");
        // Only rb = 8 can still match, since lower values returned above. Pairs that no OEM rule
        // decides, such as 8 to 8, go on to the general rules.
        if (ib > 8 && rb <= 8) {
            if (check_is_special_oem())
                return 0;
            return refuse("OEM do not support update 8.x to 9.x ");
        }
    }

    // Image 7.0.9 is refused unless hw is 0x4D, while 7.0.10 goes on to the next rules.
    if (ib <= 7 && id <= 9 && hw != 0x4D) {
        std::printf("do not support update < 8.x.10 data 0x%x\n", static_cast<unsigned>(hw));
        return -1;
    }
    if (ib <= 7 && id <= 9 && (x == 0x44 || x == 0xE3)) {
        std::printf("do not support update < 8.x.10 0x%x\n", x);
        return -1;
    }
    if (ib <= 8 && rb > 8)
        return refuse("do not support back to < 9.0.x from 9.0.x. ");
    // The model probes run a program or the bus; they are asked only when the versions
    // make their rule possible.
    if (ib == 7 && rb == 7 && id <= 8 && rd > 8 && check_is_3A10())
        return refuse("3A10 do not support update 7.x.9+ to 7.x.8- ");
    // The limit is inclusive: 9.x.9 is refused on such a device and 9.x.10 passes.
    if (ib == 9 && id <= 9 && check_is_usart_power())
        return refuse("3A10 use USART control power do not support update to 9.x.10- ");
    if (ib == 9 && id <= 14 && check_is_2B00_ir808ar())
        return refuse("2B00_ir808ar do not support update 9+.x.15+ to 9.x.15- ");

    // Reached only when no rule refused. Failing to create the marker does not stop the update,
    // and an existing file keeps its content because O_TRUNC is not set.
    if (ib > 7 && rb <= 7) {
        // Created in-process: no shell, and never through a link planted at the path.
        int m = ::open(qv_path(qvpath::kUpdateMarker).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m >= 0)
            ::close(m);
    }
    return 0;
}

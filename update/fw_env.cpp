// Boot environment store: two copies of one 64 KiB erase block each on the environment
// device; the valid and newer copy is loaded, every change is written to both.
#include "update/fw_env.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "common/paths.h"
#include "update/mtd.h"
#include "update/update_paths.h"

namespace {

// Used when neither copy is valid: three entries, each with its NUL, then two more NULs.
constexpr char kDefaultEnv[] =
    "bootcmd=bootp; setenv bootargs root=/dev/nfs nfsroot=${serverip}:${rootpath} "
    "ip=${ipaddr}:${serverip}:${gatewayip}:${netmask}:${hostname}::off; bootm"
    "\0"
    "bootdelay=5"
    "\0"
    "baudrate=115200"
    "\0"
    "\0";
static_assert(sizeof(kDefaultEnv) == 180);

// State shared by the functions below and set up by env_init. g_image is the loaded copy, a heap
// block of ENV_COPY_SIZE bytes owned here; null means nothing is loaded. g_current is the index in
// g_dev of the copy it came from, or -1. g_lock_fd outlives both: env_deinit leaves it open.
env_device g_dev[2];
uint8_t *g_image;
int g_current = -1;
int g_lock_fd = -1;

// Each byte is widened before its shift: as a plain int, a byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32_t get_le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void put_le32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Covers everything from the text to the end of the copy, flag byte included, so each change of
// the flag needs a new CRC.
uint32_t image_crc(const uint8_t *img)
{
    return static_cast<uint32_t>(crc32(0, img + ENV_TEXT_START, ENV_COPY_SIZE - ENV_TEXT_START));
}

// Both copies live on the same device at different offsets. flash_type is cleared as well, until
// read_copy sets it.
void setup_devices()
{
    for (int i = 0; i < 2; ++i) {
        g_dev[i] = {};
        std::strcpy(g_dev[i].path, updpath::kEnvDevice);
        g_dev[i].offset = i == 0 ? 0 : ENV_COPY1_OFFSET;
        g_dev[i].copy_size = ENV_COPY_SIZE;
        g_dev[i].erase_size = ENV_COPY_SIZE;
        g_dev[i].erase_blocks = 1;
    }
}

// errno for a transfer that came back short without a system error.
void short_errno(ssize_t n)
{
    if (n >= 0)
        errno = EIO;
}

// Reads one copy whole into buf, which must hold copy_size bytes, and notes the flash type in dev.
// env_init needs the type to refuse a mixed pair, and write_copy to ask for bad blocks on NAND
// only. Failures are reported here, so the caller just passes on -1.
int read_copy(env_device *dev, uint8_t *buf)
{
    std::string real = qv_path(dev->path);
    int fd = mtd_open(real.c_str(), O_RDONLY);
    if (fd < 0) {
        std::fprintf(stderr, "Can't open %s: %s\n", dev->path, std::strerror(errno));
        return -1;
    }
    mtd_geometry info;
    if (mtd_get_info(fd, &info) != 0) {
        std::fprintf(stderr, "Cannot get MTD information: %s\n", std::strerror(errno));
        mtd_close(fd);
        return -1;
    }
    if (info.type != MTD_TYPE_NOR && info.type != MTD_TYPE_NAND) {
        std::fprintf(stderr, "Unsupported flash type %u\n", static_cast<unsigned>(info.type));
        mtd_close(fd);
        return -1;
    }
    dev->flash_type = info.type;
    if (info.type == MTD_TYPE_NAND) {
        int bad = mtd_block_is_bad(fd, dev->offset);
        if (bad < 0) {
            std::fprintf(stderr, "Cannot read bad block mark: %s\n", std::strerror(errno));
            mtd_close(fd);
            return -1;
        }
        if (bad > 0) {
            // One erase block per copy: skipping it leaves nothing to read.
            std::fprintf(stderr, "Too few good blocks within range\n");
            mtd_close(fd);
            return -1;
        }
    }
    ssize_t n = mtd_pread(fd, buf, dev->copy_size, dev->offset);
    if (n != static_cast<ssize_t>(dev->copy_size)) {
        short_errno(n);
        std::fprintf(stderr, "Read error on %s: %s\n", dev->path, std::strerror(errno));
        mtd_close(fd);
        return -1;
    }
    if (mtd_close(fd) != 0) {
        std::fprintf(stderr, "I/O error on %s: %s\n", dev->path, std::strerror(errno));
        return -1;
    }
    return 0;
}

// Replaces one copy on flash. dev must have been through read_copy, so that flash_type is known.
// Once the erase has begun, the old content of this copy is gone, which is why env_save goes on to
// the second copy only after the first has succeeded.
int write_copy(const env_device *dev, int fd, const uint8_t *img)
{
    if (dev->flash_type == MTD_TYPE_NAND) {
        int bad = mtd_block_is_bad(fd, dev->offset);
        if (bad < 0) {
            std::fprintf(stderr, "Cannot read bad block mark: %s\n", std::strerror(errno));
            return -1;
        }
        if (bad > 0) {
            std::fprintf(stderr, "End of range reached, aborting\n");
            return -1;
        }
    }
    uint32_t len = dev->erase_size * dev->erase_blocks;
    mtd_unlock(fd, dev->offset, len);
    if (mtd_erase(fd, dev->offset, len) != 0) {
        std::fprintf(stderr, "MTD erase error on %s: %s\n", dev->path, std::strerror(errno));
        return -1;
    }
    // mtd_write takes no offset and works at the file position; without the seek, copy 1 would be
    // written at the start of the device.
    if (mtd_seek(fd, dev->offset, SEEK_SET) < 0) {
        std::fprintf(stderr, "Seek error on %s: %s\n", dev->path, std::strerror(errno));
        return -1;
    }
    ssize_t n = mtd_write(fd, img, dev->copy_size);
    if (n != static_cast<ssize_t>(dev->copy_size)) {
        short_errno(n);
        std::fprintf(stderr, "Write error on %s: %s\n", dev->path, std::strerror(errno));
        return -1;
    }
    mtd_lock(fd, dev->offset, len);
    return 0;
}

// Held from the first load to the end of the process, so that two runs cannot each load,
// change and save the environment and lose the other's change.
int take_lock()
{
    std::string real = qv_path(updpath::kEnvDevice);
    // A lock already held is kept: flock belongs to the open file, so locking the same device
    // through a second open would make the process wait for itself.
    if (g_lock_fd >= 0) {
        // Still the device that is locked? (Only a test tree replaces it.)
        struct stat held, now;
        if (::fstat(g_lock_fd, &held) == 0 && ::stat(real.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
            held.st_dev == now.st_dev)
            return 0;
        ::close(g_lock_fd);
        g_lock_fd = -1;
    }
    int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "Can't open %s: %s\n", updpath::kEnvDevice, std::strerror(errno));
        return -1;
    }
    // Waits until another run lets go of the lock; a signal during the wait just starts it again.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "Can't lock %s: %s\n", updpath::kEnvDevice, std::strerror(errno));
            ::close(fd);
            return -1;
        }
    }
    g_lock_fd = fd;
    return 0;
}

void drop_image()
{
    std::free(g_image);
    g_image = nullptr;
    g_current = -1;
}

// Walks the text for name. Returns 1 when found (entry offset and length set), 0 when not,
// -1 when an entry is not ended before the flag byte. *closing gets the offset of the
// text's closing NUL.
int find_entry(const uint8_t *img, const char *name, uint32_t *entry, uint32_t *entry_len, uint32_t *closing)
{
    // The walk goes on after a match, because callers need closing too and each entry must be seen
    // to end before the flag byte. With duplicates the first entry counts. A null name matches
    // nothing and just finds the end.
    size_t nlen = name ? std::strlen(name) : 0;
    int found = 0;
    uint32_t p = ENV_TEXT_START;
    for (;;) {
        if (p >= ENV_FLAG_OFFSET)
            return -1;
        if (img[p] == 0)
            break;
        const void *nul = std::memchr(img + p, 0, ENV_FLAG_OFFSET - p);
        if (!nul)
            return -1;
        uint32_t len = static_cast<uint32_t>(static_cast<const uint8_t *>(nul) - (img + p));
        // The '=' test keeps a name from matching a longer one that starts with it: eth does not
        // match eth0=1, where the byte after three letters is 0.
        if (!found && name && len > nlen && std::memcmp(img + p, name, nlen) == 0 && img[p + nlen] == '=') {
            found = 1;
            *entry = p;
            *entry_len = len;
        }
        p += len + 1;
    }
    *closing = p;
    return found;
}

void not_terminated() { std::fprintf(stderr, "## Error: environment not terminated\n"); }

// find_entry on the loaded image for a change: an unterminated text is reported, errno EINVAL.
int find_for_change(const char *name, uint32_t *entry, uint32_t *entry_len, uint32_t *closing)
{
    int found = find_entry(g_image, name, entry, entry_len, closing);
    if (found < 0) {
        not_terminated();
        errno = EINVAL;
    }
    return found;
}

// Sets name in the loaded image, or deletes it when value is null; flash is not touched. A changed
// variable moves to the end of the text: its old entry is cut out, the later ones close up, and
// the new entry starts where the closing NUL then is. Deleting a name that is not there succeeds.
int put(const char *name, const char *value, const char *overflow_name)
{
    if (!g_image || !name)
        return -1;
    uint32_t entry = 0, elen = 0, closing = 0;
    int found = find_for_change(name, &entry, &elen, &closing);
    if (found < 0)
        return -1;
    // The space is checked as if the old entry were gone, and before anything moves: a
    // refused set must not lose the old value from the image a later save writes.
    uint32_t end = closing - (found ? elen + 1 : 0);
    if (value) {
        // Name, '=', value, the entry's NUL and the closing NUL: a=77 needs 6 bytes. The last may
        // lie just before the flag byte, not on it.
        size_t need = std::strlen(name) + 1 + std::strlen(value) + 2;
        if (end + need > ENV_FLAG_OFFSET) {
            std::fprintf(stderr, "Error: environment overflow, \"%s\" deleted\n", overflow_name);
            return -1;
        }
    }
    // Take a=1 and bc=2, with offsets counted from the text start: entry 0, elen 3, closing 9, end
    // 5. The move brings 6 bytes, bc=2 and two NULs, from 4 to 0. The closing NUL lands on 5,
    // bytes 6 to 9 are cleared, and a new entry starts at 5.
    if (found) {
        std::memmove(g_image + entry, g_image + entry + elen + 1, closing + 1 - (entry + elen + 1));
        std::memset(g_image + end + 1, 0, elen + 1);
    }
    if (value) {
        uint8_t *q = g_image + end;
        size_t nl = std::strlen(name), vl = std::strlen(value);
        std::memcpy(q, name, nl);
        q[nl] = '=';
        std::memcpy(q + nl + 1, value, vl);
        q[nl + 1 + vl] = 0;
        q[nl + 2 + vl] = 0;
    }
    return 0;
}

int save_or_report()
{
    if (env_save() != 0) {
        std::fprintf(stderr, "Error: can't write fw_env to flash\n");
        return -1;
    }
    return 0;
}

} // namespace

// Decides which copy env_init loads. With both valid the flags decide: 7 against 8 takes copy 1,
// and equal ones take copy 0. With one valid its flag does not matter; -1 means neither can be
// used.
int env_pick_copy(int valid0, uint8_t flag0, int valid1, uint8_t flag1)
{
    if (valid0 && valid1)
        return (flag0 == 255 && flag1 == 0) || flag1 > flag0 ? 1 : 0;
    if (valid0)
        return 0;
    if (valid1)
        return 1;
    return -1;
}

// Loads the environment afresh. The old image is dropped first, so after a failure nothing is
// loaded, and changes made with env_put but not saved are lost. The lock comes before the first
// read, since a copy read earlier could be out of date once another run lets go.
int env_init(void)
{
    drop_image();
    setup_devices();
    for (int i = 0; i < 2; ++i) {
        struct stat st;
        if (::stat(qv_path(g_dev[i].path).c_str(), &st) != 0) {
            std::fprintf(stderr, "Cannot access MTD device %s: %s\n", g_dev[i].path, std::strerror(errno));
            return -1;
        }
    }
    if (take_lock() != 0)
        return -1;

    uint8_t *img[2] = {nullptr, nullptr};
    int valid[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        img[i] = static_cast<uint8_t *>(std::calloc(1, ENV_COPY_SIZE));
        if (!img[i]) {
            std::fprintf(stderr, "Not enough memory for environment (%ld bytes)\n", static_cast<long>(ENV_COPY_SIZE));
            std::free(img[0]);
            return -1;
        }
        if (read_copy(&g_dev[i], img[i]) != 0) {
            std::free(img[0]);
            std::free(img[1]);
            return -1;
        }
        // A wrong CRC only keeps the copy out of the choice below, whereas a failed read of either
        // copy ends the load.
        valid[i] = get_le32(img[i]) == image_crc(img[i]);
    }
    if (g_dev[0].flash_type != g_dev[1].flash_type) {
        std::fprintf(stderr, "Incompatible flash types!\n");
        std::free(img[0]);
        std::free(img[1]);
        return -1;
    }
    int pick = env_pick_copy(valid[0], img[0][ENV_FLAG_OFFSET], valid[1], img[1][ENV_FLAG_OFFSET]);
    if (pick < 0) {
        std::fprintf(stderr, "Warning: Bad CRC, using default environment\n");
        // The default reaches flash only with a later save, which then starts with copy 1 because
        // copy 0 counts as the current one.
        std::memcpy(img[0] + ENV_TEXT_START, kDefaultEnv, sizeof kDefaultEnv);
        pick = 0;
    }
    g_image = img[pick];
    std::free(img[1 - pick]);
    g_current = pick;
    return 0;
}

int env_deinit(void)
{
    drop_image();
    return 0;
}

// Returns a pointer to the value inside g_image, not a copy. It holds only until the next change,
// env_init or env_deinit: a change moves entries, and the other two free the block.
char *hs_getenv(const char *name)
{
    if (!g_image || !name)
        return nullptr;
    uint32_t entry = 0, elen = 0, closing = 0;
    int found = find_entry(g_image, name, &entry, &elen, &closing);
    if (found < 0) {
        not_terminated();
        return nullptr;
    }
    if (!found)
        return nullptr;
    return reinterpret_cast<char *>(g_image + entry + std::strlen(name) + 1);
}

int hs_printenv(void)
{
    if (!g_image)
        return -1;
    uint32_t p = ENV_TEXT_START;
    while (p < ENV_FLAG_OFFSET && g_image[p] != 0) {
        const void *nul = std::memchr(g_image + p, 0, ENV_FLAG_OFFSET - p);
        if (!nul)
            break;
        size_t len = static_cast<size_t>(static_cast<const uint8_t *>(nul) - (g_image + p));
        std::fwrite(g_image + p, 1, len, stdout);
        std::fputc('\n', stdout);
        p += static_cast<uint32_t>(len) + 1;
    }
    if (p >= ENV_FLAG_OFFSET || g_image[p] != 0) {
        not_terminated();
        return -1;
    }
    return 0;
}

// Changes the loaded image only; env_save must follow. Several variables can be set this way with
// one erase of each copy.
int env_put(const char *name, const char *value) { return put(name, value, name ? name : ""); }

int hs_setenv(const char *name, const char *value)
{
    // A null value is stored here as an empty one, whereas env_put deletes the variable. If the
    // save fails, the change stays in the loaded image.
    if (put(name, value ? value : "", name ? name : "") != 0)
        return -1;
    return save_or_report();
}

// Writes the loaded image to both copies, starting with the one it was not loaded from. The flag
// goes up before each write: loaded from copy 0 with flag 7, copy 1 gets 8 and copy 0 gets 9, so
// g_current still names the copy written last. Both are opened before anything is erased, so a
// failed open leaves flash as it was.
int env_save(void)
{
    if (!g_image || g_current < 0)
        return -1;
    env_device *cur = &g_dev[g_current], *other = &g_dev[1 - g_current];
    int fd_cur = mtd_open(qv_path(cur->path).c_str(), O_RDWR);
    if (fd_cur < 0) {
        std::fprintf(stderr, "Can't open %s: %s\n", cur->path, std::strerror(errno));
        return -1;
    }
    int fd_other = mtd_open(qv_path(other->path).c_str(), O_RDWR);
    if (fd_other < 0) {
        std::fprintf(stderr, "Can't open %s: %s\n", other->path, std::strerror(errno));
        mtd_close(fd_cur);
        return -1;
    }
    int rc = 0;
    const env_device *order[2] = {other, cur};
    int fds[2] = {fd_other, fd_cur};
    for (int i = 0; i < 2; ++i) {
        g_image[ENV_FLAG_OFFSET] = static_cast<uint8_t>(g_image[ENV_FLAG_OFFSET] + 1);
        put_le32(g_image, image_crc(g_image));
        rc = write_copy(order[i], fds[i], g_image);
        // The current copy is the one still valid: it is not touched until the other
        // copy holds the new environment.
        if (rc != 0)
            break;
    }
    if (mtd_close(fd_other) != 0) {
        std::fprintf(stderr, "I/O error on %s: %s\n", other->path, std::strerror(errno));
        rc = -1;
    }
    if (mtd_close(fd_cur) != 0) {
        std::fprintf(stderr, "I/O error on %s: %s\n", cur->path, std::strerror(errno));
        rc = -1;
    }
    return rc;
}

// Reloads from flash on each call, so pointers returned earlier are no longer valid afterwards.
const char *fw_getenv(const char *name)
{
    if (env_init() != 0)
        return nullptr;
    return hs_getenv(name);
}

int fw_printenv(int argc, char **argv)
{
    if (env_init() != 0)
        return -1;
    if (argc < 2)
        return hs_printenv();
    bool value_only = std::strcmp(argv[1], "-n") == 0;
    if (value_only && argc != 3) {
        std::fprintf(stderr, "## Error: `-n' option requires exactly one argument\n");
        return -1;
    }
    int rc = 0;
    // A missing name makes the result -1, but the names after it are still printed.
    for (int i = value_only ? 2 : 1; i < argc; ++i) {
        const char *v = hs_getenv(argv[i]);
        if (!v) {
            std::fprintf(stderr, "## Error: \"%s\" not defined\n", argv[i]);
            rc = -1;
            continue;
        }
        if (value_only)
            std::printf("%s\n", v);
        else
            std::printf("%s=%s\n", argv[i], v);
    }
    return rc;
}

// argv[1] is the name; the words after it, joined by single spaces, form the value. With no
// further words the variable is deleted, and that is saved too.
int fw_setenv(int argc, char **argv)
{
    if (argc < 2 || !argv || !argv[1]) {
        errno = EINVAL;
        return -1;
    }
    if (env_init() != 0)
        return -1;
    const char *name = argv[1];
    uint32_t entry = 0, elen = 0, closing = 0;
    int found = find_for_change(name, &entry, &elen, &closing);
    if (found < 0)
        return -1;
    // The first setting of serial# passes; once it exists, this function refuses to change or
    // delete it.
    if (found && std::strcmp(name, "serial#") == 0) {
        std::fprintf(stderr, "Can't overwrite \"%s\"\n", name);
        errno = EROFS;
        return -1;
    }
    std::string value;
    for (int i = 2; i < argc; ++i) {
        if (i > 2)
            value += ' ';
        value += argv[i];
    }
    if (put(name, argc > 2 ? value.c_str() : nullptr, name) != 0)
        return -1;
    return save_or_report();
}

int qv_env_init(void) { return env_init(); }
int qv_env_deinit(void) { return env_deinit(); }
char *qv_getenv(const char *name) { return hs_getenv(name); }
int qv_setenv(const char *name, const char *value) { return hs_setenv(name, value) == 0 ? 0 : -1; }

const uint8_t *env_image(void) { return g_image; }
int env_current(void) { return g_current; }

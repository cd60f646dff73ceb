// Reading, listing, verifying and unpacking upgrade images. The image is only ever read.
#include "update/upfw.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"
#include "update/image_crc.h"
#include "update/update_paths.h"

namespace {

// Pieces are larger than the 1 KiB the format's tools used: the result is the same and a
// 256 MiB image needs far fewer reads.
constexpr size_t kPiece = 64 * 1024;

// Reads errno, so it has to run before close or another call that may change it; callers print
// first and clean up afterwards.
void sys_error(const char *prefix) { std::fprintf(stderr, "%s: %s\n", prefix, std::strerror(errno)); }

// A date packs the year into the upper 16 bits, then month and day in a byte each: 0x07E40C1F is
// 2020/12/31.
int date_year(uint32_t d) { return static_cast<int>(d >> 16); }
int date_month(uint32_t d) { return static_cast<int>((d >> 8) & 0xFF); }
int date_day(uint32_t d) { return static_cast<int>(d & 0xFF); }

// The fields both the listing and the verification print; they differ in the size line.
void print_entry_fields(const upfw_entry &e, const char *size_line)
{
    std::printf("offset  = 0x%08X\n", e.offset);
    std::fputs(size_line, stdout);
    std::printf("addr    = 0x%08X\n", e.load_addr);
    std::printf("flag    = 0x%08X\n", e.flag);
    std::printf("date    = %d/%d/%d\n", date_year(e.date), date_month(e.date), date_day(e.date));
    std::printf("crc32   = 0x%08X\n", e.crc32);
}

// Copies the "cmd" entry into a new file beside the tool's path and renames it into place
// once its CRC matched: a link planted at the path is never followed, and the path never
// holds a partial or unchecked tool.
int extract_entry(int img, const upfw_entry *e, const char *name)
{
    const char *dev_out = updpath::kExtractedTool;
    std::string real_out = qv_path(dev_out);
    std::string tmp = real_out + ".XXXXXX";
    // The temporary name lies in the target's folder because rename cannot cross file systems.
    // mkstemp fills in the X characters in place and creates the file itself, so an existing file
    // is not opened.
    int out = ::mkstemp(tmp.data());
    if (out < 0) {
        sys_error("open output imager");
        std::fprintf(stderr, "write %s faild\n", dev_out);
        return -1;
    }
    int rc = -1;
    uint32_t crc = 0;
    if (::lseek(img, static_cast<off_t>(e->offset), SEEK_SET) < 0) {
        sys_error("lseek input imager");
    } else {
        std::vector<uint8_t> buf(kPiece);
        uint32_t left = e->size;
        bool ok = true;
        while (left > 0) {
            // Capped by what is left of the entry, so data of a following part is not copied:
            // 100000 bytes are read as 65536 and then 34464.
            size_t want = left < kPiece ? left : kPiece;
            long n = qv_read_full(img, buf.data(), want);
            if (n < 0) {
                sys_error("read input imager");
                ok = false;
                break;
            }
            // The image ended before the entry was complete. left stays above zero, and the test
            // after the loop reports it like a wrong CRC.
            if (n == 0)
                break;
            if (qv_write_all(out, buf.data(), static_cast<size_t>(n)) != 0) {
                sys_error("write output imager");
                ok = false;
                break;
            }
            // The CRC is carried from piece to piece, starting at 0, so it covers the entry as one
            // stream.
            crc = image_crc32(crc, buf.data(), static_cast<size_t>(n));
            left -= static_cast<uint32_t>(n);
        }
        // rc becomes 0 only when all bytes were copied, the CRC matches and the mode is set.
        // mkstemp creates the file with mode 0600, so without fchmod the tool could not be
        // executed. After a read or write error ok is false and no branch here adds a message.
        if (ok && (left != 0 || check_img_crc(e->crc32, crc) != 0))
            std::fprintf(stderr, "check_img_crc %s failed\n", name);
        else if (ok && ::fchmod(out, 0755) != 0)
            sys_error("write output imager");
        else if (ok)
            rc = 0;
    }
    // close can report a late write error, so its result counts as well, and it has to come before
    // the rename.
    if (::close(out) != 0 && rc == 0) {
        sys_error("write output imager");
        rc = -1;
    }
    // Tried only after all earlier steps succeeded; it replaces a tool extracted before in a
    // single step.
    if (rc == 0 && ::rename(tmp.c_str(), real_out.c_str()) != 0) {
        sys_error("write output imager");
        rc = -1;
    }
    // Any failure after mkstemp ends here, so the temporary file is not left behind.
    if (rc != 0) {
        ::unlink(tmp.c_str());
        std::fprintf(stderr, "write %s faild\n", dev_out);
    }
    return rc;
}

} // namespace

bool upfw_present(const upfw_entry *e) { return e->offset != 0 && e->size != 0; }

void upfw_name(const upfw_entry *e, char out[53])
{
    std::memcpy(out, e->name, sizeof e->name);
    // A name may fill all 52 bytes, so the terminator goes into the extra byte; a shorter name
    // already ends at its own NUL.
    out[sizeof e->name] = '\0';
}

int check_img_crc(uint32_t expected, uint32_t computed) { return expected == computed ? 0 : -1; }

void upfw_print_version(uint32_t v)
{
    // Highest byte first: 0x03080A0C prints as 3.8.10.12.
    std::printf("version = %d.%d.%d.%d\n", static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF));
}

// On success the caller owns the descriptor and must close it; failures after the open close it
// here. The file position is then just behind the header, so reading an entry needs a seek first.
int upfw_open(const char *path, upfw_header *out)
{
    if (!path) {
        std::fprintf(stderr, "Please input datafile\n");
        return -1;
    }
    int fd = ::open(qv_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        sys_error("open output imager");
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        sys_error("fstat output imager");
        ::close(fd);
        return -1;
    }
    // Tested before the read so that a file shorter than the header gets its own message instead
    // of a read error.
    if (st.st_size < static_cast<off_t>(UPFW_HEADER_SIZE)) {
        std::fprintf(stderr, "Bad size: \"%s\" is no valid image\n", path);
        ::close(fd);
        return -1;
    }
    long n = qv_read_full(fd, out, sizeof *out);
    if (n != static_cast<long>(sizeof *out)) {
        // A short read sets no errno, so EIO is filled in to give sys_error a fitting text.
        if (n >= 0)
            errno = EIO;
        sys_error("read output imager");
        ::close(fd);
        return -1;
    }
    return fd;
}

int image_get_header_info(const char *path, upfw_header *out)
{
    int fd = upfw_open(path, out);
    if (fd < 0)
        return -1;
    ::close(fd);
    return 0;
}

int upfw_entry_crc(int fd, uint32_t offset, uint32_t size, uint32_t *crc, const char *seek_msg, const char *read_msg)
{
    // The absolute seek makes the result independent of where an earlier read left the descriptor,
    // so entries can be checked in any order.
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        sys_error(seek_msg);
        return -1;
    }
    std::vector<uint8_t> buf(kPiece);
    uint32_t c = 0;
    while (size > 0) {
        size_t want = size < kPiece ? size : kPiece;
        long n = qv_read_full(fd, buf.data(), want);
        // A piece shorter than asked for fails at once: the header promises more data than the
        // image holds. The caller's crc is then left unwritten.
        if (n != static_cast<long>(want)) {
            if (n >= 0)
                errno = EIO;
            sys_error(read_msg);
            return -1;
        }
        c = image_crc32(c, buf.data(), want);
        size -= static_cast<uint32_t>(want);
    }
    *crc = c;
    return 0;
}

int UPFW_list_intfo(const char *path)
{
    upfw_header h;
    if (image_get_header_info(path, &h) != 0)
        return -1;
    std::printf("Image info: \n");
    for (const upfw_entry &e : h.entry) {
        char name[53];
        upfw_name(&e, name);
        // An empty name marks a slot that is not listed.
        if (!name[0])
            continue;
        std::printf("%s: \n", name);
        // A named entry that is not present still shows its version below, but no offset, size or
        // checksum.
        if (upfw_present(&e)) {
            char size_line[48];
            std::snprintf(size_line, sizeof size_line, "size    = %d K\n", static_cast<int>(e.size / 1024));
            print_entry_fields(e, size_line);
        }
        upfw_print_version(e.version);
    }
    return 0;
}

int upfw_verify_fd(int fd, const upfw_header *h)
{
    for (const upfw_entry &e : h->entry) {
        char name[53];
        upfw_name(&e, name);
        if (!name[0] || !upfw_present(&e))
            continue;
        std::printf("%s: \n", name);
        char size_line[48];
        std::snprintf(size_line, sizeof size_line, "size    = 0x%08X (%d K)\n", e.size, static_cast<int>(e.size / 1024));
        print_entry_fields(e, size_line);
        upfw_print_version(e.version);
        uint32_t crc;
        if (upfw_entry_crc(fd, e.offset, e.size, &crc, "lseek output imager", "read output imager") != 0)
            return -1;
        // The first bad entry ends the check; later ones are neither printed nor read. The flush
        // puts the error after this entry's fields.
        if (check_img_crc(e.crc32, crc) != 0) {
            std::fflush(stdout);
            std::fprintf(stderr, "check_img_crc %s failed\n", name);
            return -1;
        }
    }
    return 0;
}

int UPFW_verify(const char *path)
{
    upfw_header h;
    int fd = upfw_open(path, &h);
    if (fd < 0)
        return -1;
    int rc = upfw_verify_fd(fd, &h);
    ::close(fd);
    return rc;
}

int UPFW_analysis_img(const char *path)
{
    if (!path) {
        std::fprintf(stderr, "Please input datafile\n");
        return -1;
    }
    std::printf("==============name %s=\n", path);
    upfw_header h;
    int fd = upfw_open(path, &h);
    if (fd < 0)
        return -1;
    for (const upfw_entry &e : h.entry) {
        char name[53];
        upfw_name(&e, name);
        // The whole name has to match, so "cmd" is extracted and "cmd2" would not be. An image
        // without such an entry creates no file and still returns 0.
        if (!upfw_present(&e) || std::strcmp(name, "cmd") != 0)
            continue;
        std::printf("Create file: %s \n", updpath::kExtractedTool);
        std::fflush(stdout);
        if (extract_entry(fd, &e, name) != 0) {
            ::close(fd);
            return -1;
        }
    }
    ::close(fd);
    return 0;
}

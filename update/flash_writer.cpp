/*
 * Writes one part of an image into its flash partition and compares it with what reads back. The
 * NOR writer holds the whole part in memory, checks its CRC and only then erases, writes and
 * compares. The NAND writer goes block by block with two block-sized buffers, passes over bad
 * blocks, retires those whose read-back differs and compares the CRC of what it wrote at the end.
 * Once the data has passed these checks, both call record_write and then sync.
 */
#include "update/flash_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "common/paths.h"
#include "update/image_crc.h"
#include "update/mtd.h"
#include "update/ptable.h"
#include "update/runner.h"
#include "update/update_paths.h"

namespace {

// Bytes per read or write call on NOR, and the size of the compare buffer on the stack. A part of
// 25600 bytes goes in steps of 10240, 10240 and 5120.
constexpr uint32_t kNorChunk = 10240;

void sys_error(const char *what) { std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno)); }

int partition_index(const char *name)
{
    for (int i = 0; i < PART_COUNT; i++)
        if (std::strcmp(name, g_part_names[i]) == 0)
            return i;
    return -1;
}

// Stores size, version and date of a completed write in the partition's record.
int record_write(const flash_write_job *job, const char *failure)
{
    int index = partition_index(job->part_name);
    if (index < 0) {
        std::fputs("Not valid image, exit without update ptb!\n", stderr);
        return -1;
    }
    // The table is a local copy. Changing three fields of the record in it and handing that record
    // back keeps its other fields as they were read.
    env_mtd_table table;
    get_env_mtd_table(&table);
    env_part_entry *rec = &table.part[index];
    rec->size = job->size;
    rec->version = job->version;
    rec->date = job->date;
    if (set_env_partition(rec) != 0) {
        std::fputs(failure, stderr);
        return -1;
    }
    return 0;
}

void flush_file_systems(void)
{
    const char *argv[] = {"sync", nullptr};
    upd_run(argv);
}

} // namespace

int clean_memory_and_sync(void)
{
    // "echo 3 > /proc/sys/vm/drop_caches" without a shell.
    std::string path = qv_path(updpath::kDropCaches);
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool ok = fd >= 0 && ::write(fd, "3\n", 2) == 2;
    if (fd >= 0 && ::close(fd) != 0)
        ok = false;
    if (!ok) {
        std::fputs("clean memory error!\n", stderr);
        return -1;
    }
    flush_file_systems();
    return 0;
}

// Works in the order check, load, erase, write, compare, record. Size, image and CRC are all
// checked before mtd_erase; from there on a failure leaves the partition erased or partly written.
int spi_flash_write_file(int image_fd, const flash_write_job *job)
{
    std::string dev = qv_path(job->dev);
    mtd_geometry geo{};
    int fd = mtd_open(dev.c_str(), O_RDWR | O_SYNC);
    if (fd < 0 || mtd_get_info(fd, &geo) != 0) {
        if (fd >= 0)
            mtd_close(fd);
        std::fputs("This doesn't seem to be a valid MTD flash device! \n", stderr);
        return -1;
    }
    if (image_fd < 0) {
        mtd_close(fd);
        std::fputs("Open image failed ! \n", stderr);
        return -1;
    }
    if (job->size > geo.size) {
        std::printf("The image length > mtd size ! \n");
        mtd_close(fd);
        return -1;
    }

    // The boot loader has no second copy: have every byte, checked against the entry's
    // CRC, in memory before anything is erased.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[job->size ? job->size : 1]);
    if (!data) {
        mtd_close(fd);
        std::fputs("Data was only partially written due to error\n", stderr);
        return -1;
    }
    uint32_t got = 0;
    // A short read is an error and is not continued: got then stays below the size, and the test
    // after the loop refuses the part.
    while (got < job->size) {
        uint32_t n = job->size - got < kNorChunk ? job->size - got : kNorChunk;
        ssize_t r = ::pread(image_fd, data.get() + got, n, static_cast<off_t>(job->offset) + got);
        if (r != static_cast<ssize_t>(n)) {
            std::printf("Read image count error, result = [0x%x] ! \n", static_cast<unsigned>(r));
            break;
        }
        got += n;
    }
    if (got < job->size || image_crc32(0, data.get(), job->size) != job->crc32) {
        if (got == job->size)
            std::fprintf(stderr, "check_img_crc %s failed\n", job->part_name);
        mtd_close(fd);
        std::fputs("Data was only partially written due to error\n", stderr);
        return -1;
    }

    // Erasing works on whole blocks, so the length is rounded up: 100000 bytes with blocks of
    // 65536 give 131072. A block size of 0 gives 0 instead of a division by zero.
    uint32_t erase_len = geo.erasesize ? (job->size + geo.erasesize - 1) / geo.erasesize * geo.erasesize : 0;
    if (mtd_erase(fd, 0, erase_len) != 0) {
        std::printf("Fail erasing blocks from 0x%.8x-0x%.8x on %s \n", 0u, erase_len, job->dev);
        mtd_close(fd);
        return -1;
    }

    uint32_t written = 0;
    mtd_seek(fd, 0, SEEK_SET);
    while (written < job->size) {
        uint32_t n = job->size - written < kNorChunk ? job->size - written : kNorChunk;
        ssize_t w = mtd_write(fd, data.get() + written, n);
        if (w != static_cast<ssize_t>(n)) {
            std::printf("Write image count error, reault = [0x%x] ! \n", static_cast<unsigned>(w));
            break;
        }
        written += n;
    }

    // Counts the bytes that read back equal. It stays 0 when the write loop stopped early, so the
    // one test after the close covers write, read and compare errors.
    uint32_t confirmed = 0;
    if (written == job->size) {
        uint8_t chunk[kNorChunk];
        mtd_seek(fd, 0, SEEK_SET);
        while (confirmed < job->size) {
            uint32_t n = job->size - confirmed < kNorChunk ? job->size - confirmed : kNorChunk;
            ssize_t r = mtd_read(fd, chunk, n);
            if (r != static_cast<ssize_t>(n)) {
                std::printf(" Verify that flash, write image count error, result = [0x%x] ! \n",
                            static_cast<unsigned>(r));
                break;
            }
            if (std::memcmp(chunk, data.get() + confirmed, n) != 0) {
                std::printf("File does not seem to match flash data. \n");
                break;
            }
            confirmed += n;
        }
    }
    mtd_close(fd);
    if (confirmed < job->size) {
        std::fputs("Data was only partially written due to error\n", stderr);
        return -1;
    }
    if (record_write(job, "flprog_set_part_table faild!\n") != 0)
        return -1;
    flush_file_systems();
    return 0;
}

namespace {

// Writes one erase block's share of the image (or what is left of it) at dev_pos and reads it
// back: one program and one read call per block instead of one per page, so a 64 MiB part
// takes a few hundred calls, not tens of thousands.
enum class block_result { done, retire, failed };

// buf and check each need room for len rounded up to whole pages. Afterwards buf still holds the
// image bytes, which the caller needs for its CRC. retire means that both flash calls worked but
// the bytes differ; a call that fails gives failed, which ends the whole write.
block_result write_block(int image_fd, int fd, uint64_t in_pos, uint64_t dev_pos, uint32_t len, uint32_t page,
                         uint8_t *buf, uint8_t *check)
{
    // A last partial page is filled up with 0xFF (pad 1; with pad 0 the size is whole pages).
    uint32_t span = (len + page - 1) / page * page;
    // With len 5000 and pages of 2048, span is 6144 and the last 1144 bytes become 0xFF, the value
    // of erased flash.
    std::memset(buf + len, 0xFF, span - len);
    ssize_t r = ::pread(image_fd, buf, len, static_cast<off_t>(in_pos));
    if (r != static_cast<ssize_t>(len)) {
        if (r >= 0 && r % page == 0)
            std::fputs("read file return 0 size!\n", stderr);
        else {
            // A short read sets no errno, so EIO keeps sys_error from printing an older error.
            if (r >= 0)
                errno = EIO;
            sys_error("File I/O error on input file");
        }
        return block_result::failed;
    }
    if (mtd_pwrite(fd, buf, span, static_cast<int64_t>(dev_pos)) != static_cast<ssize_t>(span)) {
        sys_error("pwrite");
        return block_result::failed;
    }
    if (mtd_pread(fd, check, span, static_cast<int64_t>(dev_pos)) != static_cast<ssize_t>(span)) {
        sys_error("pread");
        return block_result::failed;
    }
    // Only image bytes are compared, not the fill of a last partial page.
    return std::memcmp(buf, check, len) == 0 ? block_result::done : block_result::retire;
}

} // namespace

// Copies the part block by block, so memory use depends on the erase block and not on the part.
// remaining tells how it went: a break out of the loop leaves it above 0, and the code at done
// turns that into -1.
int nand_flash_write_file(int image_fd, const flash_write_job *job)
{
    std::string dev = qv_path(job->dev);
    int fd = mtd_open(dev.c_str(), O_RDWR);
    if (fd < 0) {
        sys_error("open flash");
        return -1;
    }
    mtd_geometry geo{};
    if (mtd_get_info(fd, &geo) != 0) {
        sys_error("MEMGETINFO");
        mtd_close(fd);
        return -1;
    }
    const uint32_t page = geo.writesize, oob = geo.oobsize, block = geo.erasesize;
    // The buffers and the rounding in write_block rely on an erase block being a whole number of
    // pages.
    if (!((oob == 16 && page == 512) || (oob == 8 && page == 256) || (oob == 64 && page == 2048) ||
          (oob == 128 && page == 2048)) ||
        block == 0 || block % page != 0) {
        std::fputs("Unknown flash (not normal NAND)\n", stderr);
        mtd_close(fd);
        return -1;
    }
    // One erase block of data and one of read-back.
    std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[block]);
    std::unique_ptr<uint8_t[]> check(new (std::nothrow) uint8_t[block]);
    if (!buf || !check) {
        mtd_close(fd);
        return -1;
    }

    // Declared ahead of the first goto, because C++ does not let a jump to done pass an
    // initialisation.
    uint32_t remaining = job->size;
    uint64_t in_pos = job->offset;
    uint64_t dev_pos = 0;
    uint32_t crc = 0;

    if (image_fd < 0) {
        errno = EBADF;
        sys_error("open input file");
        goto done;
    }
    if (job->pad == 0 && remaining % page != 0) {
        std::fputs("Input file is not page aligned\n", stderr);
        goto done;
    }
    // Bad blocks take further room; that shows only in the loop, as bytes remaining at the end of
    // the device.
    if (static_cast<uint64_t>(remaining / page) * page > geo.size) {
        std::fprintf(stderr, "Image %d bytes, NAND page %d bytes, OOB area %u bytes, device size %u bytes\n",
                     static_cast<int>(remaining), static_cast<int>(page), oob, geo.size);
        errno = EFBIG;
        sys_error("Input file does not fit into device");
        goto done;
    }
    {
        // The braces end the scope of argv before done, so the gotos above may jump past it. The
        // flush puts this program's own lines out before those of the child.
        const char *argv[] = {updpath::kFlashErase, job->dev, "0", "0", nullptr};
        std::fflush(stdout);
        if (upd_run(argv) != 0) {
            std::fputs("Fail on erase mtd device!\n", stderr);
            goto done;
        }
    }

    // dev_pos stays at the start of an erase block: the partition begins at one and each
    // step moves a whole block.
    while (remaining > 0 && dev_pos < geo.size) {
        int bad = mtd_block_is_bad(fd, static_cast<int64_t>(dev_pos));
        if (bad < 0) {
            sys_error("ioctl(MEMGETBADBLOCK)");
            break;
        }
        // Skipping moves the device position only. With blocks of 131072 and block 1 bad, a part
        // of 300000 bytes goes to blocks 0, 2 and 3 in shares of 131072, 131072 and 37856.
        if (bad > 0) {
            std::fprintf(stderr, "Bad block at %x, %u block(s) from %x will be skipped\n",
                         static_cast<unsigned>(dev_pos), 1u, static_cast<unsigned>(dev_pos));
            dev_pos += block;
            continue;
        }
        // If the device ends in less than a whole block, just the whole pages there are used; if
        // there are none, len is 0 and the loop ends.
        uint32_t room = geo.size - dev_pos < block ? static_cast<uint32_t>(geo.size - dev_pos) / page * page : block;
        uint32_t len = remaining < room ? remaining : room;
        if (len == 0)
            break;
        block_result r = write_block(image_fd, fd, in_pos, dev_pos, len, page, buf.get(), check.get());
        if (r == block_result::failed)
            break;
        if (r == block_result::retire) {
            // The block cannot hold data: retire it and write its share again into the next
            // good block.
            if (mtd_mark_bad(fd, static_cast<int64_t>(dev_pos)) != 0) {
                sys_error("ioctl(MEMSETBADBLOCK)");
                break;
            }
            dev_pos += block;
            continue;
        }
        // The running CRC covers exactly the image bytes that reached flash.
        crc = image_crc32(crc, buf.get(), len);
        // Only a block that read back correctly gets here. After a retired one in_pos has not
        // moved, so the same share is read from the image again.
        remaining -= len;
        in_pos += len;
        dev_pos += block;
    }

done:
    mtd_close(fd);
    if (remaining != 0) {
        std::fputs("Data was only partially written due to error\n", stderr);
        return -1;
    }
    std::printf("image_length = 0x%08x\n", job->size);
    std::printf("image_crc = 0x%08x\n", crc);
    // Only what matches the verified entry may be recorded as written.
    if (crc != job->crc32) {
        std::fprintf(stderr, "check_img_crc %s failed\n", job->part_name);
        return -1;
    }
    if (record_write(job, "set_env_partition faild!\n") != 0)
        return -1;
    flush_file_systems();
    return 0;
}

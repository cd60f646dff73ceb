/*
 * Writes an upgrade image into the kernel and file-system copies that are not running, then
 * switches the boot environment to them. UPFW_run_update opens the image and hands its descriptor
 * and header to run_update, which loads the partition table, verifies the image, edits the boot
 * command lines in memory, chooses the entries and gives each to a flash writer as a job. The
 * edited lines are stored only after every chosen write has succeeded, so an earlier failure
 * returns before the switch. UPFW_log is separate and records a result code with its text.
 */
#include "update/procedure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "common/fileio.h"
#include "common/paths.h"
#include "common/text.h"
#include "update/flash_writer.h"
#include "update/ptb_switch.h"
#include "update/fw_env.h"
#include "update/ptable.h"
#include "update/upfw.h"
#include "update/probes.h"

namespace {

// Slots are image entry indexes; "cmd" and "tool" are never written to flash.
enum { SLOT_BLD = 0, SLOT_KER = 1, SLOT_FS = 2, SLOT_JPG = 4, SLOT_BLD2 = 5, SLOT_COUNT = 7 };

uint32_t byte_c(uint32_t v) { return (v >> 8) & 0xFF; }
uint32_t byte_d(uint32_t v) { return v & 0xFF; }

// Memory edit of a boot-loader change on the 32- and 64-channel models: "mem=1024M"
// becomes the given size and the kernel gets a vmalloc area. false when the result would
// not fit the table's copy of "bootargs".
bool edit_memory(char (&args)[512], const char *size)
{
    std::string s = args;
    size_t at = s.find("mem=1024M");
    // Only the four digits after "mem=" are replaced and the M stays: with size "1224" the text
    // becomes "mem=1224M". Any other memory setting is left as it is.
    if (at != std::string::npos)
        s.replace(at + 4, 4, size);
    // Added only when missing, so repeated updates do not make the line grow.
    if (s.find("vmalloc") == std::string::npos)
        s += " vmalloc=1024M";
    return qv_copy_text(args, s.c_str()) == 0;
}

void print_job(const flash_write_job &job)
{
    std::printf("Update %s partition:\n", job.part_name);
    std::printf("dev \t    = %s\n", job.dev);
    std::printf("offset   = 0x%08X\n", job.offset);
    std::printf("size\t    = 0x%08X (%d K)\n", job.size, static_cast<int>(job.size / 1024));
    std::printf("addr\t    = 0x%08X\n", job.load_addr);
    std::printf("flag\t    = 0x%08X\n", job.flag);
    // The date word keeps its first number in the upper 16 bits and the other two in one byte
    // each, so 0x00010203 prints as 1/2/3.
    std::printf("date\t    = %d/%d/%d\n", static_cast<int>(job.date >> 16), static_cast<int>((job.date >> 8) & 0xFF),
                static_cast<int>(job.date & 0xFF));
    upfw_print_version(job.version);
}

// Runs the procedure on the image opened once as fd; every read of the image, the
// verification's included, goes through it.
int run_update(int fd, const upfw_header &hdr, const char *image_path)
{
    std::printf("Get old ptb information!\n");
    // This table is a working copy: the edits to bootargs and bootcmd below stay in memory until
    // set_env_cmdline at the end.
    env_mtd_table t;
    get_env_mtd_table(&t);
    // A command line cut to the table's copy must never be written back.
    if (!env_cmdlines_fit())
        return -4;

    std::printf("Verify image %s \n", image_path);
    // On the descriptor that the writers then read: what was verified is what gets
    // written, whatever happens to the path meanwhile.
    if (upfw_verify_fd(fd, &hdr) != 0) {
        // Flushed first so that the buffered progress text comes out before the error when both
        // streams go to the same place.
        std::fflush(stdout);
        std::fputs("Verify update firmware faild!\n", stderr);
        return -2;
    }

    std::printf("Get mtd device information!\n");
    mtd_part_info mtd[PART_COUNT];
    if (get_mtd_info(mtd) != 0) {
        std::fputs("get_mtd_info faild!\n", stderr);
        return -4;
    }

    std::fflush(stdout);
    // The first "=fs" decides which file system is running, and the digit after it is flipped in
    // place. With "=fs1" the line becomes "=fs2", fs1_runs is true and the image goes to PART_FS2.
    // Reading fs[3] stays within the string, since at worst it is the terminator.
    char *fs = std::strstr(t.bootargs, "=fs");
    if (!fs) {
        std::fprintf(stderr, "cmdline: %s \n", t.bootargs);
        std::fputs("bootargs not find fs, maybe NFS!\n", stderr);
        return -4;
    }
    bool fs1_runs;
    if (fs[3] == '2') {
        fs[3] = '1';
        fs1_runs = false;
        std::printf("  current is fs2 \n");
    } else if (fs[3] == '1') {
        fs[3] = '2';
        fs1_runs = true;
        std::printf("  current is fs1 \n");
    } else {
        std::fputs("unknow fs partition!\n", stderr);
        return -4;
    }

    char *ker = std::strstr(t.bootcmd, "ker");
    if (!ker) {
        std::fputs(" bootcmd is null!\n", stderr);
        return -4;
    }
    if (ker[3] == '2') {
        ker[3] = '1';
        std::printf("  current is ker2 \n");
    } else if (ker[3] == '1') {
        ker[3] = '2';
        std::printf("  current is ker1 \n");
    } else {
        std::fflush(stdout);
        std::fputs("  unknow bootcmd!\n", stderr);
        return -4;
    }
    // The kernel goes into the copy that bootcmd will name after the switch, which is
    // never the one running now.
    const int ker_target = ker[3] == '1' ? PART_KER1 : PART_KER2;

    bool chosen[SLOT_COUNT] = {};
    const upfw_entry *e = hdr.entry;
    const uint32_t ref = t.part[PART_UBOOT].version;
    // Null means that bootargs keeps its memory settings; a size is set only together with a boot
    // loader that will be written.
    const char *mem_size = nullptr;
    // Every chosen slot is present and so verified: an absent entry would point at the
    // header.
    chosen[SLOT_BLD] = upfw_present(&e[SLOT_BLD]) && byte_c(e[SLOT_BLD].version) == byte_c(ref) &&
                       byte_d(e[SLOT_BLD].version) > byte_d(ref);
    if (chosen[SLOT_BLD] && check_is_32ch_model())
        mem_size = "1224";
    chosen[SLOT_BLD2] = upfw_present(&e[SLOT_BLD2]) && byte_c(e[SLOT_BLD2].version) == byte_c(ref) &&
                        byte_d(e[SLOT_BLD2].version) > byte_d(ref);
    // This model takes only the second boot loader, and for it byte d alone decides. The choices
    // made above, the memory size included, are replaced here.
    if (check_is_3A10()) {
        chosen[SLOT_BLD] = false;
        chosen[SLOT_BLD2] = upfw_present(&e[SLOT_BLD2]) && byte_d(e[SLOT_BLD2].version) > byte_d(ref);
        mem_size = chosen[SLOT_BLD2] ? "2048" : nullptr;
    }
    // Done before the first write, so a line that does not fit ends the run with the partitions
    // untouched.
    if (mem_size && !edit_memory(t.bootargs, mem_size)) {
        std::fflush(stdout);
        std::fputs("bootargs has no room for vmalloc!\n", stderr);
        return -4;
    }

    const env_part_entry &logo = t.part[PART_LOGO];
    // Unlike a boot loader, a logo only has to differ in version within the same byte c, so an
    // older one is written too.
    chosen[SLOT_JPG] = upfw_present(&e[SLOT_JPG]) && byte_c(e[SLOT_JPG].version) == byte_c(logo.version) &&
                       e[SLOT_JPG].version != logo.version;

    // The file system and the kernel are mandatory, because both digits have already been flipped
    // and the switch would otherwise name a copy that was not written. Both are checked before any
    // write.
    if (!upfw_present(&e[SLOT_FS])) {
        std::fflush(stdout);
        std::fputs("No filesys image!\n", stderr);
        return -9;
    }
    chosen[SLOT_FS] = true;
    if (!upfw_present(&e[SLOT_KER]))
        return -8;
    chosen[SLOT_KER] = true;

    static const int order[] = {SLOT_BLD, SLOT_KER, SLOT_FS, SLOT_JPG, SLOT_BLD2};
    for (int slot : order) {
        if (!chosen[slot])
            continue;
        // Either boot-loader slot ends up in PART_UBOOT; kernel and file system go to the copies
        // that the edited command lines name.
        int part = slot == SLOT_KER   ? ker_target
                   : slot == SLOT_FS  ? (fs1_runs ? PART_FS2 : PART_FS1)
                   : slot == SLOT_JPG ? PART_LOGO
                                      : PART_UBOOT;
        flash_write_job job{};
        qv_copy_text(job.dev, mtd[part].dev);
        qv_copy_text(job.part_name, mtd[part].name);
        job.offset = e[slot].offset;
        job.size = e[slot].size;
        job.flag = e[slot].flag;
        job.load_addr = e[slot].load_addr;
        job.version = e[slot].version;
        job.date = e[slot].date;
        job.pad = 1;
        job.crc32 = e[slot].crc32;
        print_job(job);
        clean_memory_and_sync();
        std::fflush(stdout);
        // Boot loaders go through the SPI writer, everything else through the NAND one.
        bool nor = slot == SLOT_BLD || slot == SLOT_BLD2;
        int rc = nor ? spi_flash_write_file(fd, &job) : nand_flash_write_file(fd, &job);
        clean_memory_and_sync();
        // The first failure ends the run, so later slots are not written and the command lines are
        // not stored. The code tells what failed: -5 a boot loader, -8 the kernel, -9 the file
        // system, -1 the logo.
        if (rc != 0) {
            std::fflush(stdout);
            if (nor)
                return -5;
            if (slot == SLOT_KER)
                return -8;
            if (slot == SLOT_FS)
                return -9;
            std::fputs("nand_flash_write_file unkown parttition faild!\n", stderr);
            return -1;
        }
    }

    if (set_env_cmdline(&t) != 0) {
        std::fflush(stdout);
        std::fputs("set_env_cmdline faild!\n", stderr);
        return -4;
    }
    return 0;
}

} // namespace

int UPFW_run_update(const char *image_path)
{
    upfw_header hdr;
    int fd = upfw_open(image_path, &hdr);
    if (fd < 0) {
        std::fflush(stdout);
        std::fputs("image_get_header_info faild!\n", stderr);
        return -1;
    }
    // The descriptor belongs to this function; run_update only borrows it and may return from many
    // places without closing it.
    int rc = run_update(fd, hdr, image_path);
    ::close(fd);
    std::fflush(stdout);
    return rc;
}

int UPFW_log(int code, const char *text)
{
    std::string path = qv_path(qvpath::kUpdateLog);
    // Truncated on each call, so the file holds only the latest result.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "open %s: %s\n", qvpath::kUpdateLog, std::strerror(errno));
        return -1;
    }
    // Large enough for any 32-bit int: "-2147483648", the newline and the terminator take 13
    // bytes.
    char line[16];
    int n = std::snprintf(line, sizeof line, "%d\n", code);
    if (::write(fd, line, static_cast<size_t>(n)) <= 0) {
        std::fprintf(stderr, "write %s: %s\n", qvpath::kUpdateLog, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    // A null text counts as empty: the code line is still written and the result is 0.
    if (!text)
        text = "";
    std::fputs(text, stderr);
    size_t len = std::strlen(text);
    // Limits the file only; standard error has already received the whole text.
    if (len > 255)
        len = 255;
    if (qv_write_all(fd, text, len) != 0) {
        std::fprintf(stderr, "write upfw.log: %s\n", std::strerror(errno));
        ::close(fd);
        return -1;
    }
    ::close(fd);
    return static_cast<int>(len);
}

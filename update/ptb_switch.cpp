/*
 * Switches the device between its two kernel and file-system copies by editing command lines in
 * the boot environment, prints the partition records and stores single variables. The command-line
 * edits work on a local env_mtd_table: get_env_mtd_table fills it, strstr finds the spot to
 * change, and set_env_cmdline puts the result back. env_cmdlines_fit has to run before such an
 * edit, because the table's fields have a fixed size. The plain text setters skip the table and
 * hand name and text to hs_setenv. The state shared by these functions is the loaded environment
 * behind hs_getenv, env_put and env_save.
 */
#include "update/ptb_switch.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/fileio.h"
#include "common/paths.h"
#include "common/text.h"
#include "update/fw_env.h"
#include "update/runner.h"
#include "update/sleeper.h"
#include "update/probes.h"

namespace {

// Both default lines must contain "=fs" followed by a copy digit, since set_env_boot searches the
// line again after copying one of them in. Only "ubi.mtd=fs1" matches: "ubi0:rootfs" and
// "rootfstype=ubifs" have no "=" right before "fs".
constexpr const char kDefaultArgs3A10[] =
    "mem=2048M console=ttyAMA0,115200 ubi.mtd=fs1 root=ubi0:rootfs rw rootfstype=ubifs vmalloc=1024M";
constexpr const char kDefaultArgs[] =
    "mem=1024M console=ttyAMA0,115200 ubi.mtd=fs1 root=ubi0:rootfs rw rootfstype=ubifs";

// Copy digit after a switch: which 1 or 2, or for 0 the other copy. 0 when the stored
// character is no copy digit, so that nothing foreign is written into the variable.
char switched_digit(char current, int which)
{
    if (current != '1' && current != '2')
        return 0;
    // The characters '1' (49) and '2' (50) add up to 99, so subtracting one gives the other: 99 -
    // 49 = 50, which is '2'.
    if (which == 0)
        return static_cast<char>(99 - current);
    return static_cast<char>('0' + which);
}

void print_record_head(const env_part_entry &rec, const env_mtd_table &t)
{
    // A name found anywhere in either command line marks the record as current, so "ubi.mtd=fs1"
    // marks a record named "fs1". The NFS mark is tested second and needs "fs" in the name.
    if (std::strstr(t.bootargs, rec.name) || std::strstr(t.bootcmd, rec.name))
        std::printf("%s:(current)\n", rec.name);
    else if (std::strstr(t.bootargs, "nfs") && std::strstr(rec.name, "fs"))
        std::printf("%s:(nfs)\n", rec.name);
    else
        std::printf("%s:\n", rec.name);
}

void print_version_date(const char *size_line, const env_part_entry &rec)
{
    // One byte per number, highest first: 0x01020304 prints as 1.2.3.4.
    std::printf("\tversion = %d.%d.%d.%d\n", static_cast<int>(rec.version >> 24),
                static_cast<int>((rec.version >> 16) & 0xFF), static_cast<int>((rec.version >> 8) & 0xFF),
                static_cast<int>(rec.version & 0xFF));
    std::fputs(size_line, stdout);
    // The year takes the upper 16 bits, month and day one byte each: 0x07E40C1F prints as
    // 2020/12/31.
    std::printf("\tdate    = %d/%d/%d\n", static_cast<int>(rec.date >> 16), static_cast<int>((rec.date >> 8) & 0xFF),
                static_cast<int>(rec.date & 0xFF));
}

// A null text becomes an empty string, so hs_setenv gets no null value from here.
int set_text(const char *name, const char *text) { return hs_setenv(name, text ? text : ""); }

} // namespace

int env_cmdlines_fit(void)
{
    static const char *const names[] = {"bootargs", "bootcmd"};
    for (const char *name : names) {
        const char *v = hs_getenv(name);
        // The terminating NUL needs a byte too, hence >=: a value exactly as long as the field
        // would lose its last character. An unset variable passes.
        if (v && std::strlen(v) >= sizeof(env_mtd_table{}.bootargs)) {
            std::fprintf(stderr, "%s is too long for the partition table!\n", name);
            return 0;
        }
    }
    return 1;
}

int set_env_mtd_table(const env_mtd_table *t)
{
    int rc = 0;
    for (int i = 0; i < PART_COUNT; i++) {
        // The loop goes on after a failed write, so later records still get their turn.
        if (std::strcmp(t->part[i].name, g_part_names[i]) == 0)
            rc |= set_env_partition(&t->part[i]);
    }
    return rc;
}

int set_env_cmdline(const env_mtd_table *t)
{
    bool args = t->bootargs[0] != '\0', cmd = t->bootcmd[0] != '\0';
    // An empty line means "leave that variable alone", which set_cmdline_memory relies on. With
    // both empty nothing is saved and the result is 0.
    if (!args && !cmd)
        return 0;
    // The pair names one kernel/file-system pair: it reaches flash in one save or not at
    // all, so no power cut can leave a kernel booting the other pair's file system.
    const char *old = hs_getenv("bootargs");
    // Copied before env_put changes the variable, so the rollback does not depend on the pointer
    // from hs_getenv staying valid.
    std::string old_args = old ? old : "";
    // Unset and empty are kept apart: the rollback passes null for a variable that did not exist
    // before.
    bool had_args = old != nullptr;
    if (args && env_put("bootargs", t->bootargs) != 0)
        return -1;
    if (cmd && env_put("bootcmd", t->bootcmd) != 0) {
        // Put the loaded image back, so that no later save writes half a switch.
        if (args)
            env_put("bootargs", had_args ? old_args.c_str() : nullptr);
        return -1;
    }
    if (env_save() != 0) {
        std::fputs("Error: can't write fw_env to flash\n", stderr);
        return -1;
    }
    return 0;
}

namespace {

// The records of the partitions in use (by size for "show", by version for "version").
void print_records(bool hex_size)
{
    env_mtd_table t;
    get_env_mtd_table(&t);
    for (int i = 0; i < PART_COUNT; i++) {
        const env_part_entry &rec = t.part[i];
        // "show" drops records of size 0 and "version" those of version 0, so a partition can
        // appear in one list and be missing from the other.
        if ((hex_size ? rec.size : rec.version) == 0)
            continue;
        print_record_head(rec, t);
        char size_line[96];
        // A size of 0x00500000 is followed by "(5120 K)"; the division drops a remainder below 1
        // KiB.
        if (hex_size)
            qv_format(size_line, sizeof size_line, "\tsize    = 0x%08X (%d K)\n", rec.size, static_cast<int>(rec.size / 1024));
        else
            qv_format(size_line, sizeof size_line, "\tsize    = %d K\n", static_cast<int>(rec.size / 1024));
        print_version_date(size_line, rec);
    }
}

} // namespace

int display_info(void)
{
    std::printf("Corvane update version: %s \n", "1.0.1");
    print_records(true);
    std::printf("\nMore details:\n");
    std::printf("\n");
    std::printf("Mtd information: ");
    std::printf("\n");
    std::string mtd;
    // An unreadable device list is passed over, and the environment is still printed.
    if (qv_read_file(qv_path(qvpath::kProcMtd).c_str(), &mtd) == 0)
        std::fwrite(mtd.data(), 1, mtd.size(), stdout);
    int rc = hs_printenv();
    if (rc != 0) {
        // Flushed first so that the error text lands after the listing when both streams go to the
        // same place.
        std::fflush(stdout);
        std::fputs("hs_printenv faild!\n", stderr);
        return rc;
    }
    return 0;
}

void display_version(void)
{
    std::printf("Corvane update version: %s\n", "0.1.0.1");
    print_records(false);
}

// Both digits are computed and checked before either is written into the local table, and only
// set_env_cmdline touches the environment, so an earlier return leaves it as it was. With which =
// 2, "ker1" becomes "ker2" and "=fs1" becomes "=fs2".
int set_env_boot(int which)
{
    if (which < 0 || which > 2)
        return -1;
    if (!env_cmdlines_fit())
        return -1;
    env_mtd_table t;
    get_env_mtd_table(&t);

    char *ker = std::strstr(t.bootcmd, "ker");
    if (!ker) {
        std::fputs("Can't find kernel partition!\n", stderr);
        return -1;
    }
    // ker[3] is the character right after "ker". If the text ends there it is the NUL, which
    // switched_digit answers with 0.
    char kdigit = switched_digit(ker[3], which);
    if (!kdigit) {
        std::fputs("  unknow bootcmd!\n", stderr);
        return -1;
    }

    char *fs = std::strstr(t.bootargs, "=fs");
    if (!fs) {
        // Booted over NFS: start from the flash command line of this model.
        qv_copy_text(t.bootargs, check_is_3A10() ? kDefaultArgs3A10 : kDefaultArgs);
        // fs was null, so the search is repeated in the line just copied.
        fs = std::strstr(t.bootargs, "=fs");
    }
    char fdigit = switched_digit(fs[3], which);
    if (!fdigit) {
        std::fputs("unknow fs partition!\n", stderr);
        return -1;
    }
    ker[3] = kdigit;
    fs[3] = fdigit;
    std::printf("\tFilesys will switch to fs%c after reboot!\n", fdigit);
    return set_env_cmdline(&t);
}

int set_switch_filesys(unsigned which)
{
    // Checked while still unsigned, so the cast below cannot turn a huge value into a negative
    // one.
    if (which > 2) {
        std::fputs("Unknown fs index, please choose 1 or 2\n", stderr);
        return -1;
    }
    // Rebooting after a failed switch would report success for the old system.
    if (set_env_boot(static_cast<int>(which)) != 0)
        return -1;
    // Pushes the switch message out before the pause and the reboot.
    std::fflush(stdout);
    upd_sleep_ms(3000);
    const char *argv[] = {"reboot", nullptr};
    return upd_run(argv);
}

// Flips "bootState" only when it holds the opposite word: done = 1 turns "None" into "Done", done
// = 0 turns it back. A missing variable is not created, and a value that already fits is not
// written again.
int set_boot_state(int done)
{
    const char *v = hs_getenv("bootState");
    if (!v)
        return 0;
    if (done != 0 && std::strstr(v, "None"))
        return hs_setenv("bootState", "Done");
    if (done == 0 && std::strstr(v, "Done"))
        return hs_setenv("bootState", "None");
    return 0;
}

// Takes 148 and 256 as they are; any other number selects 128.
int set_cmdline_memory(int megabytes)
{
    if (!env_cmdlines_fit())
        return -1;
    env_mtd_table t;
    get_env_mtd_table(&t);
    char *mem = std::strstr(t.bootargs, "mem=");
    if (!mem) {
        std::fputs("unknow memory of env!\n", stderr);
        return -1;
    }
    // The whole number is replaced: the stored sizes have four digits ("mem=1024M"), and
    // overwriting three of them would give a size nobody asked for.
    const char *size = megabytes == 148 ? "148" : megabytes == 256 ? "256" : "128";
    char *digits = mem + 4;
    // Example with 256: in "mem=1024M console" n is 4, the text up to "mem=" is kept, and the rest
    // resumes at "M console", giving "mem=256M console".
    size_t n = std::strspn(digits, "0123456789");
    std::string rebuilt(t.bootargs, static_cast<size_t>(digits - t.bootargs));
    rebuilt += size;
    rebuilt += digits + n;
    if (qv_copy_text(t.bootargs, rebuilt.c_str()) != 0)
        return -1;
    // Emptied so that set_env_cmdline leaves the stored bootcmd alone and saves only bootargs.
    t.bootcmd[0] = '\0';
    return set_env_cmdline(&t);
}

int set_ptb_cmdline(const char *text)
{
    // Longer texts could not be switched later without cutting them.
    if (!text || std::strlen(text) >= sizeof(env_mtd_table{}.bootargs))
        return -1;
    return set_text("bootargs", text);
}

int set_ptb_sn(const char *text) { return set_text("sn", text); }

int set_ptb_bootdelay(unsigned value)
{
    char buf[8];
    // Only the low byte counts, so 300 is stored as "44". Three digits and the NUL are the longest
    // result, which fits buf.
    qv_format(buf, sizeof buf, "%d", static_cast<int>(value & 0xFF));
    return set_text("bootdelay", buf);
}

int set_ptb_pri_file(const char *text) { return set_text("bootfile", text); }
int set_ptb_tftpd_ip(const char *text) { return set_text("serverip", text); }
int set_ptb_eth_mac(const char *text) { return set_text("ethaddr", text); }
int set_ptb_eth_ip(const char *text) { return set_text("ipaddr", text); }
int set_ptb_eth_netmask(const char *text) { return set_text("netmask", text); }
int set_ptb_eth_gateway(const char *text) { return set_text("gateway", text); }
int set_ptb_wifi_mac(const char *text) { return set_text("wifimac", text); }
int set_ptb_wifi_ip(const char *text) { return set_text("wifiip", text); }
int set_ptb_wifi_netmask(const char *text) { return set_text("wifinm", text); }
int set_ptb_wifi_gateway(const char *text) { return set_text("wifigw", text); }

int set_ptb_uboot_version(const char *text)
{
    uint32_t version;
    // A text that does not parse must not zero the platform byte the version rules use.
    if (parse_dotted_version(text, &version) != 0) {
        std::fputs("uboot version format invalid, eg: xx.xx.xx.xx\n", stderr);
        return -1;
    }
    env_mtd_table t;
    get_env_mtd_table(&t);
    // An unchanged version skips set_env_partition altogether.
    if (t.part[0].version == version)
        return 0;
    // Only the version of record 0 changes; its other fields go back as they were read.
    t.part[0].version = version;
    return set_env_partition(&t.part[0]);
}

int set_ptb_autoboot(unsigned) { return 0; }
int set_ptb_autodownload(unsigned) { return 0; }
int set_ptb_pri_addr(unsigned) { return 0; }

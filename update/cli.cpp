/*
 * Turns the command line of the update program into actions through one table, kOptions, which
 * supplies the rows for getopt_long, the usage text and the function or mark behind each option.
 * update_main loads the environment first, since setter options act during parsing, and then
 * carries out the marked actions in the order version check, list, analysis, update; a failing one
 * stops those after it. The outcome of an update, and a failed check or analysis, goes to
 * UPFW_log.
 */
#include "update/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

#include "common/paths.h"
#include "common/text.h"
#include "update/fw_env.h"
#include "update/procedure.h"
#include "update/ptb_switch.h"
#include "update/upfw.h"
#include "update/version_check.h"

namespace {

// The kind decides which columns of a row are used: OPT_NUMBER calls number_setter, OPT_TEXT calls
// text_setter and OPT_MARK sets the field behind mark. The first three kinds need no pointer.
enum opt_kind : uint8_t { OPT_HELP, OPT_VERSION, OPT_SHOW, OPT_MARK, OPT_NUMBER, OPT_TEXT };

struct cli_option {
    const char *name;
    int short_form;     // a letter, or a value above 255 for long-only options
    const char *argword; // null when the option takes no argument
    const char *description;
    opt_kind kind;
    int (*number_setter)(unsigned long value);
    int (*text_setter)(const char *text);
    int32_t upfw_cmdline::*mark;
    const char *failure;
};

// These adapters give setters with different argument types the one signature the table needs.
int boot_state(unsigned long v) { return set_boot_state(static_cast<int>(v)); }
int switch_system(unsigned long v) { return set_switch_filesys(static_cast<unsigned>(v)); }
int boot_delay(unsigned long v) { return set_ptb_bootdelay(static_cast<unsigned>(v)); }
int auto_boot(unsigned long v) { return set_ptb_autoboot(static_cast<unsigned>(v)); }
int auto_dl(unsigned long v) { return set_ptb_autodownload(static_cast<unsigned>(v)); }
int pri_addr(unsigned long v) { return set_ptb_pri_addr(static_cast<unsigned>(v)); }

// Usage order; the short forms are those of the option string "?uaelB:S:N:C:D:E:W:".
const cli_option kOptions[] = {
    {"help", 256, nullptr, "display this help and exit", OPT_HELP, nullptr, nullptr, nullptr, nullptr},
    {"version", 257, nullptr, "output version information and exit", OPT_VERSION, nullptr, nullptr, nullptr, nullptr},
    {"show", 258, nullptr, "Show Corvane AMBOOT information ", OPT_SHOW, nullptr, nullptr, nullptr, nullptr},
    {"upfw", 'u', nullptr, "Update Corvane upgrade images", OPT_MARK, nullptr, nullptr, &upfw_cmdline::do_update, nullptr},
    {"analysis", 'a', nullptr, "Analysis Corvane upgrade images", OPT_MARK, nullptr, nullptr, &upfw_cmdline::do_analysis, nullptr},
    {"oem", 'e', nullptr, "Analysis Corvane upgrade OEM images", OPT_MARK, nullptr, nullptr, &upfw_cmdline::do_oem, nullptr},
    {"list", 'l', nullptr, "List upgrade image information", OPT_MARK, nullptr, nullptr, &upfw_cmdline::do_list, nullptr},
    {"bootState", 'B', "state", "set boot state", OPT_NUMBER, boot_state, nullptr, nullptr, "set boot state faild.\n"},
    {"system", 'S', "id", "Switch Corvane System", OPT_NUMBER, switch_system, nullptr, nullptr, "switch system faild.\n"},
    {"sn", 'N', "sn", "Update Corvane AMBOOT SN ", OPT_TEXT, nullptr, set_ptb_sn, nullptr, "update sn faild.\n"},
    {"cmdline", 'C', "str", "Update Corvane AMBOOT cmdline ", OPT_TEXT, nullptr, set_ptb_cmdline, nullptr, "update cmdline faild.\n"},
    {"delay", 'D', "digit", "Update Corvane AMBOOT bootdelay ", OPT_NUMBER, boot_delay, nullptr, nullptr, "update bootdelay faild.\n"},
    {"auto_boot", 259, "digit", "Update Corvane AMBOOT load linux from nandflash or no ", OPT_NUMBER, auto_boot, nullptr, nullptr, "update auto_boot faild.\n"},
    {"auto_dl", 260, "digit", "Update Corvane AMBOOT load linux from network or no ", OPT_NUMBER, auto_dl, nullptr, nullptr, "update auto_dl faild.\n"},
    {"pri_addr", 261, "hex", "Update Corvane AMBOOT pri_addr ", OPT_NUMBER, pri_addr, nullptr, nullptr, "update pri_addr faild.\n"},
    {"pri_file", 262, "str", "Update Corvane updated file name(32bytes) ", OPT_TEXT, nullptr, set_ptb_pri_file, nullptr, "update pri_file faild.\n"},
    {"serverip", 263, "ip", "Update Corvane AMBOOT tftpd server ip ", OPT_TEXT, nullptr, set_ptb_tftpd_ip, nullptr, "update tftpd ip address faild.\n"},
    {"eth0_mac", 'E', "MAC", "Update Corvane AMBOOT eth0 MAC ", OPT_TEXT, nullptr, set_ptb_eth_mac, nullptr, "update eth0 mac faild.\n"},
    {"eth0_ip", 264, "ip", "Update Corvane AMBOOT eth0 lan ip ", OPT_TEXT, nullptr, set_ptb_eth_ip, nullptr, "update eth0 ip address faild.\n"},
    {"eth0_mask", 265, "ip", "Update Corvane AMBOOT eth0 lan mask ", OPT_TEXT, nullptr, set_ptb_eth_netmask, nullptr, "update eth0 netmask faild.\n"},
    {"eth0_gw", 266, "ip", "Update Corvane AMBOOT eth0 lan gw ", OPT_TEXT, nullptr, set_ptb_eth_gateway, nullptr, "update eth0 gateway faild.\n"},
    {"uboot_ver", 267, "ver", "set uboot version , eg: xx.xx.xx.xx", OPT_TEXT, nullptr, set_ptb_uboot_version, nullptr, "update uboot version faild.\n"},
    {"wifi0_mac", 'W', "MAC", "Update Corvane AMBOOT wifi0 MAC ", OPT_TEXT, nullptr, set_ptb_wifi_mac, nullptr, "update wifi0 mac faild.\n"},
    {"wifi0_ip", 268, "ip", "Update Corvane AMBOOT wifi0 ip ", OPT_TEXT, nullptr, set_ptb_wifi_ip, nullptr, "update wifi0 ip address faild.\n"},
    {"wifi0_mask", 269, "ip", "Update Corvane AMBOOT wifi0 mask", OPT_TEXT, nullptr, set_ptb_wifi_netmask, nullptr, "update wifi0 netmask faild.\n"},
    {"wifi0_gw", 270, "ip", "Update Corvane AMBOOT wifi0 gw ", OPT_TEXT, nullptr, set_ptb_wifi_gateway, nullptr, "update wifi0 gateway faild.\n"},
};
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];
// Adding or removing a row must change this number too, and kShortOptions if the row has a letter.
static_assert(kOptionCount == 26);

// A colon has to follow just those letters whose row has an argword, or the short and long forms
// would differ. getopt_long returns '?' for an unknown option as well, so -? ends in the same
// error branch.
constexpr const char kShortOptions[] = "?uaelB:S:N:C:D:E:W:";

bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// getopt_long returns short_form for either spelling, so -D and --delay find the same row.
const cli_option *find_option(int val)
{
    for (const cli_option &o : kOptions)
        if (o.short_form == val)
            return &o;
    return nullptr;
}

// Runs one setter option; returns 0 or -1 after its failure message.
int run_setter(const cli_option &o, const char *arg)
{
    // Starts as a failure so that a refused number reaches the message without the setter being
    // called.
    int rc = -1;
    if (o.kind == OPT_NUMBER) {
        // Only a whole number: "-S x" read as 0 would switch to the other system and reboot.
        char *end = nullptr;
        errno = 0;
        // Base 0 goes by the prefix: 0x10 is 16, 010 is 8 and 10 is ten. A pri_addr of ff without
        // 0x is refused below.
        unsigned long v = std::strtoul(arg, &end, 0);
        // strtoul by itself accepts a sign and leading blanks and turns -1 into the largest value;
        // the digit test refuses these. *end catches 5x, and errno a number too large for unsigned
        // long.
        if (arg[0] >= '0' && arg[0] <= '9' && *end == '\0' && errno == 0)
            rc = o.number_setter(v);
    } else {
        rc = o.text_setter(arg);
    }
    if (rc == 0)
        return 0;
    std::fputs(o.failure, stderr);
    return -1;
}

// The shell sees the low 8 bits, so -1 arrives as 255. Being noreturn, this lets the cases that
// call it go without a break.
[[noreturn]] void end_run(int code)
{
    std::fflush(stdout);
    std::exit(code);
}

} // namespace

void print_usage(void)
{
    std::printf("Usage:\n  update [OPTION] upfw_file \n  Writes to the specified MTD device.\n");
    std::printf("\n");
    for (const cli_option &o : kOptions) {
        // Long-only options get three blanks, the width of "-B ", to keep the names in one column.
        if (is_letter(o.short_form))
            std::printf("-%c ", o.short_form);
        else
            std::printf("   ");
        std::printf("--%s", o.name);
        if (o.argword)
            std::printf(" [%s]", o.argword);
        std::printf("\t%s\n", o.description);
    }
    std::printf("\n");
}

// Exactly one word besides the options replaces the default image path; with none or several the
// default stays.
int parse_command_line(int argc, char **argv, upfw_cmdline *cl)
{
    // One row more than there are options, because getopt_long stops at a row of zeros.
    option longopts[kOptionCount + 1];
    for (int i = 0; i < kOptionCount; i++)
        longopts[i] = {kOptions[i].name, kOptions[i].argword ? required_argument : no_argument,
                       nullptr, kOptions[i].short_form};
    longopts[kOptionCount] = {nullptr, 0, nullptr, 0};

    *cl = {};
    qv_copy_text(cl->image_path, qvpath::kFirmwareImage);
    bool failed = false;
    // optind is global to the process; setting it back lets this function run more than once.
    optind = 1;
    for (;;) {
        int c = getopt_long(argc, argv, kShortOptions, longopts, nullptr);
        if (c == -1)
            break;
        const cli_option *o = c == '?' ? nullptr : find_option(c);
        if (!o) {
            std::fputs("Error: Unknow option\n", stderr);
            failed = true;
            break;
        }
        switch (o->kind) {
        case OPT_HELP:
            print_usage();
            end_run(0);
        case OPT_VERSION:
            display_version();
            end_run(0);
        case OPT_SHOW:
            display_info();
            break;
        case OPT_MARK:
            cl->*(o->mark) = 1;
            break;
        // A failed setter does not stop the loop: later options still act, and the usage text and
        // exit follow after the last one. Settings already made stay made.
        case OPT_NUMBER:
        case OPT_TEXT:
            if (run_setter(*o, optarg) != 0)
                failed = true;
            break;
        }
    }
    // A path that does not fit is refused rather than cut to another file's name.
    if (!failed && argc - optind == 1 &&
        qv_copy_text(cl->image_path, argv[optind]) != 0) {
        std::fputs("Error: image path too long\n", stderr);
        failed = true;
    }
    if (failed) {
        print_usage();
        end_run(-1);
    }
    return 0;
}

// Codes without a case of their own get the default text. The strings are constants and need no
// freeing.
const char *update_result_text(int code)
{
    switch (code) {
    case 0: return "update success!\n";
    case -1: return "update faild!\n";
    case -2: return "verify update firmware faild!\n";
    case -4: return "update ptb partition faild!\n";
    case -5: return "update bld partition faild!\n";
    case -8: return "update kernel partition faild!\n";
    case -9: return "update filesys partition faild!\n";
    default: return "unknow error!\n";
    }
}

int update_main(int argc, char **argv)
{
    env_init();

    upfw_cmdline cl;
    parse_command_line(argc, argv, &cl);

    char text[512];
    int code = 0;
    // -e switches the check off, for -u and -a on the same line too. A mismatch skips list,
    // analysis and update alike.
    if ((cl.do_update || cl.do_analysis) && !cl.do_oem && UPFW_version_check(cl.image_path) != 0) {
        code = -14;
        qv_copy_text(text, "firmware mismatch!\n");
    } else {
        if (cl.do_list) {
            std::printf("List upfw %s infomation.\n", cl.image_path);
            int rc = UPFW_list_intfo(cl.image_path);
            if (rc != 0) {
                // stdout may be buffered; flushing it keeps its lines ahead of the message on
                // stderr.
                std::fflush(stdout);
                std::fprintf(stderr, "List upfw %s infomation failed!\n", cl.image_path);
                return rc;
            }
        }
        // Stays 0 when no analysis is asked for, so -u alone goes straight on. With -a -u, a
        // failed extraction keeps the flash from being written.
        int rc = 0;
        if (cl.do_oem || cl.do_analysis) {
            std::printf("Analysis image %s \n", cl.image_path);
            rc = UPFW_analysis_img(cl.image_path);
            if (rc != 0) {
                code = rc;
                qv_format(text, sizeof text, "Analysis %s faild!\n", cl.image_path);
            }
        }
        if (rc == 0) {
            // A successful run without -u ends here with 0 and no log entry, so text has been
            // filled on every path that reaches UPFW_log.
            if (!cl.do_update) {
                env_deinit();
                return 0;
            }
            std::printf("Begin update %s \n", cl.image_path);
            code = UPFW_run_update(cl.image_path);
            qv_copy_text(text, update_result_text(code));
        }
    }
    std::fflush(stdout);
    UPFW_log(code, text);
    return code;
}

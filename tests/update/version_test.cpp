// The version rules as one table: (platform, versions, model, OEM files, probes) -> accepted
// or the refusal text.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/update/sim_root.h"
#include "tools/upfw_build/upfw_builder.h"
#include "update/fw_env.h"
#include "update/version_check.h"

namespace {

// Builds a whole environment entry, name and '=' first, in the form in which partition records are
// stored.
std::string record(const char *name, uint32_t ver)
{
    char b[128];
    std::snprintf(b, sizeof b, "%s=name:%s\tver:0x%08x\tsize:4096\tdate:0x07ea0309 ", name, name, ver);
    return b;
}

// The defaults describe a recorder on which the general checks pass, so a row states only what
// makes its case. Rows use designated initialisers, which must follow the order of declaration: a
// field moved here breaks the table.
struct rules_row {
    const char *what;
    // The top byte is always 71 and is added by arrange, so 9, 0, 20 stands for 0x47090014.
    int ib, ic, id;     // image fs version b.c.d
    int rb, rd;         // running fs record b.d
    // The flags put the two OEM files in place. With oem alone, 7 to 8 and 8 to 9 are refused;
    // with special added both are accepted, but 7 to 7.0.x is refused.
    bool oem = false, special = false;
    // For image 7.1.9, 0x4C is refused, and so is a failed read, whose -1 is printed as
    // 0xffffffff.
    int hw = 0x4D;      // -1: /dev/mem cannot be opened
    // Here a failed read is no ground for refusal: image 7.1.9 is accepted with -2, but refused
    // with 0x44 or 0xE3.
    int x = 0x43;       // value of register 0x43 at 0x42; -1: no bus; -2: bus without that register
    // Has an effect only when there is a bus, that is when x is not -1. Without a bus the chip
    // check itself answers yes, which is why PLX2B20 with x = -1 is refused 9.x.14.
    bool pse = false;   // the PSE chip answers at 0xE0
    // Null leaves the model program out, so the rules tied to a model do not apply.
    const char *model = "PLX2B10";
    // The rows sit on both sides of the limit: V20 is refused and V19 accepted, while a middle
    // field of 1 is refused even with V3.
    const char *hard_version = nullptr;
    // One of the two matching the recorder's platform byte is enough: 6 and 7 pass against 7, 6
    // and 8 do not. With both absent the image passes only against a platform byte of 0.
    int bld = 7, bld2 = 7; // top bytes; -1: entry absent
    int p = 7;             // top byte of the uboot record
    bool on_fs2 = false;   // the other record runs
    int rc = 0;
    // Text searched for in the standard output; an empty one marks a row that expects no refusal.
    const char *msg = "";
    // Whether /mnt/nand/updb.cfg must exist afterwards. The plain step from 7.x to 8.x creates it,
    // the special OEM one does not.
    bool marker = false;
};

void arrange(const rules_row &r)
{
    sim_reset();
    uint32_t running = upfw_version(71, r.rb, 0, r.rd);
    std::vector<std::string> env = {
        std::string("bootargs=mem=1024M ubi.mtd=") + (r.on_fs2 ? "fs2" : "fs1") + " root=ubi0:rootfs",
        record("uboot", upfw_version(r.p, 1, 3, 27)),
        record("fs1", r.on_fs2 ? upfw_version(71, 7, 0, 1) : running),
        record("fs2", r.on_fs2 ? running : upfw_version(71, 7, 0, 1)),
    };
    if (r.hard_version)
        env.push_back(std::string("hard_version=") + r.hard_version);
    write_env_flash(env_copy(env, 1), env_copy(env, 0));

    // The fs part is present in each image. The boot loader parts are appended behind it, so it is
    // the index field, not the place in the vector, that says which part is meant.
    std::vector<upfw_part_spec> parts(1);
    parts[0].index = 2;
    parts[0].data = upfw_pattern(100, 2);
    parts[0].version = upfw_version(71, r.ib, r.ic, r.id);
    for (auto [index, top] : {std::pair{0, r.bld}, std::pair{5, r.bld2}}) {
        if (top < 0)
            continue;
        upfw_part_spec b;
        b.index = index;
        b.data = upfw_pattern(50, index);
        b.version = upfw_version(top, 1, 3, 27);
        parts.push_back(b);
    }
    put_file("/dev/shm/updateFM.bin", upfw_build(parts));

    // A negative value leaves /dev/mem out, so the open fails. Otherwise the busy bit clears after
    // a short wait and the word is returned.
    if (r.hw >= 0)
        put_file("/dev/mem", "hw=" + std::to_string(r.hw) + "\nbusy=2\n");
    if (r.x != -1) {
        // For -2 the bus file exists but has no line for register 0x43, so the bus opens and the
        // read fails.
        std::string bus = r.x >= 0 ? "0x42 0x43 " + std::to_string(r.x) + "\n" : "";
        if (r.pse)
            bus += "0xe0 0x00 0x01\n";
        put_file("/dev/i2c-0", bus);
    }
    if (r.model)
        put_file("/sim/qvchip_update", std::string(r.model) + "\n");
    if (r.oem)
        put_file("/mnt/nand2/oem.db", std::string("db"));
    if (r.special)
        put_file("/opt/app/bin/special_oem.cfg", std::string(""));
}

} // namespace

TEST(VersionRules, Table)
{
    // clang-format off
    std::vector<rules_row> rows = {
        {.what = "9.0.20 on 9.x", .ib = 9, .ic = 0, .id = 20, .rb = 9, .rd = 19},
        {.what = "8.x on 9.x", .ib = 8, .ic = 0, .id = 30, .rb = 9, .rd = 19, .rc = -1,
         .msg = "do not support back to < 9.0.x from 9.0.x. \n"},
        {.what = "7.x to 8.x without OEM files", .ib = 8, .ic = 1, .id = 10, .rb = 7, .rd = 9, .marker = true},
        {.what = "OEM 7.x to 8.x", .ib = 8, .ic = 1, .id = 10, .rb = 7, .rd = 9, .oem = true, .rc = -1,
         .msg = "OEM do not support update 7.x to 8.x \n"},
        {.what = "special OEM 7.x to 8.x", .ib = 8, .ic = 1, .id = 10, .rb = 7, .rd = 9, .oem = true, .special = true},
        {.what = "7.1.9 with X 0x44", .ib = 7, .ic = 1, .id = 9, .rb = 7, .rd = 5, .x = 0x44, .rc = -1,
         .msg = "do not support update < 8.x.10 0x44\n"},
        {.what = "7.1.9 with X 0xE3", .ib = 7, .ic = 1, .id = 9, .rb = 7, .rd = 5, .x = 0xE3, .rc = -1,
         .msg = "do not support update < 8.x.10 0xe3\n"},
        {.what = "7.1.9 with the bus read failing", .ib = 7, .ic = 1, .id = 9, .rb = 7, .rd = 5, .x = -2},
        {.what = "7.1.9 with H 0x4C", .ib = 7, .ic = 1, .id = 9, .rb = 7, .rd = 5, .hw = 0x4C, .rc = -1,
         .msg = "do not support update < 8.x.10 data 0x4c\n"},
        {.what = "7.1.9 without /dev/mem", .ib = 7, .ic = 1, .id = 9, .rb = 7, .rd = 5, .hw = -1, .rc = -1,
         .msg = "do not support update < 8.x.10 data 0xffffffff\n"},
        {.what = "PLX2B20 without the bus, 9.x.14", .ib = 9, .ic = 0, .id = 14, .rb = 9, .rd = 10, .x = -1,
         .model = "PLX2B20", .rc = -1, .msg = "2B00_ir808ar do not support update 9+.x.15+ to 9.x.15- \n"},
        {.what = "PLX2B40 with the PSE chip, 9.x.14", .ib = 9, .ic = 0, .id = 14, .rb = 9, .rd = 10, .pse = true,
         .model = "PLX2B40", .rc = -1, .msg = "2B00_ir808ar do not support update 9+.x.15+ to 9.x.15- \n"},
        {.what = "PLX2B40 without the PSE chip", .ib = 9, .ic = 0, .id = 14, .rb = 9, .rd = 10, .model = "PLX2B40"},
        {.what = "PLX2B20 9.x.15", .ib = 9, .ic = 0, .id = 15, .rb = 9, .rd = 10, .x = -1, .model = "PLX2B20"},
        {.what = "no boot loader entries", .ib = 9, .ic = 0, .id = 20, .rb = 9, .rd = 19, .bld = -1, .bld2 = -1,
         .rc = -1, .msg = "platform dismatch !\n"},
        {.what = "no boot loader entries, record platform 0", .ib = 9, .ic = 0, .id = 20, .rb = 9, .rd = 19, .bld = -1,
         .bld2 = -1, .p = 0},
        {.what = "bld2 matches the platform", .ib = 9, .ic = 0, .id = 20, .rb = 9, .rd = 19, .bld = 6, .bld2 = 7},
        {.what = "neither matches", .ib = 9, .ic = 0, .id = 20, .rb = 9, .rd = 19, .bld = 6, .bld2 = 8, .rc = -1,
         .msg = "platform dismatch !\n"},
        {.what = "OEM 7 to 7 (rule a skips e)", .ib = 7, .ic = 1, .id = 9, .rb = 7, .rd = 5, .oem = true, .hw = 0x4C},
        {.what = "special OEM 7 to 7.0.x", .ib = 7, .ic = 0, .id = 12, .rb = 7, .rd = 5, .oem = true, .special = true,
         .rc = -1, .msg = "OEM special do not support update 7.0.x \n"},
        {.what = "OEM 8 to 7", .ib = 7, .ic = 1, .id = 12, .rb = 8, .rd = 5, .oem = true, .rc = -1,
         .msg = "OEM do not support update 8.x to 7.x \n"},
        {.what = "OEM 8 to 9", .ib = 9, .ic = 0, .id = 20, .rb = 8, .rd = 5, .oem = true, .rc = -1,
         .msg = "OEM do not support update 8.x to 9.x \n"},
        {.what = "special OEM 8 to 9", .ib = 9, .ic = 0, .id = 20, .rb = 8, .rd = 5, .oem = true, .special = true},
        {.what = "OEM 9 to 9 falls to the general rules", .ib = 8, .ic = 0, .id = 20, .rb = 9, .rd = 5, .oem = true,
         .rc = -1, .msg = "do not support back to < 9.0.x from 9.0.x. \n"},
        {.what = "PLX3A10 7.x.9+ to 7.x.8-", .ib = 7, .ic = 1, .id = 8, .rb = 7, .rd = 9, .model = "PLX3A10",
         .rc = -1, .msg = "3A10 do not support update 7.x.9+ to 7.x.8- \n"},
        {.what = "USART power (V20) to 9.x.9", .ib = 9, .ic = 0, .id = 9, .rb = 9, .rd = 20, .model = "PLX3A20",
         .hard_version = "N1-0-V20-M512", .rc = -1,
         .msg = "3A10 use USART control power do not support update to 9.x.10- \n"},
        {.what = "USART power (1-1-V3)", .ib = 9, .ic = 0, .id = 9, .rb = 9, .rd = 20, .model = "PLX3A20",
         .hard_version = "N1-1-V3", .rc = -1,
         .msg = "3A10 use USART control power do not support update to 9.x.10- \n"},
        {.what = "no USART power (V19)", .ib = 9, .ic = 0, .id = 9, .rb = 9, .rd = 20, .model = "PLX3A20",
         .hard_version = "N1-0-V19-M2"},
        {.what = "running copy is fs2", .ib = 8, .ic = 0, .id = 30, .rb = 9, .rd = 19, .on_fs2 = true, .rc = -1,
         .msg = "do not support back to < 9.0.x from 9.0.x. \n"},
        {.what = "model program missing", .ib = 9, .ic = 0, .id = 9, .rb = 9, .rd = 20, .model = nullptr,
         .hard_version = "N1-1-V30"},
    };
    // clang-format on
    for (const rules_row &r : rows) {
        SCOPED_TRACE(r.what);
        arrange(r);
        // arrange has just rewritten the flash, so the environment has to be loaded again before
        // the check; otherwise the records of the row before would decide.
        ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
        captured c = capture([] { return UPFW_version_check("/dev/shm/updateFM.bin"); });
        EXPECT_EQ(c.rc, r.rc);
        char head[64];
        std::snprintf(head, sizeof head, "version = %d.%d.%d\n", r.ib, r.ic, r.id);
        // rfind with position 0 tests for a prefix: the version line, such as "version = 9.0.20"
        // without the top byte, must come first even when the image is refused.
        EXPECT_EQ(c.out.rfind(head, 0), 0u) << c.out;
        // An accepted row must not print "support", a word found in the expected refusals other
        // than the platform one. That one is caught by the return code.
        if (*r.msg)
            EXPECT_NE(c.out.find(r.msg), std::string::npos) << c.out;
        else
            EXPECT_EQ(c.out.find("support"), std::string::npos) << c.out;
        // Checked in refused rows too, so a refusal that left the marker behind would fail here.
        // The reset in arrange removes it between rows.
        EXPECT_EQ(has_file("/mnt/nand/updb.cfg"), r.marker);
    }
}

TEST(VersionRules, UnreadableImage)
{
    sim_reset();
    // 100 bytes are fewer than the header needs, so the file opens and the read fails. The missing
    // file below fails at the open, and the two texts keep these cases apart.
    put_file("/dev/shm/updateFM.bin", std::string(100, 'x'));
    captured c = capture([] { return UPFW_version_check("/dev/shm/updateFM.bin"); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.err, "read output imager: Input/output error\n");
    c = capture([] { return UPFW_version_check("/dev/shm/missing"); });
    EXPECT_EQ(c.err, "open output imager: No such file or directory\n");
}

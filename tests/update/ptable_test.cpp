// Partition records and the partitions' devices.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/update/sim_root.h"
#include "update/fw_env.h"
#include "update/ptable.h"

namespace {

class Ptable : public ::testing::Test {
  protected:
    void SetUp() override
    {
        sim_reset();
        // sim_reset only empties the files. The environment held in the process has to be dropped
        // separately, or a test would begin with that of the test before.
        env_deinit();
    }
    // Puts the same entries into both copies, so the values do not depend on which copy is chosen.
    // The ASSERT leaves only this helper, not the calling test.
    void load(const std::vector<std::string> &entries)
    {
        write_env_flash(env_copy(entries, 1), env_copy(entries, 0));
        ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
    }
};

} // namespace

TEST_F(Ptable, RecordsReadAndWritten)
{
    // Versions hold one byte per number: 0x0701031b is 7.1.3.27. The bootargs value contains '='
    // itself, so an entry has to be split at its first '=' only.
    load({"ker2=name:ker2\tver:0x0701031b\tsize:2049\tdate:0x07ea0309 ", "bootargs=mem=1024M ubi.mtd=fs1",
          "bootcmd=nand read ker1; bootm"});
    env_mtd_table t;
    ASSERT_EQ(get_env_mtd_table(&t), 0);
    EXPECT_STREQ(t.part[PART_KER2].name, "ker2");
    EXPECT_EQ(t.part[PART_KER2].version, 0x0701031Bu);
    EXPECT_EQ(t.part[PART_KER2].size, 2049u);
    EXPECT_EQ(t.part[PART_KER2].date, 0x07EA0309u);
    EXPECT_STREQ(t.part[PART_RSD].name, "rsd") << "a partition without a record has its name and zeros";
    EXPECT_EQ(t.part[PART_RSD].size, 0u);
    EXPECT_STREQ(t.bootargs, "mem=1024M ubi.mtd=fs1");
    EXPECT_STREQ(t.bootcmd, "nand read ker1; bootm");

    env_part_entry e{};
    std::strcpy(e.name, "fs2");
    e.version = 0x47090013;
    e.size = 123;
    e.date = 0x07EA0309;
    ASSERT_EQ(set_env_partition(&e), 0);
    // The record text is compared whole: tabs between fields, version and date as eight hex
    // digits, size in decimal, and a trailing space.
    EXPECT_STREQ(hs_getenv("fs2"), "name:fs2\tver:0x47090013\tsize:123\tdate:0x07ea0309 ");
    char name[32];
    // Index 9 is the last one accepted; 10 is just past the end.
    EXPECT_EQ(get_part_name(9, name), 0);
    EXPECT_STREQ(name, "rsd");
    EXPECT_EQ(get_part_name(10, name), -1);
}

TEST_F(Ptable, BootLoaderVersionFromVer)
{
    load({"ver=U-Boot 2010.06 (71.7.1.27)"});
    env_mtd_table t;
    get_env_mtd_table(&t);
    EXPECT_EQ(t.part[PART_UBOOT].version, 0x4707011Bu);
    // Reading the table also stores the derived record in the environment. There was no uboot
    // record before, so its size and date are zero.
    EXPECT_STREQ(hs_getenv("uboot"), "name:uboot\tver:0x4707011b\tsize:0\tdate:0x00000000 ");

    // A text that does not parse keeps the stored record (it is not zeroed).
    load({"uboot=name:uboot\tver:0x07010027\tsize:9\tdate:0x00000000 ", "ver=v71.x"});
    // A snapshot of the whole flash, to show below that a version text that fails to parse causes
    // no write.
    std::string before = get_file("/dev/mtd1");
    captured c = capture([&] { return get_env_mtd_table(&t); });
    EXPECT_EQ(c.err, "uboot version format invalid, eg: xx.xx.xx.xx\n");
    EXPECT_EQ(t.part[PART_UBOOT].version, 0x07010027u);
    EXPECT_EQ(get_file("/dev/mtd1"), before);
}

TEST_F(Ptable, DevicesFoundByTheirExactName)
{
    // rootfs1 stands before fs1 on purpose: a search for the name as a substring would stop at
    // mtd9. The last two rows carry known partition names but malformed device names.
    put_file("/proc/mtd", std::string("dev:    size   erasesize  name\n"
                                      "mtd0: 00100000 00010000 \"uboot\"\n"
                                      "mtd1: 00020000 00010000 \"env\"\n"
                                      "mtd9: 02000000 00020000 \"rootfs1\"\n"
                                      "mtd5: 02000000 00020000 \"fs1\"\n"
                                      "mtd6: 02000000 00020000 \"fs2\"\n"
                                      "..: 00800000 00020000 \"ker2\"\n"
                                      "mtd2x: 00800000 00020000 \"logo\"\n"));
    mtd_part_info info[PART_COUNT];
    // Partitions without a usable row do not make the call fail. They keep their name and get the
    // bare "/dev/" as device, so a caller has to check for that.
    ASSERT_EQ(get_mtd_info(info), 0);
    EXPECT_STREQ(info[PART_UBOOT].dev, "/dev/mtd0");
    EXPECT_STREQ(info[PART_FS1].dev, "/dev/mtd5") << "not the partition that merely contains the name";
    EXPECT_STREQ(info[PART_FS2].dev, "/dev/mtd6");
    EXPECT_STREQ(info[PART_KER1].dev, "/dev/");
    EXPECT_STREQ(info[PART_KER1].name, "ker1");
    EXPECT_STREQ(info[PART_KER2].dev, "/dev/") << "only mtd<number> names a device";
    EXPECT_STREQ(info[PART_LOGO].dev, "/dev/");
    ::unlink(rpath("/proc/mtd").c_str());
    EXPECT_EQ(capture([&] { return get_mtd_info(info); }).rc, -1);
}

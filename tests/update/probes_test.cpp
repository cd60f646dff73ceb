// Hardware probes against the simulated bus, register block and model program.
#include <gtest/gtest.h>

#include "tests/update/sim_root.h"
#include "update/probes.h"

namespace {

class Probes : public ::testing::Test {
  protected:
    // Each test starts on an emptied tree, so a device is absent until the test puts its file
    // there.
    void SetUp() override { sim_reset(); }
};

} // namespace

TEST_F(Probes, BusRequestsAndReads)
{
    // A line of the simulated bus file gives chip address, register and value. Two registers are
    // listed so that the two-byte read from 0x43 has a value for 0x44 as well.
    put_file("/dev/i2c-0", std::string("0x42 0x43 0x44\n0x42 0x44 0x10\n"));
    uint8_t buf[2] = {0, 0};
    ASSERT_EQ(capture([&] { return i2c_read(0x42, 0x43, 2, buf); }).rc, 0);
    EXPECT_EQ(buf[0], 0x44);
    EXPECT_EQ(buf[1], 0x10);
    // The exact log fixes the order too: three ioctls come before the first read, and a two-byte
    // read appears as two reads of one register each.
    EXPECT_EQ(get_file("/dev/i2c-0.log"),
              "ioctl 0x703 0x42\nioctl 0x709 0x0\nioctl 0x70a 0x0\nread 0x42 0x43\nread 0x42 0x44\n");

    // Register 0x45 has no line in the bus file, so the open succeeds and only the read fails.
    captured c = capture([&] { return i2c_read(0x42, 0x45, 1, buf); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.out, "read addr 0x45 error. \n");
    EXPECT_EQ(i2c_read(0x42, 0x43, 1, nullptr), -1);

    // Emptied so that the comparison below sees just the requests of the chip check, not those of
    // the reads above.
    put_file("/dev/i2c-0.log", std::string());
    c = capture([] { return check_pse_is_ir808ar(); });
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.out, "pse is not ir808ar!!!\n");
    EXPECT_EQ(get_file("/dev/i2c-0.log"), "ioctl 0x706 0xe0\nioctl 0x709 0x0\nioctl 0x70a 0x0\nread 0xe0 0x0\n");
    put_file("/dev/i2c-0", std::string("0xe0 0 1\n"));
    EXPECT_EQ(capture([] { return check_pse_is_ir808ar(); }).out, "pse is ir808ar!!!\n");

    ::unlink(rpath("/dev/i2c-0").c_str());
    c = capture([] { return check_pse_is_ir808ar(); });
    EXPECT_EQ(c.rc, 1) << "no bus counts as the chip being there";
    EXPECT_EQ(c.out, "Unable to open i2c bus 2!!!\n");
    // With the bus gone i2c_read reports failure, while the chip check above turns the same
    // condition into 1. Callers of the two must not treat their results alike.
    c = capture([&] { return i2c_read(0x42, 0x43, 1, buf); });
    EXPECT_EQ(c.rc, -1);
}

TEST_F(Probes, HardwareWordWaitsBoundedForTheBusyBit)
{
    // The busy bit clears after a while with busy=5 and the word is returned; with "stuck" it
    // never clears, so this test would hang if the wait had no limit.
    put_file("/dev/mem", std::string("hw=0x4D\nbusy=5\n"));
    EXPECT_EQ(capture([] { return read_hw_id(); }).rc, 0x4D);
    put_file("/dev/mem", std::string("hw=0x4D\nbusy=stuck\n"));
    captured c = capture([] { return read_hw_id(); });
    EXPECT_EQ(c.rc, -1) << "a block that never finishes is a failed read";
    // Here /dev/mem opens but cannot be mapped, which is a different failure from the missing file
    // below.
    put_file("/dev/mem", std::string("map_fail=1\n"));
    c = capture([] { return read_hw_id(); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.out, "mmap phyaddr 0x11020000 failed ! \n");
    ::unlink(rpath("/dev/mem").c_str());
    c = capture([] { return read_hw_id(); });
    // The descriptor is printed in hexadecimal, so a failed open of -1 shows as ffffffff.
    EXPECT_EQ(c.out, "Fail to open /dev/mem fd=ffffffff\n");
}

TEST_F(Probes, ModelTestsReadTheFirstLine)
{
    struct {
        const char *output; // null: the program cannot be run
        int is_3a10, is_32ch, is_3a;
    } rows[] = {
        {"PLX3A10 rev 2\nPLX2B20\n", 1, 0, 1},
        {"model PLX2B20\n", 0, 1, 0},
        {"PLX1C20", 0, 1, 0},
        {"PLX3A40\n", 0, 0, 1},
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
        {"..............................................................PLX3A10\n", 0, 0, 0}, // past 63
    };
    for (auto &r : rows) {
        // Without a reset in each row, the null row would still find the program file of the row
        // before it.
        sim_reset();
        if (r.output)
            put_file("/sim/qvchip_update", std::string(r.output));
        EXPECT_EQ(check_is_3A10(), r.is_3a10) << (r.output ? r.output : "none");
        EXPECT_EQ(check_is_32ch_model(), r.is_32ch);
        EXPECT_EQ(check_is_3A_series(), r.is_3a);
    }
    // The last reset removed both marker files, so the first call sees neither of them.
    EXPECT_EQ(check_is_oem(), 0);
    put_file("/mnt/nand2/oem.db", std::string("x"));
    put_file("/opt/app/bin/special_oem.cfg", std::string(""));
    EXPECT_EQ(check_is_oem(), 1);
    EXPECT_EQ(check_is_special_oem(), 1);
}

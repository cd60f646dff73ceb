// Boot environment store over a simulated NOR (and NAND) device.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <zlib.h>
#include <cstring>
#include <unistd.h>

#include "tests/update/sim_root.h"
#include "update/fw_env.h"

namespace {

// Checks the boot environment store against a simulated flash device holding two copies of one
// text, each 65536 bytes: a four-byte CRC, 65531 bytes of text and a flag byte. A typical test
// writes both copies with chosen flags and validity, loads them with env_init, changes variables,
// then decodes the raw device file or loads again to see what reached flash. The loaded
// environment is state kept inside the library, so the fixture drops it before and after each
// test. Faults are arranged by writing the text sidecar that describes the device.
class Env : public ::testing::Test {
  protected:
    void SetUp() override
    {
        sim_reset();
        env_deinit();
    }
    void TearDown() override { env_deinit(); }
};

// Order matters: saved entries are compared position by position, and a changed variable moves to
// the end of the list.
const std::vector<std::string> kBase = {"bootcmd=nand read; bootm", "bootdelay=1", "serial#=AB12", "x=old"};

// Both copies as a save leaves them; the copy with the higher flag is current.
void both_copies(const std::vector<std::string> &entries, uint8_t flag0, uint8_t flag1,
                 const std::string &sidecar = "")
{
    write_env_flash(env_copy(entries, flag0), env_copy(entries, flag1), sidecar);
}

// A save must leave both copies valid, with the same text, the current one flagged one
// higher than the other.
void expect_saved(const std::vector<std::string> &entries)
{
    // Decoding the raw device bytes, rather than asking the library, shows what really reached
    // flash. Copy 1 starts at offset 65536.
    std::string flash = get_file("/dev/mtd1");
    env_decoded c0 = decode_copy(flash, 0), c1 = decode_copy(flash, 65536);
    EXPECT_TRUE(c0.valid);
    EXPECT_TRUE(c1.valid);
    EXPECT_EQ(c0.entries, entries);
    EXPECT_EQ(c1.entries, entries);
    // The index comes from the library's own state, so the flag check below also proves that this
    // state agrees with flash.
    int cur = env_current();
    env_decoded &current = cur == 0 ? c0 : c1, &other = cur == 0 ? c1 : c0;
    // The addition is done in int, so the cast is needed for the wrap: if the other copy has flag
    // 255, the current one must have 0, not 256.
    EXPECT_EQ(current.flag, static_cast<uint8_t>(other.flag + 1));
}

} // namespace

TEST(EnvRule, CopyChoiceOverAllFlagPairs)
{
    for (int f0 = 0; f0 < 256; ++f0)
        for (int f1 = 0; f1 < 256; ++f1) {
            // The conditional covers the whole or-expression. Copy 1 wins with a greater flag or
            // on the wrap from 255 to 0, and a tie goes to copy 0: 3/4 gives 1, 4/4 gives 0, 255/0
            // gives 1.
            int want = (f0 == 255 && f1 == 0) || f1 > f0 ? 1 : 0;
            ASSERT_EQ(env_pick_copy(1, static_cast<uint8_t>(f0), 1, static_cast<uint8_t>(f1)), want) << f0 << "/" << f1;
            // With a single valid copy the flags must not count, even if the damaged copy has the
            // higher one. With no valid copy the answer is -1.
            ASSERT_EQ(env_pick_copy(1, static_cast<uint8_t>(f0), 0, static_cast<uint8_t>(f1)), 0);
            ASSERT_EQ(env_pick_copy(0, static_cast<uint8_t>(f0), 1, static_cast<uint8_t>(f1)), 1);
            ASSERT_EQ(env_pick_copy(0, static_cast<uint8_t>(f0), 0, static_cast<uint8_t>(f1)), -1);
        }
}

TEST_F(Env, LoadTakesTheValidNewerCopy)
{
    // The two copies hold different text, so the value of "copy" tells which one was loaded. In
    // the sixth row copy 0 has flag 9 but a bad CRC, so copy 1 wins with flag 1.
    struct {
        bool valid0, valid1;
        uint8_t flag0, flag1;
        const char *want;
    } rows[] = {
        {true, true, 255, 0, "one"}, {true, true, 0, 255, "one"}, {true, true, 7, 7, "zero"},
        {true, true, 3, 4, "one"},   {true, true, 4, 3, "zero"},  {false, true, 9, 1, "one"},
        {true, false, 1, 9, "zero"},
    };
    for (auto &r : rows) {
        write_env_flash(env_copy({"copy=zero"}, r.flag0, r.valid0), env_copy({"copy=one"}, r.flag1, r.valid1));
        captured c = capture([] { return env_init(); });
        ASSERT_EQ(c.rc, 0);
        EXPECT_EQ(c.err, "") << "a damaged copy is passed over silently";
        EXPECT_STREQ(hs_getenv("copy"), r.want) << int(r.flag0) << "/" << int(r.flag1);
    }
}

TEST_F(Env, BothCopiesDamagedRunsOnDefaultAndFirstChangeWritesBoth)
{
    // Both CRCs are spoiled, so the flags 5 and 6 cannot decide anything. The load still returns
    // 0, with a warning and the default entries in place of a=1 or a=2.
    write_env_flash(env_copy({"a=1"}, 5, false), env_copy({"a=2"}, 6, false));
    captured c = capture([] { return env_init(); });
    ASSERT_EQ(c.rc, 0);
    EXPECT_EQ(c.err, "Warning: Bad CRC, using default environment\n");
    EXPECT_STREQ(hs_getenv("bootdelay"), "5");
    EXPECT_STREQ(hs_getenv("baudrate"), "115200");
    // The first change has to write the complete default text along with ipaddr, and into both
    // copies, so that neither stays damaged.
    ASSERT_EQ(hs_setenv("ipaddr", "10.1.1.2"), 0);
    expect_saved({"bootcmd=bootp; setenv bootargs root=/dev/nfs nfsroot=${serverip}:${rootpath} "
                  "ip=${ipaddr}:${serverip}:${gatewayip}:${netmask}:${hostname}::off; bootm",
                  "bootdelay=5", "baudrate=115200", "ipaddr=10.1.1.2"});
}

TEST_F(Env, SetReplacesDeletesAndSavesBothCopies)
{
    // Starting at 254 and 255 puts the flag byte next to its wrap, so the one-higher rule is also
    // tested modulo 256.
    for (uint8_t start : {uint8_t(10), uint8_t(254), uint8_t(255)}) {
        both_copies(kBase, static_cast<uint8_t>(start - 1), start);
        ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
        ASSERT_EQ(env_current(), start == 0 ? 0 : 1);
        ASSERT_EQ(hs_setenv("bootdelay", "3"), 0);
        // Replacing removes the old entry and appends the new one, so bootdelay moves from second
        // place to last.
        expect_saved({"bootcmd=nand read; bootm", "serial#=AB12", "x=old", "bootdelay=3"});
        ASSERT_EQ(hs_setenv("x", ""), 0) << "an empty value keeps the variable";
        EXPECT_STREQ(hs_getenv("x"), "");
        // Only one list is checked for two sets: x is appended first and serial# after it, which
        // gives the order expected below.
        ASSERT_EQ(hs_setenv("serial#", "CD34"), 0) << "hs_setenv has no serial# rule";
        expect_saved({"bootcmd=nand read; bootm", "bootdelay=3", "x=", "serial#=CD34"});
        // Loading again replaces the in-memory text, so the next lookup can only succeed from what
        // was saved.
        ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
        EXPECT_STREQ(hs_getenv("serial#"), "CD34");
    }
}

TEST_F(Env, FwSetenvAndPrintenv)
{
    both_copies(kBase, 1, 2);
    char prog[] = "fw_setenv", serial[] = "serial#", v1[] = "X", server[] = "serverip", w1[] = "10.0.0.1",
         w2[] = "extra", xname[] = "x";
    {
        char *argv[] = {prog, serial, v1};
        // Cleared first, so that EROFS must come from this call and not from an earlier failure.
        // The refusal belongs to fw_setenv; hs_setenv accepts the same change.
        errno = 0;
        captured c = capture([&] { return fw_setenv(3, argv); });
        EXPECT_EQ(c.rc, -1);
        EXPECT_EQ(errno, EROFS);
        EXPECT_EQ(c.err, "Can't overwrite \"serial#\"\n");
    }
    {
        // Words after the name are joined with one space into a single value.
        char *argv[] = {prog, server, w1, w2};
        ASSERT_EQ(fw_setenv(4, argv), 0);
        EXPECT_STREQ(fw_getenv("serverip"), "10.0.0.1 extra");
    }
    {
        char *argv[] = {prog, xname};
        ASSERT_EQ(fw_setenv(2, argv), 0);
        EXPECT_EQ(fw_getenv("x"), nullptr) << "no value word deletes";
        char *none[] = {prog};
        errno = 0;
        EXPECT_EQ(fw_setenv(1, none), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    char pname[] = "fw_printenv", n[] = "-n", missing[] = "nope", bd[] = "bootdelay";
    {
        // An undefined name makes the result -1 but does not end the run: serverip, listed after
        // it, is still printed.
        char *argv[] = {pname, bd, missing, server};
        captured c = capture([&] { return fw_printenv(4, argv); });
        EXPECT_EQ(c.rc, -1);
        EXPECT_EQ(c.out, "bootdelay=1\nserverip=10.0.0.1 extra\n");
        EXPECT_EQ(c.err, "## Error: \"nope\" not defined\n");
    }
    {
        char *argv[] = {pname, n, bd};
        captured c = capture([&] { return fw_printenv(3, argv); });
        EXPECT_EQ(c.rc, 0);
        EXPECT_EQ(c.out, "1\n");
        char *bad[] = {pname, n, bd, server};
        c = capture([&] { return fw_printenv(4, bad); });
        EXPECT_EQ(c.rc, -1);
        EXPECT_EQ(c.err, "## Error: `-n' option requires exactly one argument\n");
    }
    {
        char *argv[] = {pname};
        captured c = capture([&] { return fw_printenv(1, argv); });
        // With no names the whole text is printed in stored order. serial# kept its value, x is
        // gone and serverip was appended last, which confirms the earlier steps together.
        EXPECT_EQ(c.out, "bootcmd=nand read; bootm\nbootdelay=1\nserial#=AB12\nserverip=10.0.0.1 extra\n");
    }
}

TEST_F(Env, RefusedSetKeepsTheOldValueForLaterSaves)
{
    // Text of 65531 bytes: "big=" + filler, "x=old", closing NUL; the room left is exact.
    std::string filler(65531 - 4 - 1 - 6 - 1 - 200, 'f');
    both_copies({"big=" + filler, "x=old"}, 1, 2);
    ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
    // Without x's old entry the text ends at 4 + filler + 5; "x=" value NUL NUL must end
    // before the flag byte.
    std::string fits(65522 - filler.size(), 'v'), too_long = fits + "v";
    captured c = capture([&] { return hs_setenv("x", too_long.c_str()); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.err, "Error: environment overflow, \"x\" deleted\n");
    // Despite the wording of the message, the old entry must remain in memory, because a later
    // save writes out the whole text and would otherwise lose x.
    EXPECT_STREQ(hs_getenv("x"), "old");
    ASSERT_EQ(hs_setenv("y", "1"), 0) << "a later save must still carry x";
    ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
    EXPECT_STREQ(hs_getenv("x"), "old");
    // "y=1" and its NUL take 4 bytes, and the value below fits only if they are given back.
    ASSERT_EQ(env_put("y", nullptr), 0);
    ASSERT_EQ(hs_setenv("x", fits.c_str()), 0) << "an entry ending just before the flag byte fits";
    ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
    EXPECT_EQ(std::string(hs_getenv("x")), fits);
}

TEST_F(Env, TextRunningIntoTheFlagByteIsNotTerminated)
{
    // One entry fills the whole text area; only the flag byte (0) would end it.
    std::string full = "a=" + std::string(65531 - 2, 'z');
    // Start from an empty copy with flag 0, then overwrite its text area, which begins after the
    // four CRC bytes.
    bytes img = env_copy({}, 0);
    std::memcpy(&img[4], full.data(), full.size());
    // The CRC covers the text and the flag byte, 65532 bytes in all. It must be recomputed and
    // stored low byte first, or the copy would be rejected as damaged before its text is looked
    // at.
    uint32_t crc = static_cast<uint32_t>(crc32(0, &img[4], 65532));
    for (int i = 0; i < 4; ++i)
        img[i] = static_cast<uint8_t>(crc >> (8 * i));
    // The second copy is made invalid so that the load has to take the crafted one.
    write_env_flash(img, env_copy({}, 0, false));
    std::string before = get_file("/dev/mtd1");
    ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
    captured c = capture([] { return hs_getenv("a") ? 1 : 0; });
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.err, "## Error: environment not terminated\n");
    errno = 0;
    c = capture([] { return hs_setenv("b", "1"); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(capture([] { return hs_printenv(); }).rc, -1);
    // A text without an end has no known place for a new entry, so the refused set must leave
    // flash byte for byte as it was.
    EXPECT_EQ(get_file("/dev/mtd1"), before);
}

TEST_F(Env, PowerCutAtEveryOperationOfOneSaveLeavesOldOrNew)
{
    for (uint8_t current : {uint8_t(0), uint8_t(1)}) {
        bool saw_old = false, saw_new = false;
        // Each pass starts from fresh flash and lets one more operation finish before the power
        // fails, until the save completes.
        for (int cut = 0;; ++cut) {
            both_copies(kBase, current == 0 ? 8 : 7, current == 0 ? 7 : 8, "cut_after=" + std::to_string(cut) + "\n");
            ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
            ASSERT_EQ(env_current(), current);
            int rc = capture([] { return hs_setenv("x", "new"); }).rc;
            // Replacing the sidecar drops cut_after, which turns the power back on for the load
            // that follows.
            set_sidecar("/dev/mtd1", "type=nor\nerasesize=65536\nwritesize=1\n");
            captured c = capture([] { return env_init(); });
            ASSERT_EQ(c.rc, 0);
            // This warning would mean that both copies were damaged at the same moment, the state
            // that writing them one after the other must prevent.
            EXPECT_EQ(c.err.find("Bad CRC"), std::string::npos) << "cut " << cut;
            std::string x = hs_getenv("x") ? hs_getenv("x") : "<none>";
            ASSERT_TRUE(x == "old" || x == "new") << "cut " << cut << ": " << x;
            saw_old |= x == "old";
            saw_new |= x == "new";
            // Success means the cut point lies beyond the last operation of the save, so no
            // further cut can change anything.
            if (rc == 0) {
                EXPECT_EQ(x, "new");
                break;
            }
            // Bounds the loop, so a save that never succeeds fails the test instead of running
            // forever.
            ASSERT_LT(cut, 10);
        }
        EXPECT_TRUE(saw_old && saw_new);
    }
}

TEST_F(Env, FailedFirstWriteLeavesTheCurrentCopyUntouched)
{
    // Copy 1 is current, so copy 0 (block 0) is written first and fails.
    both_copies(kBase, 1, 2, "fail_erase=0\n");
    ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
    // Offset 65536 onwards is copy 1, the one that must survive when the write of copy 0 fails.
    std::string before = get_file("/dev/mtd1").substr(65536);
    captured c = capture([] { return hs_setenv("x", "new"); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.err, "MTD erase error on /dev/mtd1: Input/output error\nError: can't write fw_env to flash\n");
    EXPECT_EQ(get_file("/dev/mtd1").substr(65536), before);
}

TEST_F(Env, NandBadBlocksAndDeviceFaults)
{
    // A bad block cannot be read: nothing is loaded and changes fail without touching flash.
    both_copies(kBase, 1, 2);
    // Block 1 holds copy 1. Copy 0 lies in a good block, yet the load still fails as a whole.
    set_sidecar("/dev/mtd1", "type=nand\nerasesize=65536\nwritesize=2048\nbad=1\n");
    std::string before = get_file("/dev/mtd1");
    captured c = capture([] { return env_init(); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.err, "Too few good blocks within range\n");
    EXPECT_EQ(hs_getenv("x"), nullptr);
    EXPECT_EQ(hs_setenv("x", "new"), -1);
    EXPECT_EQ(get_file("/dev/mtd1"), before);

    // A block that went bad after the load cannot be written.
    set_sidecar("/dev/mtd1", "type=nand\nerasesize=65536\nwritesize=2048\n");
    ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
    ASSERT_EQ(hs_setenv("x", "nand"), 0);
    // The environment stays loaded while block 0 turns bad, so the failure shows up in the save
    // and not in the load.
    set_sidecar("/dev/mtd1", "type=nand\nerasesize=65536\nwritesize=2048\nbad=0\n");
    c = capture([] { return hs_setenv("x", "again"); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.err, "End of range reached, aborting\nError: can't write fw_env to flash\n");

    set_sidecar("/dev/mtd1", "type=1\n");
    c = capture([] { return env_init(); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.err, "Unsupported flash type 1\n");

    ::unlink(rpath("/dev/mtd1.sim").c_str());
    // With its sidecar removed the device is just a plain file, and the geometry query fails.
    c = capture([] { return env_init(); });
    EXPECT_EQ(c.err, "Cannot get MTD information: Inappropriate ioctl for device\n");

    ::unlink(rpath("/dev/mtd1").c_str());
    c = capture([] { return env_init(); });
    EXPECT_EQ(c.rc, -1);
    EXPECT_EQ(c.err, "Cannot access MTD device /dev/mtd1: No such file or directory\n");
}

TEST_F(Env, LoadHoldsAnExclusiveLock)
{
    both_copies(kBase, 1, 2);
    ASSERT_EQ(capture([] { return env_init(); }).rc, 0);
    // flock locks belong to the open file description, so a second open conflicts even within one
    // process. LOCK_NB turns the wait into an immediate EWOULDBLOCK.
    int fd = ::open(rpath("/dev/mtd1").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), -1) << "a second run must wait for this one";
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(fd);
}

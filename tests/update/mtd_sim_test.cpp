// The simulated flash must refuse what real flash refuses, or the writers' tests prove
// nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/update/sim_root.h"
#include "update/mtd.h"
#include "update/mtd_sim.h"

namespace {

// Drives the simulated flash through single erases, writes and reads, and checks both the return
// codes and the bytes left in the backing file. The sidecar text passed to open_dev selects the
// type, geometry and faults, and the simulator records bad blocks, programmed pages and an
// operation count there, so several tests read it back. These two sizes must match the erasesize
// and writesize in those texts: 16384 and 512, or 32 pages to a block.
constexpr uint32_t kBlock = 0x4000, kPage = 512;

class MtdSim : public ::testing::Test {
  protected:
    void SetUp() override { sim_reset(); }
    // Creates a device of four blocks, numbered 0 to 3, and opens it for writing. The caller owns
    // the descriptor and ends with mtd_close.
    int open_dev(const std::string &sidecar)
    {
        make_mtd("/dev/mtd3", 4 * kBlock, sidecar);
        return mtd_open(rpath("/dev/mtd3").c_str(), O_RDWR);
    }
    // Reads the backing file directly, so a check does not depend on mtd_pread or on injected read
    // faults.
    std::string at(uint32_t off, size_t n) { return get_file("/dev/mtd3").substr(off, n); }
};

} // namespace

TEST_F(MtdSim, NorProgramsOnlyClearBitsAndErasesWholeBlocks)
{
    int fd = open_dev("type=nor\nerasesize=16384\nwritesize=1\n");
    ASSERT_GE(fd, 0);
    mtd_geometry g;
    ASSERT_EQ(mtd_get_info(fd, &g), 0);
    EXPECT_EQ(g.type, MTD_TYPE_NOR);
    EXPECT_EQ(g.size, 4 * kBlock);
    EXPECT_EQ(g.erasesize, kBlock);

    // Programming can only turn ones into zeros, so the second write is combined with the first:
    // 0xF0 & 0x0F leaves 0x00. Both calls report success.
    EXPECT_EQ(mtd_pwrite(fd, "\xF0", 1, 10), 1);
    EXPECT_EQ(mtd_pwrite(fd, "\x0F", 1, 10), 1);
    EXPECT_EQ(at(10, 1), std::string(1, '\0')) << "a missing erase shows as corrupted data";

    errno = 0;
    // The three refusals differ: a start inside a block, a length of half a block, and two blocks
    // from block 3 of a device that ends after it.
    EXPECT_EQ(mtd_erase(fd, 512, kBlock), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(mtd_erase(fd, 0, kBlock / 2), -1);
    EXPECT_EQ(mtd_erase(fd, 3 * kBlock, 2 * kBlock), -1) << "past the end";
    EXPECT_EQ(mtd_erase(fd, 0, kBlock), 0);
    EXPECT_EQ(at(10, 1), "\xFF");
    mtd_close(fd);
}

TEST_F(MtdSim, NandPagesAreWrittenOnceWholeAndAligned)
{
    int fd = open_dev("type=nand\nerasesize=16384\nwritesize=512\noobsize=16\nbad=2\n");
    std::string page(kPage, 'A');
    // This is page 1, at offset 512. Once programmed, it refuses a second write until its block is
    // erased.
    EXPECT_EQ(mtd_pwrite(fd, page.data(), kPage, kPage), static_cast<ssize_t>(kPage));
    errno = 0;
    EXPECT_EQ(mtd_pwrite(fd, page.data(), kPage, kPage), -1) << "second program without erase";
    EXPECT_EQ(errno, EIO);
    // Page 2 is still erased, so only the short length can be the reason here. The write after it
    // has a full length but starts at 100, off a page boundary.
    EXPECT_EQ(mtd_pwrite(fd, page.data(), kPage - 1, 2 * kPage), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(mtd_pwrite(fd, page.data(), kPage, 100), -1);

    // The programmed state outlives the descriptor: another run sees it too.
    mtd_close(fd);
    fd = mtd_open(rpath("/dev/mtd3").c_str(), O_RDWR);
    EXPECT_EQ(mtd_pwrite(fd, page.data(), kPage, kPage), -1);
    // Erasing block 0 clears the programmed state of its pages, which lets the same write succeed
    // again.
    EXPECT_EQ(mtd_erase(fd, 0, kBlock), 0);
    EXPECT_EQ(mtd_pwrite(fd, page.data(), kPage, kPage), static_cast<ssize_t>(kPage));

    // An offset inside the block counts for the whole block, hence the extra 7.
    EXPECT_EQ(mtd_block_is_bad(fd, 2 * kBlock + 7), 1);
    EXPECT_EQ(mtd_block_is_bad(fd, kBlock), 0);
    EXPECT_EQ(mtd_erase(fd, 2 * kBlock, kBlock), -1);
    EXPECT_EQ(mtd_mark_bad(fd, 3 * kBlock), 0);
    EXPECT_EQ(mtd_block_is_bad(fd, 3 * kBlock), 1);
    mtd_close(fd);

    // flash_erase's stand-in skips bad blocks and erases the rest.
    EXPECT_EQ(mtd_sim_erase_all(rpath("/dev/mtd3").c_str()), 0);
    EXPECT_EQ(at(kPage, 1), "\xFF");
    // Pages were programmed only in block 0, which is good, so after the erase no programmed
    // record may remain.
    EXPECT_EQ(get_file("/dev/mtd3.sim").find("programmed="), std::string::npos);
}

TEST_F(MtdSim, FaultKnobs)
{
    // fail_erase counts blocks, while fail_write and weak count pages. weak=5:1 makes page 5 read
    // back altered once.
    int fd = open_dev("type=nand\nerasesize=16384\nwritesize=512\nfail_erase=1\nfail_write=3\nweak=5:1\n");
    std::string page(kPage, 'B');
    EXPECT_EQ(mtd_erase(fd, kBlock, kBlock), -1);
    EXPECT_EQ(mtd_erase(fd, 0, kBlock), 0);
    // Pages 2 and 3 in one write: page 2 lands, page 3 fails.
    std::string two = page + page;
    // A write over several pages is not atomic: it returns -1 although its first page is already
    // on flash.
    EXPECT_EQ(mtd_pwrite(fd, two.data(), two.size(), 2 * kPage), -1);
    EXPECT_EQ(at(2 * kPage, 1), "B");
    EXPECT_EQ(at(3 * kPage, 1), "\xFF");

    ASSERT_EQ(mtd_pwrite(fd, page.data(), kPage, 5 * kPage), static_cast<ssize_t>(kPage));
    char buf[kPage];
    ASSERT_EQ(mtd_pread(fd, buf, kPage, 5 * kPage), static_cast<ssize_t>(kPage));
    EXPECT_NE(std::string(buf, kPage), page) << "a weak page reads back altered";
    ASSERT_EQ(mtd_pread(fd, buf, kPage, 5 * kPage), static_cast<ssize_t>(kPage));
    EXPECT_EQ(std::string(buf, kPage), page) << "for the given number of reads";

    errno = 0;
    mtd_geometry g;
    // A directory gives a valid descriptor that is no flash device, so the query must fail with
    // ENOTTY.
    int plain = ::open(rpath("/dev/shm").c_str(), O_RDONLY);
    EXPECT_EQ(mtd_get_info(plain, &g), -1);
    EXPECT_EQ(errno, ENOTTY);
    ::close(plain);
    mtd_close(fd);
}

TEST_F(MtdSim, PowerCutDoesTheOperationInPartAndStopsEverything)
{
    // cut_after=1 lets one operation finish and breaks off the next. The erase is the first, so
    // the write stops after 8192 of its 16384 bytes.
    int fd = open_dev("type=nor\nerasesize=16384\nwritesize=1\ncut_after=1\n");
    // Zeros differ from the erased 0xFF, so the point where the write stopped is visible.
    std::string data(kBlock, '\0');
    EXPECT_EQ(mtd_erase(fd, 0, kBlock), 0);
    EXPECT_EQ(mtd_pwrite(fd, data.data(), data.size(), 0), -1);
    std::string after = at(0, kBlock);
    EXPECT_EQ(after.substr(0, kBlock / 2), std::string(kBlock / 2, '\0'));
    EXPECT_EQ(after.substr(kBlock / 2), std::string(kBlock / 2, '\xFF'));
    EXPECT_EQ(mtd_erase(fd, kBlock, kBlock), -1) << "nothing happens after the cut";
    EXPECT_EQ(mtd_pwrite(fd, "\0", 1, kBlock), -1);
    EXPECT_EQ(at(kBlock, 1), "\xFF");
    mtd_close(fd);
}

TEST_F(MtdSim, TwoHandlesOnOneDeviceShareItsState)
{
    int a = open_dev("type=nand\nerasesize=16384\nwritesize=512\noobsize=16\ncut_after=1\n");
    int b = mtd_open(rpath("/dev/mtd3").c_str(), O_RDWR);
    ASSERT_GE(b, 0);
    // Marking a block bad does not count as an operation. The two writes below do, which makes the
    // second one the cut and gives ops=2.
    EXPECT_EQ(mtd_mark_bad(b, 3 * kBlock), 0);
    EXPECT_EQ(mtd_block_is_bad(a, 3 * kBlock), 1);
    std::string page(kPage, 'A');
    EXPECT_EQ(mtd_pwrite(a, page.data(), kPage, 0), static_cast<ssize_t>(kPage));
    errno = 0;
    EXPECT_EQ(mtd_pwrite(b, page.data(), kPage, 0), -1) << "programmed through the other handle";
    EXPECT_EQ(errno, EIO);

    // The refused write above was the cut; its state is on disk with both handles open.
    std::string sidecar = get_file("/dev/mtd3.sim");
    // The leading newline in the search text ties the match to a whole line, so a longer key
    // ending in "bad" cannot match.
    EXPECT_NE(sidecar.find("\nbad=3\n"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\nprogrammed=0\n"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\nops=2\n"), std::string::npos) << sidecar;
    mtd_close(a);
    mtd_close(b);

    // A later open reloads it (with the power back on).
    sidecar = get_file("/dev/mtd3.sim");
    size_t cut = sidecar.find("cut_after=1\n");
    ASSERT_NE(cut, std::string::npos);
    // The 12 bytes removed are "cut_after=1" and its newline. The other records stay, so the bad
    // block and the programmed page 0 must survive the reopening.
    set_sidecar("/dev/mtd3", sidecar.erase(cut, 12));
    a = mtd_open(rpath("/dev/mtd3").c_str(), O_RDWR);
    EXPECT_EQ(mtd_block_is_bad(a, 3 * kBlock), 1);
    EXPECT_EQ(mtd_pwrite(a, page.data(), kPage, 0), -1);
    EXPECT_EQ(mtd_pwrite(a, page.data(), kPage, kPage), static_cast<ssize_t>(kPage));
    mtd_close(a);
}

TEST_F(MtdSim, ProcessEndingWithoutCloseLeavesItsState)
{
    make_mtd("/dev/mtd3", 4 * kBlock, "type=nand\nerasesize=16384\nwritesize=512\noobsize=16\n");
    // Flushing before the fork keeps buffered output from being written twice, since std::exit in
    // the child flushes its own copy.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = mtd_open(rpath("/dev/mtd3").c_str(), O_RDWR);
        std::string page(kPage, 'C');
        bool ok = fd >= 0 && mtd_pwrite(fd, page.data(), kPage, kPage) == static_cast<ssize_t>(kPage) &&
                  mtd_mark_bad(fd, 2 * kBlock) == 0;
        // The child reports through its exit code, because a failed expectation there would not
        // reach the parent. It must also not return, or it would run the remaining tests a second
        // time.
        std::exit(ok ? 0 : 1); // no mtd_close
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so WIFEXITED is checked before the status is
    // read.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string sidecar = get_file("/dev/mtd3.sim");
    EXPECT_NE(sidecar.find("\nbad=2\n"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\nprogrammed=1\n"), std::string::npos) << sidecar;
    EXPECT_NE(sidecar.find("\nops=1\n"), std::string::npos) << sidecar;
    EXPECT_EQ(at(kPage, 1), "C");
}

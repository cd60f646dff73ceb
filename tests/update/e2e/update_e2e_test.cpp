// update_sim end to end on simulated flash: image actions, the update from each running
// pair, the setters, the command line's exit codes and the result file.
#include <gtest/gtest.h>

#include "tests/update/e2e/sim_root.h"

using namespace simroot;

namespace {

// Versions pack one number per byte: 0x0701021B prints as 7.1.2.27. kBldVer is the next build of
// the same release, so the default image carries a newer boot loader than the one recorded.
constexpr uint32_t kUbootVer = 0x0701021B, kBldVer = 0x0701021C;
constexpr uint32_t kLogoVer = 0x07010001, kJpgVer = 0x07010002;
constexpr uint32_t kRunningFsVer = 0x47090013, kFsVer = 0x47090014, kKerVer = 0x07010013;
// The four digits of the memory size sit at offset 4, where BootLoaderChoiceByVersionAndModel
// replaces them.
constexpr const char kArgs1[] = "mem=1024M console=ttyAMA0,115200 ubi.mtd=fs1 root=ubi0:rootfs rw rootfstype=ubifs";

// Only the first "fs1" changes, which is the one in ubi.mtd=fs1; "rootfs" and "ubifs" have no
// digit and stay as they are.
std::string args_on(int fs) { return std::string(kArgs1).replace(std::string(kArgs1).find("fs1"), 3, "fs" + std::to_string(fs)); }
std::string cmd_on(int ker) { return "nand read 0x82000000 ker" + std::to_string(ker) + "; bootm 0x82000000"; }

// n must not exceed b.size(). Partitions are longer than what was written to them, so comparisons
// use just their start.
Bytes prefix(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// GoogleTest creates a new fixture for each test, so tests do not share a tree. Inside one test
// the files persist between calls of run, which is why the loops over cases seed the environment
// and devices again.
class UpdateSim : public ::testing::Test {
protected:
    Root root;
    std::vector<Part> parts;
    // These seeds differ from those of the image parts, so old and new contents cannot be
    // confused.
    Bytes old_ker = pattern(3 * 2048, 101), old_fs = pattern(5 * 2048, 102);

    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body.
        ASSERT_FALSE(root.dir.empty());
        // The model name of the simulated recorder; the boot-loader test writes other models here.
        write_file(root.path("/sim/qvchip_update"), std::string("PLX2B10\n"));
        seed_env(1, 1);
        // Both copies start with the old data, so a write to the wrong copy is visible as well as
        // a missing write to the right one.
        for (int mtd : {3, 4})
            root.put_data(mtd, old_ker);
        for (int mtd : {5, 6})
            root.put_data(mtd, old_fs);
        // Most sizes are deliberately not multiples of 2048, so padding takes part: 10241 bytes
        // become 12288, and 6145 become 8192. Tests address this vector by position, which here
        // equals the index.
        parts = {{0, "bld", pattern(10241, 1), kBldVer},
                 {1, "ker", pattern(3 * 2048 + 1, 2), kKerVer},
                 {2, "fs", pattern(5 * 2048 + 100, 3), kFsVer},
                 {3, "cmd", pattern(3000, 4), 0x00010001},
                 {4, "jpg", pattern(2048, 5), kJpgVer}};
        put_image();
    }

    Vars base_vars(int ker, int fs)
    {
        // The order matters: tests replace bootargs as element 2 and bootcmd as element 3. Records
        // exist for the running kernel and file system only, so a record for the other copy proves
        // that the program wrote it.
        return {{"bootdelay", "1"},
                {"baudrate", "115200"},
                {"bootargs", args_on(fs)},
                {"bootcmd", cmd_on(ker)},
                {"uboot", record("uboot", kUbootVer, 0x20000)},
                {"logo", record("logo", kLogoVer, 2048)},
                {"ker" + std::to_string(ker), record(ker == 1 ? "ker1" : "ker2", 0x07010012, 3 * 2048)},
                {"fs" + std::to_string(fs), record(fs == 1 ? "fs1" : "fs2", kRunningFsVer, 5 * 2048)},
                {"bootState", "None"}};
    }
    void seed_env(int ker, int fs) { root.put_env(base_vars(ker, fs)); }

    void put_image(const std::string &device_path = "/dev/shm/updateFM.bin")
    {
        // After changing parts, call this again before comparing: it updates the image and stores
        // the padded data back, so part(i)->data matches what the program reads.
        std::vector<Part> p = parts;
        write_file(root.path(device_path), build_image(p));
        parts = p; // padded, as the image holds them
    }
    // Searches by image index, because the position in the vector shifts when a test leaves parts
    // out. The pointer is good until parts is changed, and null if the image has no such entry.
    const Part *part(int index) const
    {
        for (const Part &p : parts)
            if (p.index == index)
                return &p;
        return nullptr;
    }

    Result run(const std::vector<std::string> &args)
    {
        Result r = run_program(UPDATE_SIM, QV_EMULATOR_WORDS, root, args);
        // In the sanitizer build a finding in the program must not pass for an expected
        // failure status.
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("runtime error:"), std::string::npos) << r.err;
        return r;
    }
    // The result file holds the result code on its first line and a message on the second. The
    // process exits with the same code reduced to eight bits, so -14 appears as status 242.
    std::string log() const { return read_text(root.path("/mnt/nand/upfw.log")); }
    bool logged() const { return exists(root.path("/mnt/nand/upfw.log")); }
};

// ---- image actions ----

TEST_F(UpdateSim, ListCheckAndExtract)
{
    // Listing takes the default image path when none is given, and leaves no result file.
    Result r = run({"-l"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("List upfw /dev/shm/updateFM.bin infomation.\nImage info: \nbld: \n"), std::string::npos) << r.out;
    EXPECT_FALSE(logged());

    r = run({"-l", "/dev/shm/missing.bin"});
    // A result of -1 seen through the eight-bit exit status.
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("List upfw /dev/shm/missing.bin infomation failed!\n"), std::string::npos) << r.err;
    EXPECT_FALSE(logged()) << "a failed listing is not logged";

    r = run({"-e"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Analysis image /dev/shm/updateFM.bin \n"), std::string::npos);
    // Extraction writes out the "cmd" entry, including its padding: 3000 bytes of data become a
    // 4096-byte file.
    EXPECT_EQ(read_file(root.path("/dev/shm/update")), part(3)->data);
    EXPECT_FALSE(logged()) << "an extraction without -u leaves the result file alone";

    ::unlink(root.path("/dev/shm/update").c_str());
    // The file from the -e run has just been removed, so a match below can come only from this
    // run.
    r = run({"-a"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("version = 9.0.20\n"), std::string::npos) << "the version check ran";
    EXPECT_EQ(read_file(root.path("/dev/shm/update")), part(3)->data);
}

TEST_F(UpdateSim, RefusedVersionIsLoggedAndNothingElseRuns)
{
    // The second byte drops from 9 to 8, giving 8.0.20 against the recorded 9.0.19. Without the
    // new put_image the program would still read the default image.
    parts[2].version = 0x47080014; // 8.x onto a recorder running 9.x
    put_image();
    const Bytes ker2 = root.data(4);
    // In the first list the refusal of -a must also stop the -l that follows it; in the second it
    // must stop the update before any flash is touched.
    for (auto args : {std::vector<std::string>{"-a", "-l"}, std::vector<std::string>{"-u"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 242);
        EXPECT_EQ(log(), "-14\nfirmware mismatch!\n");
        EXPECT_NE(r.out.find("do not support back to < 9.0.x from 9.0.x. "), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Image info"), std::string::npos) << "no listing after a refusal";
        EXPECT_FALSE(exists(root.path("/dev/shm/update")));
        EXPECT_EQ(root.data(4), ker2);
        EXPECT_EQ(root.env().get("bootcmd"), cmd_on(1));
    }
    // -e skips the check: the same image is extracted.
    Result r = run({"-e"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(exists(root.path("/dev/shm/update")));
}

// ---- the update ----

struct PairCase {
    int ker, fs;         // running before
    int ker_to, fs_to;   // copies written, and named afterwards
};

TEST_F(UpdateSim, FullUpdateFromEachRunningPair)
{
    // Covers the four combinations of running copies. The mixed ones would expose a program that
    // derives both targets from the kernel or the file system alone.
    const PairCase cases[] = {{1, 1, 2, 2}, {2, 2, 1, 1}, {2, 1, 1, 2}, {1, 2, 2, 1}};
    for (const PairCase &c : cases) {
        SCOPED_TRACE("running ker" + std::to_string(c.ker) + "/fs" + std::to_string(c.fs));
        // The previous case has overwritten one copy of each and switched the environment, so the
        // environment, the four partitions and the sidecars are put back first.
        seed_env(c.ker, c.fs);
        for (int mtd : {3, 4})
            root.put_data(mtd, old_ker);
        for (int mtd : {5, 6})
            root.put_data(mtd, old_fs);
        for (int mtd : {0, 2, 3, 4, 5, 6})
            root.set_sidecar(mtd, "");

        Result r = run({"-u"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(log(), "0\nupdate success!\n");
        EXPECT_NE(r.out.find("Begin update /dev/shm/updateFM.bin \n"), std::string::npos);

        // Turns copy numbers into devices: ker1 is mtd3 and fs1 is mtd5, so copy 2 gives mtd4 and
        // mtd6.
        int ker_mtd = 2 + c.ker_to, fs_mtd = 4 + c.fs_to;
        EXPECT_EQ(prefix(root.data(ker_mtd), part(1)->data.size()), part(1)->data);
        EXPECT_EQ(prefix(root.data(fs_mtd), part(2)->data.size()), part(2)->data);
        // The running copies are never written.
        EXPECT_EQ(prefix(root.data(2 + c.ker), old_ker.size()), old_ker);
        EXPECT_EQ(prefix(root.data(4 + c.fs), old_fs.size()), old_fs);
        EXPECT_EQ(prefix(root.data(0), part(0)->data.size()), part(0)->data);
        // The "jpg" entry of the image is what lands in the logo partition.
        EXPECT_EQ(prefix(root.data(2), part(4)->data.size()), part(4)->data);

        EnvState env = root.env();
        EXPECT_EQ(env.get("bootcmd"), cmd_on(c.ker_to));
        EXPECT_EQ(env.get("bootargs"), args_on(c.fs_to));
        std::string kname = "ker" + std::to_string(c.ker_to), fname = "fs" + std::to_string(c.fs_to);
        // The recorded size is the padded length in the image, 8192 for the kernel, not the 6145
        // bytes the part started with.
        EXPECT_EQ(env.get(kname), record(kname.c_str(), kKerVer, static_cast<uint32_t>(part(1)->data.size())));
        EXPECT_EQ(env.get(fname), record(fname.c_str(), kFsVer, static_cast<uint32_t>(part(2)->data.size())));
        EXPECT_EQ(env.get("uboot"), record("uboot", kBldVer, static_cast<uint32_t>(part(0)->data.size())));
        EXPECT_EQ(env.get("logo"), record("logo", kJpgVer, 2048));
        ::unlink(root.path("/mnt/nand/upfw.log").c_str());
    }
}

// Equal versions count as up to date, so the two optional partitions are skipped while the run as
// a whole still succeeds.
TEST_F(UpdateSim, UpToDateBootLoaderAndLogoAreNotWritten)
{
    parts[0].version = kUbootVer;   // same build
    parts[4].version = kLogoVer;    // same logo
    put_image();
    Result r = run({"-u"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Update uboot partition"), std::string::npos);
    EXPECT_EQ(r.out.find("Update logo partition"), std::string::npos);
    // SetUp puts nothing into mtd0, so an untouched boot-loader partition is still completely
    // blank. The record below must likewise keep its old size.
    EXPECT_EQ(root.data(0), Bytes(0x40000, 0xFF));
    EXPECT_EQ(root.env().get("uboot"), record("uboot", kUbootVer, 0x20000));
}

struct FailCase {
    const char *what;
    // The low eight bits of the code on the first line of log: -2 gives 254 and -9 gives 247.
    int status;
    const char *log;
    bool before_writes; // the failure comes before anything is erased
};

TEST_F(UpdateSim, FailuresKeepTheOldPairBooting)
{
    // Rows marked true must fail before the environment, ker2 or the start of the boot loader
    // changes. The last two rows fail later, in the kernel or file-system write, when earlier
    // steps may already have altered flash.
    const FailCase cases[] = {
        {"bad crc", 254, "-2\nverify update firmware faild!\n", true},
        {"no fs", 247, "-9\nupdate filesys partition faild!\n", true},
        {"no ker", 248, "-8\nupdate kernel partition faild!\n", true},
        {"nfs", 252, "-4\nupdate ptb partition faild!\n", true},
        {"bootargs longer than the table", 252, "-4\nupdate ptb partition faild!\n", true},
        {"boot loader erase fails", 251, "-5\nupdate bld partition faild!\n", true},
        {"boot loader larger than its partition", 251, "-5\nupdate bld partition faild!\n", true},
        {"kernel write fails", 248, "-8\nupdate kernel partition faild!\n", false},
        {"nand of 4096-byte pages", 247, "-9\nupdate filesys partition faild!\n", false},
    };
    // A clean copy of the parts, because rows drop or enlarge entries and put_image changes the
    // vector too.
    const std::vector<Part> good = parts;
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string w = c.what;
        parts = good;
        seed_env(1, 1);
        for (int mtd : {0, 2, 3, 4, 5, 6})
            root.set_sidecar(mtd, "");
        root.put_data(0, old_ker); // a boot loader that must survive a refused write
        // Erases by position, which works because parts was just restored in index order: 1 is
        // "ker" and 2 is "fs".
        if (w == "no fs" || w == "no ker")
            parts.erase(parts.begin() + (w == "no fs" ? 2 : 1));
        if (w == "boot loader larger than its partition")
            parts[0].data = pattern(0x40000 + 2048, 1);
        put_image();
        if (w == "bad crc") {
            Bytes img = read_file(root.path("/dev/shm/updateFM.bin"));
            // The header takes 2048 bytes and the padded "bld" 12288, so this is byte 5 of the
            // kernel. Flipping one bit always changes the data, and the CRC stored in the header
            // no longer matches.
            img[2048 + 12288 + 5] ^= 0x40; // inside "ker"
            write_file(root.path("/dev/shm/updateFM.bin"), img);
        }
        if (w == "nfs" || w == "bootargs longer than the table") {
            Vars v = base_vars(1, 1);
            // These arguments name no file-system copy, so there is nothing in them to switch to
            // fs2.
            if (w == "nfs")
                v[2].second = "root=/dev/nfs nfsroot=10.0.0.1:/srv ip=dhcp";
            else
                v[2].second += " quiet" + std::string(600, 'x'); // would be cut and written back
            root.put_env(v);
        }
        if (w == "kernel write fails")
            root.set_sidecar(4, "fail_write=1\n");
        if (w == "boot loader erase fails")
            root.set_sidecar(0, "fail_erase=0\n");
        // Written directly because set_sidecar fixes the NAND page size at 2048 bytes.
        if (w == "nand of 4096-byte pages")
            write_file(root.dev(6) + ".sim", std::string("type=nand\nerasesize=16384\nwritesize=4096\noobsize=128\n"));
        // Snapshots are taken after the faults are set up and just before the run. Earlier rows
        // may have left ker2 changed, so each row compares with its own starting point.
        EnvState before = root.env();
        Bytes ker2 = root.data(4), fs2 = root.data(6);

        // -e skips the version rules, which would refuse an image without "fs" first.
        Result r = run({"-e", "-u"});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(log(), c.log);
        EnvState after = root.env();
        // Both boot lines must survive in each row, whichever step failed; otherwise the recorder
        // could start a copy that is incomplete.
        EXPECT_EQ(after.get("bootargs"), before.get("bootargs"));
        EXPECT_EQ(after.get("bootcmd"), before.get("bootcmd"));
        EXPECT_FALSE(after.has("fs2")) << "no record for a failed write";
        EXPECT_EQ(root.data(6), fs2);
        // For the remaining rows the boot loader and ker2 are left unchecked, as they may have
        // been written before the failure.
        if (c.before_writes) {
            EXPECT_EQ(after.vars, before.vars);
            EXPECT_EQ(root.data(4), ker2);
            EXPECT_EQ(prefix(root.data(0), old_ker.size()), old_ker);
        }
    }
}

TEST_F(UpdateSim, ImagePathFromTheCommandLine)
{
    // The default path holds junk, so a run succeeds only if it really reads the image named on
    // the command line.
    write_file(root.path("/dev/shm/updateFM.bin"), std::string("not an image"));
    put_image("/dev/shm/other.bin");
    Result r = run({"-e", "-u", "/dev/shm/other.bin", "/dev/shm/third.bin"});
    EXPECT_EQ(r.status, 255) << "two arguments left: the default image, which is no image";
    EXPECT_EQ(log(), "-1\nAnalysis /dev/shm/updateFM.bin faild!\n");
    // With a single path argument that path is used. The new result replaces the old text in the
    // file, which the exact comparison below depends on.
    r = run({"-u", "/dev/shm/other.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Begin update /dev/shm/other.bin \n"), std::string::npos);
    EXPECT_EQ(log(), "0\nupdate success!\n");
}

struct LoaderCase {
    const char *model;
    // Compared with the recorded boot loader 0x0701021B, which seed_env restores for each row.
    uint32_t bld, bld2;    // 0: no entry
    int written;           // image index that lands in "uboot", or -1
    // Must be four characters long, because it overwrites the four digits of "1024" in place.
    const char *mem;       // memory size in the stored bootargs
    bool vmalloc;
};

TEST_F(UpdateSim, BootLoaderChoiceByVersionAndModel)
{
    // The last two rows use the same model: with a suitable bld2 it is written and the memory size
    // becomes 2048, while with bld alone nothing is written and the size stays 1024. The vmalloc
    // argument is expected for one and not the other.
    const LoaderCase cases[] = {
        {"PLX2B10", 0x0701021C, 0, 0, "1024", false},          // newer build: written
        {"PLX2B10", 0x0701031C, 0, -1, "1024", false},         // another minor release
        {"PLX2B10", 0x0701021A, 0, -1, "1024", false},         // older build
        {"PLX2B10", 0, 0x0701021C, 5, "1024", false},          // the second loader alike
        {"PLX3A20 rev1", 0x0701021C, 0, 0, "1224", true},      // 32 channels
        {"PLX3A10", 0x0701021C, 0x0701051C, 5, "2048", true},  // 64 channels: bld2 on its build only
        {"PLX3A10", 0x0701021C, 0, -1, "1024", false},         // ... and never bld
    };
    for (const LoaderCase &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " bld " + std::to_string(c.bld) + " bld2 " + std::to_string(c.bld2));
        write_file(root.path("/sim/qvchip_update"), std::string(c.model) + "\n");
        seed_env(1, 1);
        // Blanks the partition so that a loader written by the previous row cannot pass for this
        // row's result.
        root.put_data(0, Bytes(0x40000, 0xFF));
        parts = {{1, "ker", pattern(2048, 2), kKerVer}, {2, "fs", pattern(2048, 3), kFsVer}};
        if (c.bld)
            parts.insert(parts.begin(), Part{0, "bld", pattern(4096, 1), c.bld});
        if (c.bld2)
            parts.push_back(Part{5, "bld2", pattern(6144, 7), c.bld2});
        put_image();
        Result r = run({"-u"});
        ASSERT_EQ(r.status, 0) << r.err;
        if (c.written < 0) {
            EXPECT_EQ(root.data(0), Bytes(0x40000, 0xFF));
        } else {
            EXPECT_EQ(prefix(root.data(0), part(c.written)->data.size()), part(c.written)->data);
        }
        std::string want = args_on(2);
        // Offset 4 is just past "mem=", so "mem=1024M" becomes, for example, "mem=1224M".
        want.replace(4, 4, c.mem);
        if (c.vmalloc)
            want += " vmalloc=1024M";
        EXPECT_EQ(root.env().get("bootargs"), want);
    }
}

TEST_F(UpdateSim, LastPartialNandPageIsFilledWithFF)
{
    // Turning pad off for "fs" leaves an image entry of 2049 bytes, one page and a single byte, so
    // the program has to fill the second page itself.
    parts = {{0, "bld", pattern(2048, 1), kUbootVer}, // the platform check wants a boot loader
             {1, "ker", pattern(2048, 2), kKerVer},
             {2, "fs", pattern(2049, 3), kFsVer, false}};
    put_image();
    Result r = run({"-u"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes fs2 = root.data(6);
    EXPECT_EQ(prefix(fs2, 2049), part(2)->data);
    // The remaining 2047 bytes of the second page. SetUp had put old_fs there, so they cannot be
    // 0xFF merely because nothing touched them.
    EXPECT_EQ(Bytes(fs2.begin() + 2049, fs2.begin() + 4096), Bytes(4096 - 2049, 0xFF));
    // The record keeps the true length of 2049, not the 4096 bytes that were programmed.
    EXPECT_EQ(root.env().get("fs2"), record("fs2", kFsVer, 2049));
}

// ---- bad blocks and weak pages of the NAND ----

TEST_F(UpdateSim, NandSkipsBadBlocksAndRetiresWeakOnes)
{
    // 40960 bytes need three blocks of eight pages, so there is data both before and after a
    // skipped block.
    parts[2].data = pattern(20 * 2048, 9); // two and a half 16 KiB blocks
    put_image();
    const Bytes &fs = part(2)->data;
    const uint32_t blk = 0x4000;
    struct Case {
        const char *knobs;
        std::vector<uint32_t> bad_after; // blocks marked bad afterwards
        uint32_t first, gap;             // block holding the start; blocks skipped after the first
    } cases[] = {{"bad=1\n", {1}, 0, 1}, {"weak=10\n", {1}, 0, 1}, {"bad=0\nweak=18:1\n", {0, 2}, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.knobs);
        seed_env(1, 1);
        // A blank partition keeps data from the previous row from satisfying the comparisons.
        root.put_data(6, Bytes(0x40000, 0xFF));
        root.set_sidecar(6, c.knobs);
        Result r = run({"-u"});
        ASSERT_EQ(r.status, 0) << r.err;
        Bytes dev = root.data(6);
        uint32_t at = c.first * blk;
        EXPECT_EQ(Bytes(dev.begin() + at, dev.begin() + at + blk), Bytes(fs.begin(), fs.begin() + blk));
        // Steps over the first data block and the skipped one. In the third row at goes from
        // 0x4000 to 0xC000, the start of block 3.
        at += (1 + c.gap) * blk;
        // Everything after the first 16 KiB, here 24576 bytes, must follow without a further gap.
        EXPECT_EQ(Bytes(dev.begin() + at, dev.begin() + at + fs.size() - blk), Bytes(fs.begin() + blk, fs.end()));
        std::string bad;
        for (uint32_t b : c.bad_after)
            bad += (bad.empty() ? "" : ",") + std::to_string(b);
        // The simulator writes its bad-block list back to the sidecar, so a weak block that was
        // retired appears next to those that were bad from the start, as in "bad=0,2".
        EXPECT_NE(root.sidecar(6).find("bad=" + bad + "\n"), std::string::npos) << root.sidecar(6);
        EXPECT_EQ(root.env().get("fs2"), record("fs2", kFsVer, static_cast<uint32_t>(fs.size())));
        EXPECT_EQ(root.env().get("bootargs"), args_on(2));
    }
    // Too many bad blocks: the data runs off the end, nothing is recorded or switched.
    seed_env(1, 1);
    // Of the sixteen blocks only 0 and 15 remain good. That is 32 KiB for 40 KiB of data, so the
    // write starts but cannot finish.
    root.set_sidecar(6, "bad=1-14\n");
    Result r = run({"-u"});
    EXPECT_EQ(r.status, 247);
    EXPECT_NE(r.err.find("Data was only partially written due to error\n"), std::string::npos);
    EXPECT_FALSE(root.env().has("fs2"));
    EXPECT_EQ(root.env().get("bootargs"), args_on(1));
}

// ---- setters and the command line ----

struct SetterCase {
    std::vector<std::string> args;
    const char *var;
    // A row with a null var stands for an option that is accepted with status 0 but has no effect.
    const char *value; // null: the environment is unchanged
};

TEST_F(UpdateSim, SetterOptions)
{
    const std::string ver_rec = record("uboot", 0x0701031B, 0x20000);
    // The delay is reduced to eight bits, so 300 is stored as 44 (300 - 256), and a 0x prefix is
    // read as hexadecimal.
    const SetterCase cases[] = {
        {{"-D", "300"}, "bootdelay", "44"},
        {{"--delay", "0x10"}, "bootdelay", "16"},
        {{"-N", "SN-0042"}, "sn", "SN-0042"},
        {{"--sn", "S2"}, "sn", "S2"},
        {{"-C", "console=ttyS0 ubi.mtd=fs1"}, "bootargs", "console=ttyS0 ubi.mtd=fs1"},
        {{"-E", "00:11:22:33:44:55"}, "ethaddr", "00:11:22:33:44:55"},
        {{"-W", "00:11:22:33:44:66"}, "wifimac", "00:11:22:33:44:66"},
        {{"--pri_file", "uImage"}, "bootfile", "uImage"},
        {{"--serverip", "10.0.0.1"}, "serverip", "10.0.0.1"},
        {{"--eth0_mac", "02:00:00:00:00:01"}, "ethaddr", "02:00:00:00:00:01"},
        {{"--eth0_ip", "192.168.1.10"}, "ipaddr", "192.168.1.10"},
        {{"--eth0_mask", "255.255.255.0"}, "netmask", "255.255.255.0"},
        {{"--eth0_gw", "192.168.1.1"}, "gateway", "192.168.1.1"},
        {{"--wifi0_mac", "02:00:00:00:00:02"}, "wifimac", "02:00:00:00:00:02"},
        {{"--wifi0_ip", "10.1.1.2"}, "wifiip", "10.1.1.2"},
        {{"--wifi0_mask", "255.0.0.0"}, "wifinm", "255.0.0.0"},
        {{"--wifi0_gw", "10.1.1.1"}, "wifigw", "10.1.1.1"},
        {{"--uboot_ver", "7.1.3.27"}, "uboot", ver_rec.c_str()},
        {{"-B", "1"}, "bootState", "Done"},
        {{"--bootState", "1"}, "bootState", "Done"},
        {{"--bootState", "0"}, nullptr, nullptr},
        {{"--auto_boot", "1"}, nullptr, nullptr},
        {{"--auto_dl", "1"}, nullptr, nullptr},
        {{"--pri_addr", "0x80000"}, nullptr, nullptr},
        {{}, nullptr, nullptr},
    };
    for (const SetterCase &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no option" : c.args[0]);
        seed_env(1, 1);
        EnvState before = root.env();
        Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EnvState after = root.env();
        // Checks the one variable that should change, then removes it from both maps so that the
        // comparison below proves the others are untouched. Erasing a name that was absent before,
        // such as sn, does nothing.
        if (c.var) {
            EXPECT_EQ(after.get(c.var), c.value);
            after.vars.erase(c.var);
            before.vars.erase(c.var);
        }
        EXPECT_EQ(after.vars, before.vars);
        EXPECT_FALSE(logged());
    }
}

struct RefusedCase {
    std::vector<std::string> args;
    const char *message;
};

TEST_F(UpdateSim, FailedSettersAndUnknownOptionsEndWithUsage)
{
    // The row with -u at its end shows that a failed setter stops the run before the update
    // begins. The long -C value is 512 characters and must be rejected whole, not shortened.
    const RefusedCase cases[] = {
        {{"--uboot_ver", "100.1.1.1"}, "update uboot version faild.\n"},
        {{"-C", std::string(512, 'a')}, "update cmdline faild.\n"},
        {{"--bogus"}, "Error: Unknow option\n"},
        {{"-x"}, "Error: Unknow option\n"},
        {{"-?"}, "Error: Unknow option\n"},
        {{"-D"}, "Error: Unknow option\n"},
        {{"--sn"}, "Error: Unknow option\n"},
        {{"--uboot_ver", "x", "-u"}, "update uboot version faild.\n"},
        {{"-S", "x"}, "switch system faild.\n"},
        {{"-B", "-1"}, "set boot state faild.\n"},
        {{"-D", "5s"}, "update bootdelay faild.\n"},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.args[0]);
        seed_env(1, 1);
        EnvState before = root.env();
        Result r = run(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Usage:\n  update [OPTION] upfw_file \n"), std::string::npos);
        // A refused value must leave the variables exactly as they were.
        EXPECT_EQ(root.env().vars, before.vars);
        EXPECT_EQ(r.out.find("Begin update"), std::string::npos);
        EXPECT_FALSE(logged());
    }
    // Options before the unknown one have acted.
    Result r = run({"-D", "5", "--bogus", "-N", "late"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(root.env().get("bootdelay"), "5");
    EXPECT_FALSE(root.env().has("sn")) << "reading stops at the unknown option";
}

TEST_F(UpdateSim, SwitchSystem)
{
    std::string commands = root.path("/sim/commands.log");
    // Index 0 means the copy that is not running, so fs1 changes to fs2; index 1 in the next run
    // names a copy directly.
    Result r = run({"-S", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\tFilesys will switch to fs2 after reboot!\n"), std::string::npos);
    EXPECT_EQ(root.env().get("bootcmd"), cmd_on(2));
    EXPECT_EQ(root.env().get("bootargs"), args_on(2));
    // The simulator notes commands in this file instead of carrying them out, which lets the test
    // see that a reboot was requested.
    EXPECT_NE(read_text(commands).find("run reboot\n"), std::string::npos);

    r = run({"--system", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(root.env().get("bootcmd"), cmd_on(1));
    EXPECT_EQ(root.env().get("bootargs"), args_on(1));

    // Booted over NFS: the model's flash command line, on the other copy.
    Vars v = base_vars(1, 1);
    // Element 2 is bootargs; bootcmd still names ker1, so the switch has a kernel copy to start
    // from.
    v[2].second = "root=/dev/nfs nfsroot=10.0.0.1:/srv ip=dhcp";
    root.put_env(v);
    r = run({"-S", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(root.env().get("bootargs"), args_on(2));

    // No switch, no reboot, and a failure.
    const std::vector<std::string> bad_cmds[] = {
        {"bootcmd", "bootm 0x82000000"}, {"bootcmd", "kernel boot"}, {"bootcmd", cmd_on(1) + std::string(600, ' ')}};
    // The first command names no kernel copy, the second contains "ker" without a copy number, and
    // the third is too long to be rewritten. Only the second string of each row is used.
    for (const auto &b : bad_cmds) {
        v = base_vars(1, 1);
        v[3].second = b[1];
        root.put_env(v);
        ::unlink(commands.c_str());
        // The command log was just deleted, since the reboots requested above would otherwise be
        // found again. If this run creates no log, read_text returns "" and the check still holds.
        r = run({"-S", "0"});
        EXPECT_EQ(r.status, 255);
        EXPECT_NE(r.err.find("switch system faild.\n"), std::string::npos) << r.err;
        EXPECT_EQ(root.env().get("bootcmd"), b[1]);
        EXPECT_EQ(root.env().get("bootargs"), args_on(1));
        EXPECT_EQ(read_text(commands).find("reboot"), std::string::npos);
    }
    r = run({"-S", "3"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Unknown fs index, please choose 1 or 2\n"), std::string::npos);
}

TEST_F(UpdateSim, HelpVersionAndShow)
{
    const char *usage =
        "Usage:\n  update [OPTION] upfw_file \n  Writes to the specified MTD device.\n\n"
        "   --help\tdisplay this help and exit\n"
        "   --version\toutput version information and exit\n"
        "   --show\tShow Corvane AMBOOT information \n"
        "-u --upfw\tUpdate Corvane upgrade images\n"
        "-a --analysis\tAnalysis Corvane upgrade images\n"
        "-e --oem\tAnalysis Corvane upgrade OEM images\n"
        "-l --list\tList upgrade image information\n"
        "-B --bootState [state]\tset boot state\n"
        "-S --system [id]\tSwitch Corvane System\n"
        "-N --sn [sn]\tUpdate Corvane AMBOOT SN \n"
        "-C --cmdline [str]\tUpdate Corvane AMBOOT cmdline \n"
        "-D --delay [digit]\tUpdate Corvane AMBOOT bootdelay \n"
        "   --auto_boot [digit]\tUpdate Corvane AMBOOT load linux from nandflash or no \n"
        "   --auto_dl [digit]\tUpdate Corvane AMBOOT load linux from network or no \n"
        "   --pri_addr [hex]\tUpdate Corvane AMBOOT pri_addr \n"
        "   --pri_file [str]\tUpdate Corvane updated file name(32bytes) \n"
        "   --serverip [ip]\tUpdate Corvane AMBOOT tftpd server ip \n"
        "-E --eth0_mac [MAC]\tUpdate Corvane AMBOOT eth0 MAC \n"
        "   --eth0_ip [ip]\tUpdate Corvane AMBOOT eth0 lan ip \n"
        "   --eth0_mask [ip]\tUpdate Corvane AMBOOT eth0 lan mask \n"
        "   --eth0_gw [ip]\tUpdate Corvane AMBOOT eth0 lan gw \n"
        "   --uboot_ver [ver]\tset uboot version , eg: xx.xx.xx.xx\n"
        "-W --wifi0_mac [MAC]\tUpdate Corvane AMBOOT wifi0 MAC \n"
        "   --wifi0_ip [ip]\tUpdate Corvane AMBOOT wifi0 ip \n"
        "   --wifi0_mask [ip]\tUpdate Corvane AMBOOT wifi0 mask\n"
        "   --wifi0_gw [ip]\tUpdate Corvane AMBOOT wifi0 gw \n"
        "\n";
    Result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    // The whole text is compared, so a change to the program's help needs the same change here.
    EXPECT_EQ(r.out, usage);

    r = run({"--version", "-D", "9"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Corvane update version: 0.1.0.1\n"
                     "uboot:\n\tversion = 7.1.2.27\n\tsize    = 128 K\n\tdate    = 2026/3/9\n"
                     "logo:\n\tversion = 7.1.0.1\n\tsize    = 2 K\n\tdate    = 2026/3/9\n"
                     "ker1:(current)\n\tversion = 7.1.0.18\n\tsize    = 6 K\n\tdate    = 2026/3/9\n"
                     "fs1:(current)\n\tversion = 71.9.0.19\n\tsize    = 10 K\n\tdate    = 2026/3/9\n");
    EXPECT_EQ(root.env().get("bootdelay"), "1") << "the run ended at --version";

    r = run({"--show", "-D", "9"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 matches only at the very start, so this tests how the output begins
    // without fixing the rest.
    EXPECT_EQ(r.out.rfind("Corvane update version: 1.0.1 \nuboot:\n\tversion = 7.1.2.27\n"
                          "\tsize    = 0x00020000 (128 K)\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nMore details:\n\nMtd information: \ndev:    size   erasesize  name\nmtd0:"), std::string::npos);
    EXPECT_NE(r.out.find("bootcmd=" + cmd_on(1) + "\n"), std::string::npos);
    EXPECT_EQ(root.env().get("bootdelay"), "9") << "the reading goes on after --show";
}

} // namespace

namespace {

// ---- power cut ----

int ops_of(const Root &root, int mtd)
{
    // The simulator adds the count of operations to the sidecar during a run. A sidecar without
    // that line counts as zero, and 4 is the length of "ops=".
    std::string s = root.sidecar(mtd);
    size_t at = s.find("ops=");
    return at == std::string::npos ? 0 : std::atoi(s.c_str() + at + 4);
}

// Cuts the power at every erase and program of one full update, one run per cut, on every
// device the update touches. Whatever the cut hits, the recorder must afterwards boot a
// whole kernel/file-system pair from a valid environment: the old pair, or the new one
// completely written.
TEST_F(UpdateSim, PowerCutAtEveryFlashOperationLeavesABootablePair)
{
    // Boot loader, environment, logo, ker2 and fs2. The running copies mtd3 and mtd5 are left out
    // because an update from pair 1 does not write them.
    const int touched[] = {0, 1, 2, 4, 6};
    std::map<int, int> ops;
    {
        // An uncut run comes first, to learn how many operations each device sees; those counts
        // set the range of cuts below.
        Result r = run({"-u"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (int mtd : touched)
            ops[mtd] = ops_of(root, mtd);
    }
    // Guards the loop itself: with a count of zero it would make no cuts in the environment and
    // the test would pass without testing them.
    ASSERT_GE(ops[1], 8) << "the records and the switch are saved";
    int old_pair = 0, new_pair = 0;
    for (int mtd : touched) {
        // A count of 8 gives cuts 0 to 7, so each cut falls within the update and success can
        // never be the right result.
        for (int cut = 0; cut < ops[mtd]; cut++) {
            SCOPED_TRACE("mtd" + std::to_string(mtd) + " cut_after=" + std::to_string(cut));
            seed_env(1, 1);
            for (int d : {0, 2, 3, 4, 5, 6}) {
                // Wipes what earlier runs wrote, so ker2 and fs2 can match the image only if this
                // run wrote them. The old pair is put back just below.
                root.put_data(d, Bytes(root.device(d).size, 0xFF));
                root.set_sidecar(d, "");
            }
            // seed_env rewrites the environment's data but not its sidecar, which may still hold
            // the previous cut.
            root.set_sidecar(1, "");
            root.put_data(3, old_ker);
            root.put_data(5, old_fs);
            // Must follow the resets above, because each set_sidecar call replaces the whole file
            // and would remove the cut.
            root.set_sidecar(mtd, "cut_after=" + std::to_string(cut) + "\n");
            Result r = run({"-u"});
            EXPECT_NE(r.status, 0) << "a cut update must not report success";

            EnvState env = root.env();
            // The two copies are there for this case: a cut while one is being written must leave
            // the other valid.
            ASSERT_GE(env.copy, 0) << "no valid environment copy";
            std::string cmd = env.get("bootcmd"), args = env.get("bootargs");
            // Finds the digit after "ker" in bootcmd and after "=fs" in bootargs. The equals sign
            // is needed because "rootfs" and "ubifs" also contain "fs".
            size_t k = cmd.find("ker"), f = args.find("=fs");
            ASSERT_TRUE(k != std::string::npos && f != std::string::npos) << cmd << " / " << args;
            char kd = cmd[k + 3], fd = args[f + 3];
            // Kernel and file system have to switch in a single environment save; if they were
            // saved separately, a cut between the two would leave a mixed pair.
            ASSERT_EQ(kd, fd) << "kernel and file system of different pairs";
            // The contents are checked for the pair the environment names; the other pair may be
            // half written at this point.
            if (kd == '1') {
                old_pair++;
                EXPECT_EQ(prefix(root.data(3), old_ker.size()), old_ker);
                EXPECT_EQ(prefix(root.data(5), old_fs.size()), old_fs);
            } else {
                new_pair++;
                EXPECT_EQ(prefix(root.data(4), part(1)->data.size()), part(1)->data);
                EXPECT_EQ(prefix(root.data(6), part(2)->data.size()), part(2)->data);
            }
        }
    }
    // Both outcomes must occur at least once, otherwise one of the branches above would never have
    // been exercised.
    EXPECT_GT(old_pair, 0);
    EXPECT_GT(new_pair, 0) << "a cut in the last copy's write still boots the new pair";
}

} // namespace

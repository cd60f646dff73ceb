// Listing, verification and extraction of upgrade images, on built and malformed images.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "tests/update/sim_root.h"
#include "tools/upfw_build/upfw_builder.h"
#include "update/upfw.h"

namespace {

constexpr const char *kImage = "/dev/shm/updateFM.bin";

upfw_part_spec part(int index, size_t size, uint32_t version = 0)
{
    upfw_part_spec p;
    p.index = index;
    p.data = upfw_pattern(size, index);
    p.version = version;
    // Only the fs part carries flag 1.
    p.flag = index == 2 ? 1 : 0;
    return p;
}

std::vector<upfw_part_spec> full_set()
{
    // Position equals part index, so the table below can change cmd as p[3] or ker as p[1]. All
    // sizes but 4096 are off the 2048-byte block size, which makes the builder pad them.
    return {part(0, 3000, upfw_version(7, 1, 2, 27)), part(1, 5000, upfw_version(7, 1, 0, 13)),
            part(2, 9000, upfw_version(71, 9, 0, 19)), part(3, 2049, upfw_version(0, 1, 0, 1)),
            part(4, 100, upfw_version(7, 1, 0, 2)),    part(5, 4096, upfw_version(7, 1, 3, 27)),
            part(6, 10, upfw_version(0, 0, 1, 0))};
}

// The padded bytes of part i as the image holds them.
std::string padded(const upfw_part_spec &p)
{
    std::string s(p.data.begin(), p.data.end());
    // Rounds up to whole 2048-byte blocks: 2049 bytes give (2049 + 2047) / 2048 = 2 blocks, so
    // 4096 bytes, the rest filled with 0xFF.
    s.resize((s.size() + 2047) / 2048 * 2048, '\xFF');
    return s;
}

class Upfw : public ::testing::Test {
  protected:
    void SetUp() override { sim_reset(); }
};

} // namespace

TEST_F(Upfw, ReadersOnBuiltAndMalformedImages)
{
    // One image with the expected result of each of the three readers. Listing looks at the header
    // alone and so succeeds on damaged data, verification checks the parts in order and stops at
    // the first bad one, and extraction cares only about cmd.
    struct row {
        const char *what;
        std::function<bytes()> image;
        int list, verify, extract;
        std::string verify_err, extract_err;
        std::string tool; // what "/dev/shm/update" holds afterwards ("old" = untouched)
    };
    // Makes an image function that starts from a fresh full_set on each call, so a change made for
    // one row cannot reach another.
    auto with = [](std::function<void(std::vector<upfw_part_spec> &)> change) {
        return [change] {
            std::vector<upfw_part_spec> parts = full_set();
            change(parts);
            return upfw_build(parts);
        };
    };
    // Extraction writes the part as stored, padding included, so the 2049 bytes of cmd are
    // expected as 4096.
    const std::string cmd = padded(full_set()[3]);
    const bytes second = upfw_pattern(2048, 9);
    const std::string second_cmd(second.begin(), second.end());
    const std::string bad_size = "Bad size: \"/dev/shm/updateFM.bin\" is no valid image\n";
    // The 2047-byte file is one byte short of the header block. In the wrap row, ker's padded size
    // is 0x1800, and 0xFFFFF800 + 0x1800 is 0x1000 in 32 bits: a bounds check on that sum would
    // accept it, yet the read has to fail.
    std::vector<row> rows = {
        {"complete image", with([](auto &) {}), 0, 0, 0, "", "", cmd},
        {"2047-byte file", [] { return bytes(2047, 0); }, -1, -1, -1, bad_size, bad_size, "old"},
        {"ker absent (offset 0)", with([](auto &p) { p[1].offset_set = true; }), 0, 0, 0, "", "", cmd},
        {"no cmd entry", with([](auto &p) { p.erase(p.begin() + 3); }), 0, 0, 0, "", "", "old"},
        {"ker and fs damaged: stops at ker",
         with([](auto &p) {
             // Both parts are damaged, but the expected text names only ker, which shows that
             // checking ends there.
             p[1].crc_set = p[2].crc_set = true;
             p[1].crc = p[2].crc = 1;
         }),
         0, -1, 0, "check_img_crc ker failed\n", "", cmd},
        {"fs past the end", with([](auto &p) { p[2].size_set = true, p[2].size = 0x100000; }), 0, -1, 0,
         "read output imager: Input/output error\n", "", cmd},
        {"offset + size wrap", with([](auto &p) { p[1].offset_set = true, p[1].offset = 0xFFFFF800; }), 0, -1, 0,
         "read output imager: Input/output error\n", "", cmd},
        {"cmd damaged", with([](auto &p) { p[3].crc_set = true, p[3].crc = 7; }), 0, -1, -1,
         "check_img_crc cmd failed\n", "check_img_crc cmd failed\nwrite /dev/shm/update faild\n", "old"},
        {"cmd cut short by the end of the file",
         [] {
             // The file is 2048 + 4096 - 100 = 6044 bytes long while the entry still claims 4096
             // bytes of data, so the read meets the end of the file.
             bytes b = upfw_build({part(3, 4096, 1)});
             b.resize(b.size() - 100);
             return b;
         },
         0, -1, -1, "read output imager: Input/output error\n",
         "check_img_crc cmd failed\nwrite /dev/shm/update faild\n", "old"},
        {"52-character name without NUL", with([](auto &p) { p[6].name = "long", p[6].name_fill = true; }), 0, 0, 0,
         "", "", cmd},
        {"damaged entry without a name is skipped",
         with([](auto &p) { p[1].name = std::string(1, '\0'), p[1].crc_set = true; }), 0, 0, 0, "", "", cmd},
        {"duplicate cmd: the last one stays",
         with([](auto &p) {
             // Entry 3 is still a cmd as well. The new data differs from it, so the file left
             // behind tells which of the two was written last.
             p[6].name = "cmd";
             p[6].data = upfw_pattern(2048, 9);
         }),
         0, 0, 0, "", "", second_cmd},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        put_file(kImage, r.image());
        // Written anew for each row, so "old" afterwards proves that a failed or absent extraction
        // left the earlier tool alone.
        put_file("/dev/shm/update", std::string("old"));
        captured c = capture([] { return UPFW_list_intfo(kImage); });
        EXPECT_EQ(c.rc, r.list);
        c = capture([] { return UPFW_verify(kImage); });
        EXPECT_EQ(c.rc, r.verify);
        EXPECT_EQ(c.err, r.verify_err);
        c = capture([] { return UPFW_analysis_img(kImage); });
        EXPECT_EQ(c.rc, r.extract);
        EXPECT_EQ(c.err, r.extract_err);
        // Checked after all three readers have run, so in the "old" rows it also shows that
        // listing and verifying wrote nothing there.
        EXPECT_EQ(get_file("/dev/shm/update"), r.tool);
    }
}

TEST_F(Upfw, ListingAndVerificationTexts)
{
    // 2097152 bytes are 2048 K and a whole number of blocks. Nothing is padded, so the CRC
    // computed below over the plain data equals the stored one.
    upfw_part_spec ker = part(1, 2097152, upfw_version(7, 1, 0, 13));
    upfw_part_spec cmd = part(3, 100, upfw_version(0, 1, 0, 1));
    // With its offset forced to 0 the part counts as absent: listing prints just its name and
    // version, and verification passes over it without output.
    cmd.offset_set = true; // present in name only
    put_file(kImage, upfw_build({ker, cmd}));
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", static_cast<unsigned>(crc32(0, ker.data.data(), 2097152)));
    captured c = capture([] { return UPFW_list_intfo(kImage); });
    EXPECT_EQ(c.out, std::string("Image info: \nker: \noffset  = 0x00000800\nsize    = 2048 K\naddr    = 0x00000000\n"
                                 "flag    = 0x00000000\ndate    = 2026/3/9\ncrc32   = ") +
                         crc + "\nversion = 7.1.0.13\ncmd: \nversion = 0.1.0.1\n");
    c = capture([] { return UPFW_verify(kImage); });
    EXPECT_EQ(c.rc, 0);
    // Unlike the listing, this text has no "Image info" line and gives the size in hexadecimal as
    // well as in K.
    EXPECT_EQ(c.out, std::string("ker: \noffset  = 0x00000800\nsize    = 0x00200000 (2048 K)\naddr    = 0x00000000\n"
                                 "flag    = 0x00000000\ndate    = 2026/3/9\ncrc32   = ") +
                         crc + "\nversion = 7.1.0.13\n");
    c = capture([] { return image_get_header_info(nullptr, nullptr); });
    EXPECT_EQ(c.err, "Please input datafile\n");
    c = capture([] { return UPFW_verify("/dev/shm/none"); });
    EXPECT_EQ(c.err, "open output imager: No such file or directory\n");
}

TEST_F(Upfw, HeaderLayoutMatchesTheBuilder)
{
    upfw_part_spec ker = part(1, 10, upfw_version(7, 1, 0, 13));
    ker.addr = 0x11223344;
    // Only entry 1 is filled, yet it keeps its own place in the table: entries are 80 bytes each,
    // so it begins at byte 80.
    bytes img = upfw_build({ker}, {"2026-03-09 12:00:00", "9.0.19-r9"});
    // Entry 1, written by hand: offset 0x800, size 0x800, version, addr, flag 0, date, "ker", crc.
    const uint8_t want[] = {0x00, 0x08, 0, 0, 0x00, 0x08, 0, 0, 13, 0, 1, 7, 0x44, 0x33, 0x22, 0x11,
                            0,    0,    0, 0, 0x09, 0x03, 0xEA, 0x07, 'k', 'e', 'r'};
    // The comparison ends after the three letters of the name. Numbers are stored with the low
    // byte first, so the date 0x07EA0309 appears as 09 03 EA 07.
    ASSERT_EQ(std::memcmp(&img[80], want, sizeof want), 0);
    upfw_header h;
    // The same bytes are now read through the header struct, so a field moved in either the struct
    // or the builder makes a check fail.
    std::memcpy(&h, img.data(), sizeof h);
    EXPECT_EQ(h.entry[1].offset, 2048u);
    EXPECT_EQ(h.entry[1].version, 0x0701000Du);
    EXPECT_EQ(h.entry[1].load_addr, 0x11223344u);
    EXPECT_EQ(h.entry[1].date, 0x07EA0309u);
    // The CRC covers the padded block of 2048 bytes, not just the 10 bytes of data.
    EXPECT_EQ(h.entry[1].crc32, static_cast<uint32_t>(crc32(0, &img[2048], 2048)));
    EXPECT_STREQ(h.build_time, "2026-03-09 12:00:00");
    EXPECT_STREQ(h.version, "9.0.19-r9");
}

TEST_F(Upfw, ExtractionReplacesThePathWithoutFollowingIt)
{
    std::vector<upfw_part_spec> parts = full_set();
    put_file(kImage, upfw_build(parts));
    put_file("/tmp-target", std::string("precious"));
    // The output path is a link to another file. Opening it for writing in the usual way would
    // overwrite "precious" through the link.
    ASSERT_EQ(::symlink(rpath("/tmp-target").c_str(), rpath("/dev/shm/update").c_str()), 0);
    captured c = capture([] { return UPFW_analysis_img(kImage); });
    ASSERT_EQ(c.rc, 0);
    EXPECT_EQ(c.out, "==============name /dev/shm/updateFM.bin=\nCreate file: /dev/shm/update \n");
    EXPECT_EQ(get_file("/tmp-target"), "precious");
    struct stat st;
    // lstat looks at the path itself; stat would follow a remaining link and report a regular file
    // either way.
    ASSERT_EQ(::lstat(rpath("/dev/shm/update").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask includes the set-id and sticky bits, so the mode has to be exactly 0755, executable
    // for all.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(get_file("/dev/shm/update"), padded(parts[3]));
    // Nothing else is left behind in the shared folder.
    EXPECT_EQ(std::system(("test $(ls " + rpath("/dev/shm") + " | wc -l) -eq 2").c_str()), 0);
}

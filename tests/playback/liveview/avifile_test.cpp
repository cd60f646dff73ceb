// The streamed AVI writer: an empty file and frames of ffmpeg's test source, read back by
// ffprobe with their codec, size, count and packet sizes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/avifile/avifile.h"
#include "tests/playback/liveview/avi_check.h"
#include "tests/support/test_root.h"

namespace {

// A directory for one test. The destructor empties it first because rmdir removes only an empty
// directory; it handles plain files, not subdirectories.
struct TempDir {
    std::string dir;
    TempDir()
    {
        char t[] = "/tmp/qvavi.XXXXXX";
        dir = mkdtemp(t) ? t : "";
    }
    ~TempDir()
    {
        for (const std::string &f : qv_list_dir(dir))
            ::unlink((dir + "/" + f).c_str());
        ::rmdir(dir.c_str());
    }
};

// Writes the frames as the writer expects them, a header call and then a data call for each, and
// returns the bytes of the file. The writer is closed before the FILE it writes to, and the file
// is read only after fclose has flushed it.
std::string write_avi(const std::string &file, qv_avi_codec codec, const std::vector<std::string> &frames)
{
    FILE *fp = std::fopen(file.c_str(), "wb");
    EXPECT_NE(fp, nullptr);
    qv_avi *avi = qv_avi_open_fp(fp);
    EXPECT_NE(avi, nullptr);
    for (size_t i = 0; i < frames.size(); i++) {
        qv_avi_frame h = avi_frame_header(codec, frames[i], static_cast<int>(i));
        // QV_AVI_FRAME_HEADER stands in the length argument and marks this call as a header rather
        // than frame data.
        EXPECT_EQ(qv_avi_write_fp_ex(avi, &h, QV_AVI_FRAME_HEADER), 0);
        EXPECT_EQ(qv_avi_write_fp_ex(avi, frames[i].data(), static_cast<int>(frames[i].size())), 0);
    }
    EXPECT_EQ(qv_avi_close_fp(avi), 0);
    std::fclose(fp);
    return qv_slurp(file);
}

TEST(AviFile, EmptyFileIsAValidAviWithUnknownSizes)
{
    TempDir t;
    std::string data = write_avi(t.dir + "/e.avi", QV_AVI_H264, {});
    ASSERT_GE(data.size(), 12u);
    EXPECT_EQ(data.substr(0, 4), "RIFF");
    EXPECT_EQ(data.substr(8, 4), "AVI ");
    // The explicit length of 12 keeps the four zero bytes of the list size in the string; without
    // it the literal would end at the first of them.
    EXPECT_EQ(data.substr(data.size() - 12), std::string("LIST\0\0\0\0movi", 12));
    avi_probe p;
    ASSERT_TRUE(probe_avi(t.dir + "/e.avi", &p));
    EXPECT_EQ(p.packets, 0);
}

TEST(AviFile, CallsOutOfOrderAreRefused)
{
    TempDir t;
    FILE *fp = std::fopen((t.dir + "/x.avi").c_str(), "wb");
    qv_avi *avi = qv_avi_open_fp(fp);
    qv_avi_frame h = avi_frame_header(QV_AVI_MJPEG, "abc", 0);
    // A length that is neither the header marker nor preceded by a header is refused, and the
    // writer still accepts a proper header afterwards.
    EXPECT_EQ(qv_avi_write_fp_ex(avi, &h, 87), -1);
    EXPECT_EQ(qv_avi_write_fp_ex(avi, &h, QV_AVI_FRAME_HEADER), 0);
    // The header was made from "abc" and announces 3 bytes, so 2 bytes do not fit it.
    EXPECT_EQ(qv_avi_write_fp_ex(avi, "ab", 2), -1) << "data of another size than the header's";
    EXPECT_EQ(qv_avi_close_fp(avi), 0);
    std::fclose(fp);
    EXPECT_EQ(qv_avi_open_fp(nullptr), nullptr);
}

TEST(AviFile, TestSourceFramesComeBackThroughFfprobe)
{
    struct {
        qv_avi_codec codec;
        const char *name;
    } cases[] = {{QV_AVI_MJPEG, "mjpeg"}, {QV_AVI_H264, "h264"}};
    for (const auto &c : cases) {
        TempDir t;
        // Twelve frames cover three H.264 groups, with key frames at 0, 4 and 8.
        std::vector<std::string> frames = make_test_frames(c.codec, 12, t.dir);
        ASSERT_EQ(frames.size(), 12u) << c.name;
        write_avi(t.dir + "/out.avi", c.codec, frames);
        avi_probe p;
        ASSERT_TRUE(probe_avi(t.dir + "/out.avi", &p)) << c.name;
        EXPECT_EQ(p.codec, c.name);
        EXPECT_EQ(p.width, 160);
        EXPECT_EQ(p.height, 120);
        EXPECT_EQ(p.packets, 12) << c.name;
        ASSERT_EQ(p.sizes.size(), frames.size()) << c.name;
        // RIFF pads chunks of odd length to an even one. Equal sizes show that the padding is not
        // counted as frame data.
        for (size_t i = 0; i < frames.size(); i++)
            EXPECT_EQ(p.sizes[i], static_cast<int>(frames[i].size())) << c.name << " packet " << i;
    }
}

} // namespace

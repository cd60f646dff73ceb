// The download writer's queue and thread over a recording stand-in of the AVI writer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "webcgi/playback/remote_backup.h"

namespace {

// Sleeps run 200 times faster; read once, before the first sleep.
const int kDivisor = [] { return setenv("QV_SIM_TIME_DIVISOR", "200", 1); }();

std::mutex g_lock;
std::vector<std::string> g_writes;

int record_write(qv_avi *, const void *buf, int len)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_writes.emplace_back(static_cast<const char *>(buf), static_cast<size_t>(len));
    return 0;
}

std::vector<std::string> writes()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_writes;
}

// A header whose data size is size and whose first byte tags the frame.
std::string header(int32_t size, char tag)
{
    std::string h(REMOTE_BACKUP_HEADER, '\0');
    h[0] = tag;
    std::memcpy(&h[40], &size, sizeof size);
    std::memset(&h[72], 0x5a, 4);
    return h;
}

qv_avi *const kFakeAvi = reinterpret_cast<qv_avi *>(0x1);

class RemoteBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kDivisor;
        std::lock_guard<std::mutex> hold(g_lock);
        g_writes.clear();
        remote_backup_set_avi_write(record_write);
    }
    void TearDown() override
    {
        remote_backup_task_stop();
        remote_backup_set_avi_write(nullptr);
    }
    int piece(const std::string &h, int index, const std::string &data)
    {
        return remote_backup_qvfs_write(h.data(), data.data(), index, static_cast<int>(data.size()));
    }
    // Stops the thread after it wrote what is queued.
    std::vector<std::string> drain()
    {
        remote_backup_task_stop();
        return writes();
    }
};

TEST_F(RemoteBackup, PiecesMakeOneFrameWrittenAsHeaderThenData)
{
    remote_backup_task_start(kFakeAvi);
    std::string h = header(250, 'a');
    EXPECT_EQ(piece(h, 0, std::string(100, '1')), 0);
    EXPECT_EQ(piece(h, 1, std::string(100, '2')), 0);
    EXPECT_EQ(remote_backup_frame_count() + static_cast<int>(writes().size()), 0);
    EXPECT_EQ(piece(h, 2, std::string(50, '3')), 0);
    auto w = drain();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].substr(0, 72), h.substr(0, 72));
    EXPECT_EQ(w[0].substr(72, 4), std::string(4, '\0')) << "the sender's pointer is not passed on";
    EXPECT_EQ(w[1], std::string(100, '1') + std::string(100, '2') + std::string(50, '3'));
}

TEST_F(RemoteBackup, CutPieceLostStartRestartAndBadSizes)
{
    remote_backup_task_start(kFakeAvi);
    // A piece longer than the room left is cut.
    std::string a = header(10, 'a');
    piece(a, 0, "12345");
    piece(a, 1, "6789ABCDEF");
    // A piece whose frame start was lost is ignored.
    std::string b = header(4, 'b');
    piece(b, 1, "lost");
    // A new start drops the half frame.
    std::string c = header(6, 'c');
    piece(c, 0, "hal");
    std::string d = header(3, 'd');
    piece(d, 0, "new");
    // No data, or more than the limit: dropped with its pieces.
    std::string e = header(0, 'e');
    piece(e, 0, "");
    piece(e, 1, "x");
    std::string f = header(REMOTE_BACKUP_FRAME_MAX + 1, 'f');
    EXPECT_EQ(piece(f, 0, "y"), 0);
    piece(f, 1, "y");
    auto w = drain();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0][0], 'a');
    EXPECT_EQ(w[1], "123456789A");
    EXPECT_EQ(w[2][0], 'd');
    EXPECT_EQ(w[3], "new");
}

TEST_F(RemoteBackup, FullQueueGivesUpAfterTheTwentyFifthWait)
{
    // No writer thread: nothing leaves the queue.
    std::string big(REMOTE_BACKUP_QUEUE_BYTES, 'z');
    std::string h = header(REMOTE_BACKUP_QUEUE_BYTES, 'a');
    ASSERT_EQ(piece(h, 0, big), 0);
    EXPECT_EQ(remote_backup_frame_count(), 1);
    std::string h2 = header(1, 'b');
    EXPECT_EQ(piece(h2, 0, "x"), -1);
    EXPECT_EQ(remote_backup_frame_count(), 1);
}

TEST_F(RemoteBackup, InterruptionDropsWhatIsQueued)
{
    remote_backup_task_start(kFakeAvi);
    remote_backup_qvfs_interrup();
    while (remote_backup_task_run_status()) {
    }
    // The flag drops at the interruption, before the thread has left: the frame may still go
    // with the thread's last flush or stay queued until the stop. Either way it is not written.
    EXPECT_EQ(piece(header(2, 'd'), 0, "dd"), 0);
    EXPECT_TRUE(drain().empty()) << "an interrupted writer writes nothing more";
    EXPECT_EQ(remote_backup_frame_count(), 0);
}

TEST_F(RemoteBackup, StopWithTwoQueuedWritesBoth)
{
    remote_backup_task_start(kFakeAvi);
    piece(header(2, 'a'), 0, "aa");
    piece(header(2, 'b'), 0, "bb");
    auto w = drain();
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[1], "aa");
    EXPECT_EQ(w[3], "bb");
    EXPECT_EQ(remote_backup_task_run_status(), 0);
}

TEST_F(RemoteBackup, IdleWriterLeavesByItself)
{
    remote_backup_task_start(kFakeAvi);
    EXPECT_EQ(remote_backup_task_run_status(), 1);
    // 1501 empty polls at the divided time.
    while (remote_backup_task_run_status()) {
    }
    EXPECT_EQ(remote_backup_task_run_status(), 0);
    EXPECT_EQ(remote_backup_qvfs_write(nullptr, nullptr, 0, 0), -1);
}

} // namespace

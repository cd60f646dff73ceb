// Calls from several threads of one process (the socket library's receiver thread beside
// the main thread) share the process's connection without losing or mixing anything.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/qvdb/qvdb.h"
#include "qvdb_fixture.h"

namespace {

// Carries the database path through the untyped pointer that qvdb_transaction passes on to bump.
struct Counter {
    const char *db;
};

// Read-modify-write of one shared word: only correct when the transactions do not overlap.
int bump(void *p)
{
    const char *db = static_cast<Counter *>(p)->db;
    unsigned char row[148];
    if (qvdb_read(db, "time", row, sizeof row, 0, 0) != 0)
        return -1;
    int32_t v;
    // Copied out with memcpy because row is a plain byte buffer with no int32_t alignment.
    std::memcpy(&v, row + 4, 4);
    v++;
    std::memcpy(row + 4, &v, 4);
    return qvdb_write(db, "time", row, sizeof row);
}

TEST(QvdbThreads, ThreadsShareOneConnectionSafely)
{
    QVDB_NEED_FORK_AND_THREADS();
    TempDb t;
    constexpr int kThreads = 4, kRounds = 40;
    // One slot per thread, so the workers can add to their own counts without a lock.
    std::vector<int> failures(kThreads, 0);
    auto work = [&](int id) {
        Counter c{t.path()};
        unsigned char own[184] = {};
        for (int i = 0; i < kRounds; i++) {
            int32_t key = id, val = i;
            // The first word selects the row, so each thread writes a video_loss row of its own,
            // while all of them contend for the one "time" row.
            std::memcpy(own, &key, 4);
            std::memcpy(own + 12, &val, 4);
            failures[id] += qvdb_transaction(t.path(), bump, &c) != 0;
            failures[id] += qvdb_write(t.path(), "video_loss", own, sizeof own) != 0;
            unsigned char all[184 * 64];
            int count = 0;
            failures[id] += qvdb_read_many(t.path(), "video_loss", all, 184, 64, &count, 0) != 0;
            // All 64 rows are expected from the first round on, though only ids 0 to 3 are written
            // here.
            failures[id] += count != 64;
            failures[id] += set_param_int(t.path(), "p", i) != 0;
        }
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < kThreads; i++)
        threads.emplace_back(work, i);
    // The main thread works as id 0 beside the three spawned ones.
    work(0);
    // The joins must come before failures is read, as nothing else synchronises it.
    for (auto &th : threads)
        th.join();
    for (int i = 0; i < kThreads; i++)
        EXPECT_EQ(failures[i], 0) << "thread " << i;
    unsigned char row[148];
    ASSERT_EQ(qvdb_read(t.path(), "time", row, sizeof row, 0, 0), 0);
    int32_t v;
    std::memcpy(&v, row + 4, 4);
    // 4 threads times 40 rounds gives 160, counting from a zero word in the fresh file; an
    // overlapped bump would leave less.
    EXPECT_EQ(v, kThreads * kRounds);
    for (int id = 0; id < kThreads; id++) {
        unsigned char own[184];
        ASSERT_EQ(qvdb_read(t.path(), "video_loss", own, sizeof own, id, 0), 0);
        int32_t val;
        std::memcpy(&val, own + 12, 4);
        // The last round stores i = 39.
        EXPECT_EQ(val, kRounds - 1);
    }
}

} // namespace

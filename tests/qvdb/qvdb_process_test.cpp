// Many processes on one database file at once, and a process killed inside a copy.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/qvdb/qvdb.h"
#include "qvdb_fixture.h"

namespace {

constexpr size_t kCamera = 1464;
constexpr size_t kTime = 148;

int bump_shared(void *p)
{
    const char *db = static_cast<const char *>(p);
    unsigned char row[kTime];
    if (qvdb_read(db, "time", row, sizeof row, 0, 0) != 0)
        return -1;
    int32_t v;
    std::memcpy(&v, row + 8, 4);
    v++;
    std::memcpy(row + 8, &v, 4);
    return qvdb_write(db, "time", row, sizeof row);
}

// One writer process: its own channel row and the shared row, many times. Exits with the
// number of failed calls.
[[noreturn]] void writer(const char *db, int id, int rounds, int start_fd)
{
    char go;
    if (read(start_fd, &go, 1) < 0)
        _exit(100);
    int failures = 0;
    unsigned char own[kCamera] = {};
    for (int i = 0; i < rounds; i++) {
        int32_t key = id, val = i + 1;
        std::memcpy(own, &key, 4);
        std::memcpy(own + 4, &val, 4);
        if (qvdb_write(db, "camera", own, sizeof own) != 0 ||
            qvdb_transaction(db, bump_shared, const_cast<char *>(db)) != 0 ||
            set_param_int(db, "last", id) != 0 || get_param_int(db, "last", -1) < 0) {
            std::fprintf(stderr, "writer %d: %s\n", id, qvdb_last_error());
            failures++;
        }
    }
    _exit(failures > 99 ? 99 : failures);
}

TEST(QvdbProcesses, ManyWritersLoseNothing)
{
    QVDB_NEED_FORK_AND_THREADS();
    TempDb t;
    constexpr int kProcs = 32, kRounds = 20;
    ASSERT_EQ(qvdb_init_file(t.path()), 0);
    qvdb_close_all();
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> pids;
    for (int id = 0; id < kProcs; id++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(start[1]);
            writer(t.path(), id, kRounds, start[0]);
        }
        pids.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // every writer starts at once
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed calls in writer " << pid;
    }
    unsigned char row[kTime];
    ASSERT_EQ(qvdb_read(t.path(), "time", row, sizeof row, 0, 0), 0);
    int32_t shared;
    std::memcpy(&shared, row + 8, 4);
    EXPECT_EQ(shared, kProcs * kRounds);
    for (int id = 0; id < kProcs; id++) {
        unsigned char own[kCamera];
        ASSERT_EQ(qvdb_read(t.path(), "camera", own, sizeof own, id, 0), 0);
        int32_t val;
        std::memcpy(&val, own + 4, 4);
        EXPECT_EQ(val, kRounds) << "channel " << id;
    }
}

// Copies rows of byte n to all 64 channels for n = 1, 2, ... until killed. Writes one byte
// to ready_fd after its first copy.
[[noreturn]] void copier(const char *db, int ready_fd)
{
    unsigned char row[kCamera];
    for (int n = 1;; n++) {
        std::memset(row, n & 0xff, sizeof row);
        if (qvdb_copy(db, "camera", row, sizeof row, ~0ULL, 0) != 0)
            _exit(1);
        if (n == 1 && write(ready_fd, "r", 1) != 1)
            _exit(2);
    }
}

// Every channel holds the same copy: the bytes after the id word agree across the rows.
void expect_one_copy(const char *db, int round)
{
    std::vector<unsigned char> rows(kCamera * 64);
    int count = 0;
    ASSERT_EQ(qvdb_read_many(db, "camera", rows.data(), kCamera, 64, &count, 0), 0);
    ASSERT_EQ(count, 64);
    for (int ch = 1; ch < 64; ch++)
        ASSERT_EQ(std::memcmp(rows.data() + 4, rows.data() + ch * kCamera + 4, kCamera - 4), 0)
            << "round " << round << ": channel " << ch << " differs from channel 0";
}

// A journal left by a transaction that did not end starts with the journal magic; a
// finished one is absent or has its header zeroed.
bool journal_is_hot(const std::string &path)
{
    static const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    unsigned char head[8] = {};
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && std::memcmp(head, magic, sizeof head) == 0;
}

TEST(QvdbProcesses, CopyKilledMidwayLeavesAllOrNone)
{
    QVDB_NEED_FORK_AND_THREADS();
    TempDb t;
    unsigned char row[kCamera] = {};
    ASSERT_EQ(qvdb_copy(t.path(), "camera", row, sizeof row, ~0ULL, 0), 0);
    qvdb_close_all();
    std::string journal = qv_path(t.path()) + "-journal";
    std::mt19937 rng(12345);
    // Go on until a few kills have landed inside a transaction (slow machines and emulators
    // need more tries), each round checked all or none.
    int hot = 0;
    for (int round = 0; round < 400 && (round < 20 || hot < 3); round++) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            copier(t.path(), ready[1]);
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // Kill at an arbitrary point of the copies that follow.
        timespec ts = {0, static_cast<long>(std::uniform_int_distribution<int>(0, 20)(rng)) * 1000000L};
        nanosleep(&ts, nullptr);
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the copier stopped by itself";
        hot += journal_is_hot(journal);
        expect_one_copy(t.path(), round);
        qvdb_close_all();
    }
    // Without a kill inside a transaction this test proved nothing.
    EXPECT_GT(hot, 0);
}

} // namespace

/*
 * Exercises the front end's shared helpers against the real system: shell commands, lock files,
 * network interfaces and whole-file reads and writes, plus the check of camera type numbers. Tests
 * that touch files work in a TempDir of their own, so they leave nothing for each other. The lock
 * test needs a second process and steers it through two pipes, and the address test adapts to the
 * interfaces the machine has.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/alloc.h"
#include "webcgi/frontend/common_services.h"

namespace {

// Owns a fresh folder and removes it with its contents at the end of the scope. Do not copy it:
// the destructor of each copy would remove the same folder.
struct TempDir {
    std::string path;
    TempDir()
    {
        // mkdtemp writes the final name into this buffer, so it must be a writable array.
        char tmpl[] = "/tmp/qv.XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
    std::string file(const char *name) const { return path + "/" + name; }
};

TEST(WebSystem, ExitStatus)
{
    EXPECT_EQ(web_system("true"), 0);
    EXPECT_EQ(web_system("exit 1"), -1);
    // The shell kills itself here, so there is no exit status at all; that too must come back as
    // -1.
    EXPECT_EQ(web_system("kill -9 $$"), -1);
    EXPECT_EQ(web_system("/nonexistent/program"), -1);
    EXPECT_EQ(web_system(nullptr), -1);
}

TEST(FileLock, SecondHolderWaitsForUnlock)
{
    TempDir dir;
    std::string path = dir.file("cgilockfile");
    int fd = file_lock(path.c_str());
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);

    // Another process cannot take the lock while it is held, and gets it once it is freed.
    int probed[2], go[2];
    ASSERT_EQ(pipe(probed), 0);
    ASSERT_EQ(pipe(go), 0);
    // The lock belongs to a process, so a second attempt from this one would not be held up; only
    // a child can show the conflict.
    pid_t child = fork();
    if (child == 0) {
        int probe = open(path.c_str(), O_RDWR);
        // F_TLOCK returns at once instead of waiting, so a failure means the parent holds the
        // lock.
        int busy = lockf(probe, F_TLOCK, 0) != 0;
        close(probe);
        char c = 'p';
        // The child reports that it has probed, then waits. The parent unlocks only after that
        // report, otherwise the probe could find the lock already free.
        if (write(probed[1], &c, 1) != 1 || read(go[0], &c, 1) != 1)
            _exit(3);
        int cfd = file_lock(path.c_str());
        // _exit skips destructors; a normal return would let the child's copy of dir delete the
        // folder the parent still uses.
        _exit(busy && cfd >= 0 && file_unlock(cfd) == 0 ? 0 : 1);
    }
    // With the parent's own write end closed, the read below ends if the child dies early instead
    // of waiting forever.
    close(probed[1]);
    close(go[0]);
    char c;
    ASSERT_EQ(read(probed[0], &c, 1), 1);
    EXPECT_EQ(file_unlock(fd), 0);
    ASSERT_EQ(write(go[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(probed[0]);
    close(go[1]);
}

TEST(FileLock, RefusesLinksAndNulls)
{
    TempDir dir;
    std::string target = dir.file("victim");
    std::string link = dir.file("lock");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(file_lock(link.c_str()), -1);
    EXPECT_NE(access(target.c_str(), F_OK), 0);  // nothing created through the link
    EXPECT_EQ(file_lock(nullptr), -1);
    EXPECT_EQ(file_unlock(-5), -5);
}

TEST(MacAddr, FallbackForMissingInterface)
{
    unsigned char mac[6];
    EXPECT_EQ(get_if_hwaddr("qvnoif0", mac), -1);
    EXPECT_EQ(get_if_hwaddr(nullptr, mac), -1);
    char mac0[18], mac1[18];
    ASSERT_EQ(get_mac_addr(mac0, mac1), 0);
    // Whatever this machine has, both are well-formed; a missing port gets its fixed text.
    for (const char *m : {mac0, mac1}) {
        ASSERT_EQ(std::strlen(m), 17u);
        // Every third character, at 2, 5, 8, 11 and 14, must be a colon. strchr also matches a
        // terminating null, which the length check above rules out.
        for (int i = 0; i < 17; i++)
            EXPECT_TRUE(i % 3 == 2 ? m[i] == ':' : std::strchr("0123456789ABCDEF", m[i]) != nullptr) << m;
    }
    if (get_if_hwaddr("eth1", mac) != 0) {
        EXPECT_STREQ(mac1, "02:5A:7E:41:D3:11");
    }
    if (get_if_hwaddr("eth0", mac) != 0) {
        EXPECT_STREQ(mac0, "02:5A:7E:41:D3:10");
    } else {
        char want[18];
        snprintf(want, sizeof want, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                 mac[4], mac[5]);
        EXPECT_STREQ(mac0, want);
    }
}

TEST(FileData, WriteThenReadWhole)
{
    TempDir dir;
    std::string path = dir.file("oem.bin");
    const char data[] = {'a', '\0', 'b', '\n', 'c'};
    ASSERT_EQ(qv_wirte_file_data(path.c_str(), data, sizeof data), 0);
    int len = -1;
    char *buf = qv_get_file_data(path.c_str(), &len);
    ASSERT_NE(buf, nullptr);
    ASSERT_EQ(len, 5);
    EXPECT_EQ(std::memcmp(buf, data, 5), 0);
    // The buffer belongs to the caller, who releases it with __qv_free.
    __qv_free(buf, __FILE__, __LINE__);

    // Rewriting truncates.
    ASSERT_EQ(qv_wirte_file_data(path.c_str(), "xy", 2), 0);
    buf = qv_get_file_data(path.c_str(), &len);
    ASSERT_EQ(len, 2);
    __qv_free(buf, __FILE__, __LINE__);

    ASSERT_EQ(qv_wirte_file_data(path.c_str(), "", 0), 0);
    buf = qv_get_file_data(path.c_str(), &len);
    // An empty file gives a buffer and length 0; a null pointer is kept for failures.
    EXPECT_NE(buf, nullptr);
    EXPECT_EQ(len, 0);
    __qv_free(buf, __FILE__, __LINE__);
}

TEST(FileData, Failures)
{
    TempDir dir;
    // The 7 is there to be overwritten: a failed read must set the length to 0.
    int len = 7;
    EXPECT_EQ(qv_get_file_data(dir.file("missing").c_str(), &len), nullptr);
    EXPECT_EQ(len, 0);
    len = 7;
    EXPECT_EQ(qv_get_file_data(nullptr, &len), nullptr);
    EXPECT_EQ(len, 0);
    // A pipe has no size to learn: refused, not read as garbage.
    std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Holding both ends open keeps an open for reading from blocking until a writer comes.
    int keep = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    len = 7;
    EXPECT_EQ(qv_get_file_data(fifo.c_str(), &len), nullptr);
    EXPECT_EQ(len, 0);
    close(keep);

    EXPECT_EQ(qv_wirte_file_data(dir.file("no/such/dir").c_str(), "x", 1), -1);
    EXPECT_EQ(qv_wirte_file_data(dir.file("f").c_str(), nullptr, 3), -1);
    // A full device takes fewer bytes than asked.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(qv_wirte_file_data("/dev/full", "abc", 3), -1);
    }
}

TEST(Lpr, CameraTypes)
{
    // 10 and 15 are the direct neighbours of the accepted range 11 to 14 and pin both its ends.
    for (int t : {10, 15, 0, -1})
        EXPECT_EQ(on_cgi_is_qv_lpr(t), 0) << t;
    for (int t : {11, 12, 13, 14})
        EXPECT_EQ(on_cgi_is_qv_lpr(t), 1) << t;
}

} // namespace

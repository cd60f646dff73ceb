/*
 * Wraps POSIX file calls so that callers get whole transfers or -1. Both file writers go through
 * qv_write_all, which resumes after short writes and signals. The plain writer truncates the
 * target in place, so a failure can leave it incomplete; the atomic one touches the target only by
 * its final rename.
 */
#include "common/fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int qv_write_all(int fd, const void *data, size_t len)
{
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}

long qv_read_full(int fd, void *data, size_t len)
{
    char *p = static_cast<char *>(data);
    size_t got = 0;
    while (got < len) {
        ssize_t n = ::read(fd, p + got, len - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file is no error: a result below len tells the caller the data ran out.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<long>(got);
}

int qv_read_file(const char *path, std::string *out)
{
    if (!path || !out)
        return -1;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Cleared only after a successful open; a later read error leaves the part read so far in
    // *out.
    out->clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return -1;
        }
        if (n == 0)
            break;
        out->append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}

int qv_write_file(const char *path, const void *data, size_t len, unsigned mode)
{
    if (!path || (!data && len))
        return -1;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    int rc = qv_write_all(fd, data, len);
    if (::close(fd) != 0)
        rc = -1;
    return rc;
}

int qv_write_file_atomic(const char *path, const void *data, size_t len, unsigned mode)
{
    if (!path || (!data && len))
        return -1;
    // Being in the target's own directory keeps the rename within one file system.
    std::string tmp = std::string(path) + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return -1;
    // mkstemp creates the file with mode 0600, hence the fchmod. The sync comes before the rename
    // so that the new name does not reach the disk ahead of its data.
    int rc = ::fchmod(fd, mode) == 0 && qv_write_all(fd, data, len) == 0 && ::fsync(fd) == 0
                 ? 0
                 : -1;
    if (::close(fd) != 0)
        rc = -1;
    if (rc == 0 && ::rename(tmp.c_str(), path) != 0)
        rc = -1;
    if (rc != 0)
        ::unlink(tmp.c_str());
    return rc;
}

int qv_mkdirs(const char *path, unsigned mode)
{
    if (!path || !*path)
        return -1;
    std::string p(path);
    // Starting at 1 skips the empty prefix of an absolute path: "/a/b" makes "/a", then "/a/b".
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string part = p.substr(0, i);
            if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
                return -1;
        }
    }
    // EEXIST also arises when a plain file has the name, so the final path is checked to be a
    // directory.
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

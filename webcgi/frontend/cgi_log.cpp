#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/fileio.h"
#include "common/paths.h"
#include "webcgi/frontend/cgi_log.h"

#define CGI_LOG_LINE 2048
// The log shares its partition with the database: it is rotated once past this size.
#define CGI_LOG_ROTATE_BYTES (512 * 1024)

static int open_locked(const std::string &path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

int cgi_log(const char *file, int line, const char *func, const char *fmt, ...)
{
    char msg[CGI_LOG_LINE];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    // One message, one line: a CR or LF in it must not start a line of its own.
    for (char *p = msg; *p; ++p)
        if (*p == '\r' || *p == '\n')
            *p = ' ';

    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%4d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    char text[CGI_LOG_LINE];
    int n = std::snprintf(text, sizeof text, "[oran debug] %s  %s:%d in %s: %s\n", stamp, file ? file : "",
                          line, func ? func : "", msg);
    if (n < 0)
        return -1;
    if (n >= CGI_LOG_LINE) {
        // Cut, but still one line.
        n = CGI_LOG_LINE - 1;
        text[n - 1] = '\n';
    }

    std::string path = qv_path(qvpath::kCgiLog);
    int fd = open_locked(path);
    if (fd < 0)
        return -1;
    struct stat open_st, path_st;
    if (::fstat(fd, &open_st) == 0 && open_st.st_size >= CGI_LOG_ROTATE_BYTES &&
        ::stat(path.c_str(), &path_st) == 0 && path_st.st_ino == open_st.st_ino) {
        // Under the lock, and only if nobody rotated it meanwhile.
        ::rename(path.c_str(), (path + ".1").c_str());
        ::close(fd);
        fd = open_locked(path);
        if (fd < 0)
            return -1;
    }
    int rc = qv_write_all(fd, text, static_cast<size_t>(n));
    ::close(fd);
    return rc == 0 ? 0 : -1;
}

#include "webcgi/status/file_download.h"

#include <cstdio>
#include <string>

#include "common/fileio.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_env.h"

namespace {

// An answer kind the writer adds no header to: the text is the header.
constexpr int kAnswerOwnHeader = 2;

} // namespace

int sys_stream_download(int fd, const char *name)
{
    std::string head = "Content-Type:application/octet-stream\r\nContent-Disposition: attachment; filename= ";
    head += name;
    head += "\r\n\r\n";
    if (cgi_writeback_webserver(kAnswerOwnHeader, head.c_str()) != 0)
        return -1;
    FILE *out = cgi_out();
    char buf[65536];
    long n;
    while ((n = qv_read_full(fd, buf, sizeof buf)) > 0)
        std::fwrite(buf, 1, static_cast<size_t>(n), out);
    std::fflush(out);
    return n < 0 ? -1 : 0;
}

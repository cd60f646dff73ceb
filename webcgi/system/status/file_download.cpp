/*
 * Copies an open stream to the CGI output in blocks of up to 4095 bytes, starting at its current
 * position and leaving it open.
 */
#include "webcgi/system/status/file_download.h"

#include "webcgi/frontend/cgi_env.h"

void sys_stream_download(FILE *f, const char *name)
{
    FILE *out = cgi_out();
    std::fprintf(out, "Content-Type:application/octet-stream\r\n");
    std::fprintf(out, "Content-Disposition: attachment; filename= %s\r\n\r\n", name);
    char buf[4095];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        std::fwrite(buf, 1, n, out);
    std::fflush(out);
}

#pragma once
// The debug log "/mnt/nand/cgi_log.txt": one line per message, rotated past 512 KiB.

int cgi_log(const char *file, int line, const char *func, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
#define CGI_LOG(...) cgi_log(__FILE__, __LINE__, "", __VA_ARGS__)

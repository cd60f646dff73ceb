#pragma once
// A file answered as a download (the capture archive, the certificate request).

#include <cstdio>

// Writes the download headers naming name, then the rest of f, and flushes.
void sys_stream_download(FILE *f, const char *name);

#pragma once
// A file answered as a download (the capture archive, the certificate request, the
// diagnostic package, the exported profile).

// Takes the request's one answer with the download headers naming name, then writes the
// rest of fd and flushes. -1: the request was already answered (nothing written) or the
// file could not be read to its end.
int sys_stream_download(int fd, const char *name);

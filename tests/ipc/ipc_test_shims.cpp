// Stand-in answer writer for the client's tests until the front end's own writer is linked;
// weak, so the real one wins as soon as it is there.

#include <cstdio>

#include "webcgi/frontend/answer.h"

__attribute__((weak)) int cgi_writeback_webserver(int kind, const char *text)
{
    if (!text)
        return -1;
    std::printf("Content-type: %s\r\n\r\n%s", kind == CGI_ANSWER_JSON ? "application/json" : "text/plain", text);
    std::fflush(stdout);
    return 0;
}

#include <csignal>
#include <cstdio>

#include "webcgi/frontend/request.h"

int main(int, char **)
{
    // A web server may start us with SIGCHLD ignored; the exit statuses of the programs
    // that handlers run would then be lost.
    std::signal(SIGCHLD, SIG_DFL);
    return cgi_process_request(stdin, stdout);
}

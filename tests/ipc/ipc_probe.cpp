// A CGI process in miniature for the concurrency test: asks request 3226 with its own id,
// checks the answer meant for it, then sends an operation-log record without waiting and
// exits at once; odd ids exit with the client still open, as a handler that forgot to stop
// it would. Exit status 0 when the answer was its own.

#include <cstdlib>
#include <cstring>

#include "webcgi/frontend/ipc.h"

static int32_t g_answer = -1;

static void on_probe_ipc_callback(int, const sock_msg_head *head, const void *payload)
{
    if (head->code != 3226 + 5000 || head->len < 4)
        return;
    std::memcpy(&g_answer, payload, 4);
    cgi_callback_done(1);
}

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    int32_t id = std::atoi(argv[1]);
    cgi_start_ipc(on_probe_ipc_callback, 3226, 4, &id, 0);
    cgi_stop_ipc();
    int ok = cgi_callback_result() == 1 && g_answer == 100 + id;
    cgi_start_ipc(on_probe_ipc_callback, 3485, 4, &id, 1);
    if (id % 2 == 0)
        cgi_stop_ipc();
    return ok ? 0 : 1;
}

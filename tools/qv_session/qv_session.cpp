// Creates a session in the runtime store for a user and prints its id, for the demo and
// for checks from outside until the login resource creates them.
//
//   qv_session USER_NAME USER_TYPE [USER_ID]     (honours QV_SIM_ROOT)

#include <cstdio>
#include <cstdlib>

#include "webcgi/frontend/session.h"

static int parse_int(const char *text, int *out)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < -2147483647L || v > 2147483647L)
        return -1;
    *out = static_cast<int>(v);
    return 0;
}

int main(int argc, char **argv)
{
    int type = 0, id = 0;
    if (argc < 3 || argc > 4 || !argv[1][0] || parse_int(argv[2], &type) != 0 ||
        (argc == 4 && parse_int(argv[3], &id) != 0)) {
        std::fprintf(stderr, "usage: %s USER_NAME USER_TYPE [USER_ID]\n", argv[0]);
        return 2;
    }
    char sid[CGI_SESSION_ID_LEN + 1];
    if (cgi_session_create(nullptr, argv[1], id, type, 0, sid) != 0) {
        std::perror("qv_session: cannot write the session store");
        return 1;
    }
    std::printf("%s\n", sid);
    return 0;
}

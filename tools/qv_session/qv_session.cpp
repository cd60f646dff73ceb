// Creates a session in the runtime store for a user of the configuration database and
// prints its id, for the demo and for checks from outside the pages.
//
//   qv_session USER_NAME [USER_TYPE [USER_ID]]     (honours QV_SIM_ROOT)
//
// The user's row must be in use and allowed to log in; a type or id given must be the
// row's.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "common/tool_args.h"
#include "platform/qvdb/qvdb_system.h"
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

static const char kUsage[] = "usage: qv_session USER_NAME [USER_TYPE [USER_ID]]\n";

int main(int argc, char **argv)
{
    int rc = qv_tool_args(argc, argv, kUsage);
    if (rc >= 0)
        return rc;
    int type = -1, id = -1;
    if (argc < 2 || argc > 4 || !argv[1][0] || (argc >= 3 && parse_int(argv[2], &type) != 0) ||
        (argc == 4 && parse_int(argv[3], &id) != 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    user_info row;
    std::memset(&row, 0, sizeof row);
    row.id = -1;
    if (read_user_by_name(qvpath::kDatabase, &row, argv[1]) != 0 || row.enable == 0 ||
        row.type < 0 || row.type >= QV_USER_NO_LOGIN || (argc >= 3 && type != row.type) ||
        (argc == 4 && id != row.id)) {
        std::fprintf(stderr, "qv_session: no user %s that may log in (with that type and id)\n", argv[1]);
        return 1;
    }
    char sid[CGI_SESSION_ID_LEN + 1];
    if (cgi_session_create(nullptr, row.name, row.id, row.type, 0, sid) != 0) {
        std::perror("qv_session: cannot write the session store");
        return 1;
    }
    std::printf("%s\n", sid);
    return 0;
}

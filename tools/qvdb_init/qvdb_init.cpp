// qvdb_init PATH [--admin NAME MD5]: creates the configuration database file PATH (a real
// path) with its schema and the default rows of every fixed row kind. Rows already stored
// are kept. With --admin, user row 0 becomes an enabled administrator NAME whose password
// digest is MD5 (32 hex digits): the recorder ships with no built-in account.

#include <cstdio>
#include <cstring>

#include "common/tool_args.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_system.h"

int main(int argc, char **argv)
{
    static const char kUsage[] = "usage: qvdb_init PATH [--admin NAME MD5]\n";
    static const qv_tool_option kOptions[] = {{"--admin", 2}};
    int rc = qv_tool_args(argc, argv, kUsage, kOptions);
    if (rc >= 0)
        return rc;
    bool admin = argc == 5 && std::strcmp(argv[2], "--admin") == 0;
    if ((argc != 2 && !admin) || !argv[1][0]) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (admin && (!argv[3][0] || std::strlen(argv[3]) > QV_USER_NAME_MAX || !user_digest_valid(argv[4]))) {
        std::fprintf(stderr, "qvdb_init: NAME must have 1 to %d characters and MD5 32 hex digits\n",
                     QV_USER_NAME_MAX);
        return 2;
    }
    if (qvdb_init_file(argv[1]) != 0) {
        std::fprintf(stderr, "qvdb_init: %s: %s\n", argv[1], qvdb_last_error());
        return 1;
    }
    // Named defaults of the camera settings.
    if (qvdb_camera_defaults(argv[1]) != 0 || (admin && write_admin_user(argv[1], argv[3], argv[4]) != 0)) {
        std::fprintf(stderr, "qvdb_init: %s: %s\n", argv[1], qvdb_last_error());
        return 1;
    }
    qvdb_close_all();
    return 0;
}

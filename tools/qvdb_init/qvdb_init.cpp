// qvdb_init PATH: creates the configuration database file PATH (a real path) with its schema
// and the default rows of every fixed row kind. Rows already stored are kept.

#include <cstdio>

#include "platform/qvdb/qvdb.h"

int main(int argc, char **argv)
{
    if (argc != 2 || !argv[1][0]) {
        std::fprintf(stderr, "usage: qvdb_init PATH\n");
        return 2;
    }
    if (qvdb_init_file(argv[1]) != 0) {
        std::fprintf(stderr, "qvdb_init: %s: %s\n", argv[1], qvdb_last_error());
        return 1;
    }
    qvdb_close_all();
    return 0;
}

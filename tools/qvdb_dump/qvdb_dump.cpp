// qvdb_dump PATH [KIND]: prints the rows of the configuration database file PATH (a real
// path), or only those of one row kind or table name, and the named parameters when no
// KIND is given. A row prints as its keys, its size and its bytes in hex up to the last
// word that is not zero.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "platform/qvdb/qvdb.h"

namespace {

void print_hex(const unsigned char *b, int n)
{
    int end = n;
    while (end > 0 && b[end - 1] == 0)
        end--;
    end = (end + 3) / 4 * 4;
    if (end > n)
        end = n;
    for (int i = 0; i < end; i++) {
        if (i && i % 4 == 0)
            std::putchar(' ');
        std::printf("%02x", b[i]);
    }
    std::putchar('\n');
}

int dump_rows(sqlite3 *db, const char *kind)
{
    const char *sql = kind ? "SELECT kind,k1,k2,k3,data FROM qv_rows WHERE kind=?1 ORDER BY k1,k2,k3"
                           : "SELECT kind,k1,k2,k3,data FROM qv_rows ORDER BY kind,k1,k2,k3";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    if (kind)
        sqlite3_bind_text(st, 1, kind, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        int n = sqlite3_column_bytes(st, 4);
        std::printf("%s %d %d %d [%d] ", sqlite3_column_text(st, 0), sqlite3_column_int(st, 1),
                    sqlite3_column_int(st, 2), sqlite3_column_int(st, 3), n);
        print_hex(static_cast<const unsigned char *>(sqlite3_column_blob(st, 4)), n);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? 0 : -1;
}

int dump_named(sqlite3 *db, const char *kind)
{
    const char *sql = kind
                          ? "SELECT kind,name,k1,data FROM qv_named_rows WHERE kind=?1 ORDER BY name,k1"
                          : "SELECT kind,name,k1,data FROM qv_named_rows ORDER BY kind,name,k1";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    if (kind)
        sqlite3_bind_text(st, 1, kind, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        int n = sqlite3_column_bytes(st, 3);
        std::printf("%s \"%s\" %d [%d] ", sqlite3_column_text(st, 0), sqlite3_column_text(st, 1),
                    sqlite3_column_int(st, 2), n);
        print_hex(static_cast<const unsigned char *>(sqlite3_column_blob(st, 3)), n);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? 0 : -1;
}

int dump_params(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key,value FROM qv_params ORDER BY key", -1, &st, nullptr) !=
        SQLITE_OK)
        return -1;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        std::printf("param %s = \"%s\"\n", sqlite3_column_text(st, 0), sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? 0 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3 || !argv[1][0]) {
        std::fprintf(stderr, "usage: qvdb_dump PATH [KIND]\n");
        return 2;
    }
    const char *kind = argc == 3 ? argv[2] : nullptr;
    if (kind && !qvdb_kind_find(kind)) {
        std::fprintf(stderr, "qvdb_dump: unknown kind or table: %s\n", kind);
        return 2;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "qvdb_dump: %s: %s\n", argv[1], db ? sqlite3_errmsg(db) : "no memory");
        sqlite3_close(db);
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    // One read transaction: the dump is one snapshot even while others write.
    int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
    if (rc == 0)
        rc = dump_rows(db, kind);
    if (rc == 0)
        rc = dump_named(db, kind);
    if (rc == 0 && !kind)
        rc = dump_params(db);
    if (rc != 0)
        std::fprintf(stderr, "qvdb_dump: %s: %s\n", argv[1], sqlite3_errmsg(db));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == 0 ? 0 : 1;
}

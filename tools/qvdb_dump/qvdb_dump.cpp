// qvdb_dump PATH [KIND]: prints the rows of the configuration database file PATH (a real
// path), or only those of one row kind or table name, and the named parameters when no
// KIND is given. A row prints as its keys, its size and its bytes in hex up to the last
// word that is not zero.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

#include "common/tool_args.h"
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

// A text column; the file may come from anywhere, so a NULL prints as empty.
const char *text(sqlite3_stmt *st, int col)
{
    const unsigned char *t = sqlite3_column_text(st, col);
    return t ? reinterpret_cast<const char *>(t) : "";
}

void print_row(sqlite3_stmt *st)
{
    int n = sqlite3_column_bytes(st, 4);
    std::printf("%s %d %d %d [%d] ", text(st, 0), sqlite3_column_int(st, 1),
                sqlite3_column_int(st, 2), sqlite3_column_int(st, 3), n);
    print_hex(static_cast<const unsigned char *>(sqlite3_column_blob(st, 4)), n);
}

void print_named(sqlite3_stmt *st)
{
    int n = sqlite3_column_bytes(st, 3);
    std::printf("%s \"%s\" %d [%d] ", text(st, 0), text(st, 1), sqlite3_column_int(st, 2), n);
    print_hex(static_cast<const unsigned char *>(sqlite3_column_blob(st, 3)), n);
}

void print_param(sqlite3_stmt *st)
{
    std::printf("param %s = \"%s\"\n", text(st, 0), text(st, 1));
}

// What one dump prints: every row of sql_all, or the rows of one kind by sql_kind (whose
// ?1 is the kind); a section without sql_kind prints only when no kind is given.
struct Section {
    const char *sql_all;
    const char *sql_kind;
    void (*print)(sqlite3_stmt *st);
};

const Section kSections[] = {
    {"SELECT kind,k1,k2,k3,data FROM qv_rows ORDER BY kind,k1,k2,k3",
     "SELECT kind,k1,k2,k3,data FROM qv_rows WHERE kind=?1 ORDER BY k1,k2,k3", print_row},
    {"SELECT kind,name,k1,data FROM qv_named_rows ORDER BY kind,name,k1",
     "SELECT kind,name,k1,data FROM qv_named_rows WHERE kind=?1 ORDER BY name,k1", print_named},
    {"SELECT key,value FROM qv_params ORDER BY key", nullptr, print_param},
};

int dump(sqlite3 *db, const Section &s, const char *kind)
{
    if (kind && !s.sql_kind)
        return 0;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, kind ? s.sql_kind : s.sql_all, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    if (kind)
        sqlite3_bind_text(st, 1, kind, -1, SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        s.print(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? 0 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    static const char kUsage[] = "usage: qvdb_dump PATH [KIND]\n";
    int rc = qv_tool_args(argc, argv, kUsage);
    if (rc >= 0)
        return rc;
    if (argc < 2 || argc > 3 || !argv[1][0]) {
        std::fputs(kUsage, stderr);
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
    rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
    for (const Section &s : kSections)
        if (rc == 0)
            rc = dump(db, s, kind);
    if (rc != 0)
        std::fprintf(stderr, "qvdb_dump: %s: %s\n", argv[1], sqlite3_errmsg(db));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == 0 ? 0 : 1;
}

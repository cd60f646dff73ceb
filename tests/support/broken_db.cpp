#include "tests/support/broken_db.h"

#include <sqlite3.h>

namespace {

int exec(const std::string &db, const char *sql)
{
    sqlite3 *h = nullptr;
    int rc = sqlite3_open(db.c_str(), &h);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(h, 5000);
        rc = sqlite3_exec(h, sql, nullptr, nullptr, nullptr);
    }
    sqlite3_close(h);
    return rc == SQLITE_OK ? 0 : -1;
}

} // namespace

// The tables go behind views of the same names: a row of the wrong size reads as a failure,
// and a view cannot be written. Parameters stay readable.
int qv_test_break_database(const std::string &db)
{
    return exec(db, "BEGIN;"
                    "ALTER TABLE qv_rows RENAME TO qv_rows_kept;"
                    "CREATE VIEW qv_rows AS SELECT kind, k1, k2, k3,"
                    " CASE WHEN kind = 'user' THEN data ELSE x'00' END AS data FROM qv_rows_kept;"
                    "ALTER TABLE qv_named_rows RENAME TO qv_named_rows_kept;"
                    "CREATE VIEW qv_named_rows AS SELECT kind, name, k1, x'00' AS data FROM qv_named_rows_kept;"
                    "ALTER TABLE qv_params RENAME TO qv_params_kept;"
                    "CREATE VIEW qv_params AS SELECT key, value FROM qv_params_kept;"
                    "COMMIT;");
}

int qv_test_mend_database(const std::string &db)
{
    return exec(db, "BEGIN;"
                    "DROP VIEW qv_rows; ALTER TABLE qv_rows_kept RENAME TO qv_rows;"
                    "DROP VIEW qv_named_rows; ALTER TABLE qv_named_rows_kept RENAME TO qv_named_rows;"
                    "DROP VIEW qv_params; ALTER TABLE qv_params_kept RENAME TO qv_params;"
                    "COMMIT;");
}

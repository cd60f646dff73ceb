#pragma once
// Configuration database: settings kept as typed rows (the exact bytes of fixed records),
// rows keyed by a text, and named parameters, in one SQLite file per database path.
//
// Every function takes the database's device path first ("/mnt/nand/app/ruzo.db"); it is
// mapped to the real file when the connection opens. Unless a comment says otherwise a
// function returns 0 on success and -1 on failure, never a silent failure: a caller that
// sees -1 knows nothing was stored. Every function may be called from several threads of
// one process (the socket library's receiver thread and the main thread) and from many
// processes at once; a write or copy is one transaction, so it lands whole or not at all.
//
// Rows are addressed by a kind name from the kind table ("camera", "alarm_audio_file", ...)
// or by a table name from the fixed whitelist ("motion_white_led_params", ...), which names
// the kind of rows the table holds. Names never become SQL text: they are bound values.

// How the typed operations sit on these (each a few lines in a wrapper):
//   read_X(db, row, ch) / write_X(db, row)            qvdb_read / qvdb_write
//   read_Xs(db, rows, &count)                         qvdb_read_many
//   write_Xs(db, rows, n, mask)                       qvdb_write_many
//   copy_X(db, row, mask)                             qvdb_copy
//   rows of a table and source (white LED, warning light):
//     read_..._params(db, rows, {id, table}, &count)  qvdb_read_set(table, ..., id, 0)
//     write_..._params_all(db, rows, table, id)       qvdb_replace_set(table, ..., id, 0)
//   a table's schedule or HTTP row of a source        qvdb_read / qvdb_write_key (table, id)
//   event PTZ rows of a type and source               *_set("event_ptz_param", ..., id, type)

#include <cstddef>
#include <cstdint>

// One key of a row kind: a 32-bit int inside the row (offset >= 0) or a number given by the
// caller only (offset -1), and its valid range.
struct qvdb_key_field {
    int32_t offset;
    int32_t min;
    int32_t max;
};

// One entry of the kind table.
struct qvdb_kind {
    const char *name;
    uint32_t size;          // record size in bytes
    int32_t nkeys;          // number of numeric keys (0, 1 or 2: k1, k2)
    qvdb_key_field key[2];
    int32_t fixed;          // 1: a row exists for every key in range; a missing one reads as
                            //    its default row (zeros with the key fields set)
    int32_t set_max;        // > 0: a key holds a set of up to set_max rows (a source's rows)
    int32_t named;          // 1: rows are keyed by a text (users, plates), not by numbers
    int32_t table_only;     // 1: rows live only under whitelisted table names of this kind
    void (*defaults)(void *row, int32_t k1, int32_t k2); // further named defaults, or null
};

// ---- Kind table and table-name whitelist ----

// The kind for a kind name or a whitelisted table name; null when the name is unknown.
// The row operations refuse a table-only kind's own name: it holds no rows of its own.
const qvdb_kind *qvdb_kind_find(const char *name);

// The kind name of the rows a whitelisted table holds ("white_led_param", ...); null when
// table is not on the whitelist (a kind name is not a table name).
const char *qvdb_table_kind(const char *table);

// Walks the kind table: entry i, or null past the end.
const qvdb_kind *qvdb_kind_at(int i);

// Walks every whitelisted table name (patterns expanded): writes name i into out and
// returns 0, or -1 past the end or when out is too small.
int qvdb_table_at(int i, char *out, size_t size);

// Fills row (kind->size bytes) with the default row of the key (k1, k2).
void qvdb_default_row(const qvdb_kind *kind, void *row, int32_t k1, int32_t k2);

// ---- Rows keyed by numbers ----
// size must be the kind's record size. kind may be a whitelisted table name.

// Reads the row of (k1, k2). A missing row of a fixed kind reads as its default row (0);
// a missing row of any other kind returns -1 and leaves row untouched. A key out of range
// returns -1 and leaves row untouched.
int qvdb_read(const char *db, const char *kind, void *row, size_t size, int32_t k1, int32_t k2);

// Stores row under the keys in its key fields (a key the caller gives only, offset -1,
// is taken as 0). Refuses a key out of range.
int qvdb_write(const char *db, const char *kind, const void *row, size_t size);

// Stores row under (k1, k2) as given, key fields untouched. Refuses keys out of range.
int qvdb_write_key(const char *db, const char *kind, const void *row, size_t size, int32_t k1,
                   int32_t k2);

// Reads the rows of every k1 with the given k2 into rows (up to max rows of size bytes).
// Fixed kinds: row i is key k1 = min + i, defaults filled in, *count = the rows filled.
// Other kinds: the stored rows in key order, *count = the rows filled. count may be null.
int qvdb_read_many(const char *db, const char *kind, void *rows, size_t size, int max,
                   int *count, int32_t k2);

// For every bit n set in mask with n in range and n - min < n_rows: stores rows[n - min]
// under (n, k2) with its key fields set to them. One transaction.
int qvdb_write_many(const char *db, const char *kind, const void *rows, size_t size, int n_rows,
                    uint64_t mask, int32_t k2);

// Stores a copy of row under (n, k2), key fields set, for every bit n of mask in range of
// k1 (bits out of range are skipped). One transaction.
int qvdb_copy(const char *db, const char *kind, const void *row, size_t size, uint64_t mask,
              int32_t k2);

// Removes the row (or the whole set) of (k1, k2); a fixed kind's row reads as its default
// again afterwards. Removing a missing row is not a failure.
int qvdb_delete(const char *db, const char *kind, int32_t k1, int32_t k2);

// ---- Sets of rows per source (kinds with set_max > 0) ----

// Reads the set of (k1, k2): row i of the set into rows[i] (at most max rows); *count =
// 1 + the last stored index (0 for an empty set, rows untouched). count may be null.
int qvdb_read_set(const char *db, const char *kind, void *rows, size_t size, int max,
                  int *count, int32_t k1, int32_t k2);

// Replaces the set of (k1, k2) by rows[0..n_rows-1] (at most set_max), key fields set to
// (k1, k2). Trailing rows whose bytes are all zero apart from their key fields are not
// stored, so the set reads back with the rows the caller filled. One transaction.
int qvdb_replace_set(const char *db, const char *kind, const void *rows, size_t size, int n_rows,
                     int32_t k1, int32_t k2);

// replace_set for every source n whose bit is set in mask (in range of k1). One transaction.
int qvdb_copy_set(const char *db, const char *kind, const void *rows, size_t size, int n_rows,
                  uint64_t mask, int32_t k2);

// ---- Rows keyed by a text (kinds with named = 1) ----
// Names are 1 to 255 bytes.

// Reads the row of name; -1 and row untouched when there is none.
int qvdb_read_named(const char *db, const char *kind, const char *name, void *row, size_t size);

// Stores row under name, replacing the row of the same name.
int qvdb_write_named(const char *db, const char *kind, const char *name, const void *row,
                     size_t size);

// Removes the row of name (a missing row is not a failure).
int qvdb_delete_named(const char *db, const char *kind, const char *name);

// Reads the rows of the kind in name order (at most max); *count = the rows filled.
int qvdb_read_named_all(const char *db, const char *kind, void *rows, size_t size, int max,
                        int *count);

// ---- Several operations as one transaction ----

// Runs fn(ctx) inside one write transaction on db: every qvdb call on the same db that fn
// makes from this thread joins it. Commits when fn returns 0, rolls back otherwise (and
// returns -1). Other threads' calls on db wait until it ends.
int qvdb_transaction(const char *db, int (*fn)(void *ctx), void *ctx);

// ---- Named parameters ----
// Values are texts; get_param_int parses them as decimal numbers.

// The stored integer, or def when the key is absent, is not a decimal int or the database
// cannot be read.
int get_param_int(const char *db, const char *key, int def);

// The stored text (or def when the key is absent) cut to size - 1 bytes and NUL-terminated.
// On a failed read buf gets def and the result is -1.
int get_param_value(const char *db, const char *key, char *buf, int size, const char *def);

int set_param_int(const char *db, const char *key, int value);
int set_param_value(const char *db, const char *key, const char *value);

// ---- Column patch ----

// Sets the 32-bit int column of table to value in every row whose key bit is set in mask
// (the row read or defaulted, patched, stored; one transaction). Only the whitelisted
// {table, column} pairs and the key column "id" are accepted.
int copy_table_column_int(const char *db, const char *table, const char *column, int value,
                          uint64_t mask, const char *key_column);

// ---- Files and connections ----

// Creates the schema and stores every fixed kind's default rows that are missing (table
// kinds excepted: their rows are made on first write). Existing rows are kept.
int qvdb_init_file(const char *db);

// Which file a database is and how often it has been changed: equal stamps mean that no
// transaction has committed between the two reads, so what was read before still holds.
struct qvdb_stamp {
    uint64_t dev, ino;     // the file
    int64_t mtime_ns;      // its last write
    uint32_t changes;      // the file's change counter, raised by every commit
    uint32_t reserved;
};

// The database's stamp without opening a connection (a file open and a 100-byte read). -1
// when there is none to trust: no file, not a database, or a journal mode whose commits do
// not raise the counter.
int qvdb_read_stamp(const char *db, qvdb_stamp *out);

// Closes this process's connections (tests and tools; they reopen on the next call).
void qvdb_close_all(void);

// The last failure's message for this thread ("" when none).
const char *qvdb_last_error(void);

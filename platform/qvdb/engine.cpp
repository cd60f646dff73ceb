// The configuration database engine: connections, transactions and the generic row,
// named-row and parameter operations over SQLite.
//
// One connection per database file per process, opened on first use and guarded by its own
// recursive mutex, so the socket library's receiver thread and the main thread can both
// call in. Writes queue (see queue_enter), take the write lock up front (BEGIN IMMEDIATE)
// and wait out other processes for up to 5 s; a read is one statement, so it sees one
// snapshot.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/clock.h"
#include "common/fileio.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_impl.h"

namespace {

enum Stmt {
    S_BEGIN,
    S_SCHEMA_VERSION,
    S_BEGIN_IMMEDIATE,
    S_COMMIT,
    S_ROLLBACK,
    S_ROW_GET,
    S_ROW_PUT,
    S_ROW_PUT_NEW,
    S_ROWS_BY_K2,
    S_SET_GET,
    S_ROW_DELETE,
    S_NAMED_GET,
    S_NAMED_PUT,
    S_NAMED_DELETE,
    S_NAMED_ALL,
    S_PARAM_GET,
    S_PARAM_PUT,
    S_COUNT
};

const char *const kSql[S_COUNT] = {
    "BEGIN",
    "PRAGMA schema_version",
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT data FROM qv_rows WHERE kind=?1 AND k1=?2 AND k2=?3 AND k3=0",
    "INSERT OR REPLACE INTO qv_rows(kind,k1,k2,k3,data) VALUES(?1,?2,?3,?4,?5)",
    "INSERT OR IGNORE INTO qv_rows(kind,k1,k2,k3,data) VALUES(?1,?2,?3,?4,?5)",
    "SELECT k1,data FROM qv_rows WHERE kind=?1 AND k2=?2 AND k3=0 ORDER BY k1",
    "SELECT k3,data FROM qv_rows WHERE kind=?1 AND k1=?2 AND k2=?3 ORDER BY k3",
    "DELETE FROM qv_rows WHERE kind=?1 AND k1=?2 AND k2=?3",
    "SELECT data FROM qv_named_rows WHERE kind=?1 AND name=?2 AND k1=0",
    "INSERT OR REPLACE INTO qv_named_rows(kind,name,k1,data) VALUES(?1,?2,0,?3)",
    "DELETE FROM qv_named_rows WHERE kind=?1 AND name=?2",
    "SELECT data FROM qv_named_rows WHERE kind=?1 ORDER BY name,k1",
    "SELECT value FROM qv_params WHERE key=?1",
    "INSERT OR REPLACE INTO qv_params(key,value) VALUES(?1,?2)",
};

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS qv_rows(kind TEXT NOT NULL, k1 INTEGER NOT NULL,"
    " k2 INTEGER NOT NULL DEFAULT 0, k3 INTEGER NOT NULL DEFAULT 0, data BLOB NOT NULL,"
    " PRIMARY KEY(kind,k1,k2,k3)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS qv_named_rows(kind TEXT NOT NULL, name TEXT NOT NULL,"
    " k1 INTEGER NOT NULL DEFAULT 0, data BLOB NOT NULL, PRIMARY KEY(kind,name,k1))"
    " WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS qv_params(key TEXT PRIMARY KEY, value TEXT NOT NULL)"
    " WITHOUT ROWID;"
    "PRAGMA user_version=1;";

const char kSettings[] =
    "PRAGMA journal_mode=PERSIST; PRAGMA journal_size_limit=262144; PRAGMA synchronous=FULL";

struct Conn {
    char path[512];  // the real file
    pid_t pid;       // a child process after fork opens its own connection
    int queue_fd;    // the database file, for the writers' queue locks
    sqlite3 *db;
    sqlite3_stmt *st[S_COUNT];
    int depth;       // open write transaction levels, of the thread holding mu
    bool set_up;     // the write settings applied (before the first write)
    bool schema_read;  // SQLite has loaded the schema (a statement ran)
    std::recursive_mutex mu;
};

constexpr int kMaxConns = 16;
std::mutex g_conns_mu;
Conn *g_conns[kMaxConns];

thread_local char t_error[256];

void set_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void set_error(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(t_error, sizeof t_error, fmt, ap);
    va_end(ap);
}

// How long a writer waits out other processes' locks.
constexpr int64_t kWaitMs = 5000;

// One step of a lock wait. Not qv_sleep_ms: the time divisor would make the waits spin.
void wait_step()
{
    timespec ts = {0, 1000000};
    nanosleep(&ts, nullptr);
}

// Waits out another process's lock for up to 5 s in short steps. SQLite's own handler backs
// off to 100 ms polls, which lose every race against a busy writer.
int busy_wait(void *, int count)
{
    thread_local int64_t start;
    if (count == 0)
        start = qv_monotonic_ms();
    if (qv_monotonic_ms() - start >= kWaitMs)
        return 0;
    wait_step();
    return 1;
}

// Writers queue on two lock bytes of the database file, beyond the bytes SQLite locks, before
// they ask SQLite for the write lock. Without the queue the writer that just committed wins
// the next race again and again, and with many processes some wait past the busy timeout.
// The turnstile (hold A while waiting for B) keeps the one who just left B from taking it
// again ahead of a waiter. Only writers queue; readers never wait here. Waits are polls
// with the same 5 s bound as SQLite's, so a stopped process cannot hold everyone forever;
// past the bound the writer goes on to SQLite's own lock and its own timeout.
constexpr off_t kQueueTurnstile = 0x40001000;
constexpr off_t kQueueWriter = 0x40001001;

int queue_lock(int fd, off_t byte, short type)
{
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    return fcntl(fd, F_SETLK, &fl);
}

// 0 when the byte was taken before the deadline.
int queue_take(int fd, off_t byte, int64_t deadline)
{
    for (;;) {
        if (queue_lock(fd, byte, F_WRLCK) == 0)
            return 0;
        // Anything but a conflict (no lock support) only costs the order.
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
            qv_monotonic_ms() >= deadline)
            return -1;
        wait_step();
    }
}

void queue_enter(Conn *c)
{
    if (c->queue_fd < 0)
        return;
    int64_t deadline = qv_monotonic_ms() + kWaitMs;
    if (queue_take(c->queue_fd, kQueueTurnstile, deadline) != 0)
        return;
    queue_take(c->queue_fd, kQueueWriter, deadline);
    queue_lock(c->queue_fd, kQueueTurnstile, F_UNLCK);
}

// Releasing a byte not taken is harmless.
void queue_leave(Conn *c)
{
    if (c->queue_fd >= 0)
        queue_lock(c->queue_fd, kQueueWriter, F_UNLCK);
}

int sql_fail(Conn *c, const char *what)
{
    set_error("%s: %s", what, sqlite3_errmsg(c->db));
    return -1;
}


sqlite3_stmt *stmt(Conn *c, Stmt s)
{
    if (!c->st[s] && sqlite3_prepare_v3(c->db, kSql[s], -1, SQLITE_PREPARE_PERSISTENT,
                                        &c->st[s], nullptr) != SQLITE_OK) {
        sql_fail(c, "prepare");
        return nullptr;
    }
    return c->st[s];
}

// A blob argument (bound without a copy: it must outlive the statement's use).
struct Blob {
    const void *p;
    size_t n;
};

void bind_arg(sqlite3_stmt *st, int i, const char *v)
{
    sqlite3_bind_text(st, i, v, -1, SQLITE_STATIC);
}
void bind_arg(sqlite3_stmt *st, int i, int32_t v) { sqlite3_bind_int(st, i, v); }
void bind_arg(sqlite3_stmt *st, int i, Blob b)
{
    sqlite3_bind_blob(st, i, b.p, static_cast<int>(b.n), SQLITE_STATIC);
}

// One use of a statement: prepared and bound (?1, ?2, ... in order) on entry, reset with its
// bindings cleared on exit whatever happened, so it holds no read lock. st is null when it
// could not be prepared (the error is set).
struct StmtUse {
    sqlite3_stmt *st;
    template <typename... A>
    StmtUse(Conn *c, Stmt s, A... args) : st(stmt(c, s))
    {
        int i = 1;
        if (st)
            (bind_arg(st, i++, args), ...);
    }
    ~StmtUse()
    {
        if (st) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
        }
    }
    StmtUse(const StmtUse &) = delete;
    StmtUse &operator=(const StmtUse &) = delete;
};

// Runs a statement that returns no rows; what names it in the error.
template <typename... A>
int exec(Conn *c, const char *what, Stmt s, A... args)
{
    StmtUse u(c, s, args...);
    if (!u.st)
        return -1;
    return sqlite3_step(u.st) == SQLITE_DONE ? 0 : sql_fail(c, what);
}

// Runs a statement that returns at most one row: 0 none, -1 failure, else what fn(st) gives
// for the row.
template <typename F, typename... A>
int one_row(Conn *c, const char *what, F fn, Stmt s, A... args)
{
    StmtUse u(c, s, args...);
    if (!u.st)
        return -1;
    int r = sqlite3_step(u.st);
    if (r == SQLITE_DONE)
        return 0;
    if (r != SQLITE_ROW)
        return sql_fail(c, what);
    return fn(u.st);
}

// Calls fn(st) for each row of a statement until it returns false.
template <typename F, typename... A>
int each_row(Conn *c, const char *what, F fn, Stmt s, A... args)
{
    StmtUse u(c, s, args...);
    if (!u.st)
        return -1;
    int r;
    while ((r = sqlite3_step(u.st)) == SQLITE_ROW)
        if (!fn(u.st))
            return 0;
    return r == SQLITE_DONE ? 0 : sql_fail(c, what);
}

// Runs fn() inside one write transaction: committed when it returns 0, nothing of it left
// otherwise. Calls fn makes on this connection join it (depth).
template <typename F>
int in_transaction(Conn *c, F fn)
{
    // The journal and sync settings only matter to writes: a process that only reads (most
    // requests) does not pay for them.
    if (!c->set_up) {
        if (sqlite3_exec(c->db, kSettings, nullptr, nullptr, nullptr) != SQLITE_OK)
            return sql_fail(c, "settings");
        c->set_up = true;
    }
    int rc = exec(c, "begin", S_BEGIN_IMMEDIATE);
    if (rc != 0)
        return -1;
    c->schema_read = true;
    c->depth = 1;
    rc = fn();
    c->depth = 0;
    if (rc == 0)
        rc = exec(c, "commit", S_COMMIT);
    // A failed COMMIT leaves the transaction open as well.
    if (rc != 0 && !sqlite3_get_autocommit(c->db))
        exec(c, "rollback", S_ROLLBACK);
    return rc == 0 ? 0 : -1;
}

void close_conn(Conn *c)
{
    for (sqlite3_stmt *&s : c->st) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    sqlite3_close_v2(c->db);
    // Only after SQLite let go: closing any descriptor of the file drops all of this
    // process's locks on it.
    if (c->queue_fd >= 0)
        ::close(c->queue_fd);
    delete c;
}

// Creates the file (and its folders) with mode 0600 before SQLite opens it: SQLite would
// create it world-readable, and its journal takes the file's mode. Returns the open file
// (kept for the queue locks) or -1.
int create_file(const char *path)
{
    int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        std::string dir(path);
        size_t slash = dir.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            dir.resize(slash);
            if (qv_mkdirs(dir.c_str(), 0755) != 0) {
                set_error("cannot create the folder of %s: %s", path, std::strerror(errno));
                return -1;
            }
        }
        fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        set_error("cannot open %s: %s", path, std::strerror(errno));
    return fd;
}

// Makes the schema unless a previous opener did. The version is read from the file's header
// (it commits with the schema), so the common case runs no statement.
int ensure_schema(Conn *c)
{
    unsigned char h[64];
    if (::pread(c->queue_fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h) &&
        std::memcmp(h, "SQLite format 3", 16) == 0 && h[60] == 0 && h[61] == 0 && h[62] == 0 && h[63] == 1)
        return 0;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(c->db, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK)
        return sql_fail(c, "schema version");
    int rc = sqlite3_step(st);
    int version = rc == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW)
        return sql_fail(c, "schema version");
    if (version == 1)
        return 0;
    return in_transaction(c, [&] {
        return sqlite3_exec(c->db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK
                   ? 0
                   : sql_fail(c, "schema");
    });
}

// Before the library starts: a process reads a few pages and ends, so SQLite's page cache
// is not filled in advance (20 pages, each touched), and no statistics are kept.
void configure_library()
{
    static bool done;
    if (done)
        return;
    done = true;
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

Conn *open_conn(const char *path)
{
    int fd = create_file(path);
    if (fd < 0)
        return nullptr;
    configure_library();
    Conn *c = new Conn();
    c->queue_fd = fd;
    std::snprintf(c->path, sizeof c->path, "%s", path);
    c->pid = getpid();
    // Each connection is used under its own mutex, so SQLite's own locking is not needed.
    if (sqlite3_open_v2(path, &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        set_error("cannot open %s: %s", path, c->db ? sqlite3_errmsg(c->db) : "no memory");
        close_conn(c);
        return nullptr;
    }
    sqlite3_extended_result_codes(c->db, 1);
    sqlite3_busy_handler(c->db, busy_wait, nullptr);
    // A rollback journal that stays in place between commits (its header is zeroed at
    // commit): no file created and deleted per write, which costs several times more on a
    // busy file. Its size is cut back after a big copy.
    if (ensure_schema(c) != 0) {
        if (!t_error[0])
            sql_fail(c, "open");
        close_conn(c);
        return nullptr;
    }
    return c;
}

// The connection of this process for a database's device path.
Conn *get_conn(const char *db)
{
    if (!db || !db[0]) {
        set_error("no database path");
        return nullptr;
    }
    char path[512];
    if (qv_map_path(db, path, sizeof path) != 0) {
        set_error("database path too long");
        return nullptr;
    }
    pid_t pid = getpid();
    std::lock_guard<std::mutex> g(g_conns_mu);
    int free_slot = -1;
    for (int i = 0; i < kMaxConns; i++) {
        Conn *c = g_conns[i];
        if (!c) {
            if (free_slot < 0)
                free_slot = i;
            continue;
        }
        if (c->pid != pid) {
            // Inherited across fork: the parent's locks and handles are not ours to use.
            g_conns[i] = nullptr;
            if (free_slot < 0)
                free_slot = i;
            continue;
        }
        if (std::strcmp(c->path, path) == 0)
            return c;
    }
    if (free_slot < 0) {
        set_error("too many database files");
        return nullptr;
    }
    t_error[0] = '\0';
    Conn *c = open_conn(path);
    g_conns[free_slot] = c;
    return c;
}

// The first read of a connection also loads the schema, which SQLite does in a read
// transaction of its own: the file locked, its journal opened and checked, and all of it
// again for the read itself. Begun by a statement that needs no schema, one transaction
// holds both, so a request that reads once does that once.
template <typename F>
int first_read(Conn *c, F fn)
{
    c->schema_read = true;
    if (!sqlite3_get_autocommit(c->db) || exec(c, "begin", S_BEGIN) != 0)
        return fn(c);
    // A failure here meets the read again, which reports it.
    one_row(c, "schema version", [](sqlite3_stmt *) { return 0; }, S_SCHEMA_VERSION);
    int rc = fn(c);
    if (exec(c, "end read", S_COMMIT) != 0 && !sqlite3_get_autocommit(c->db))
        exec(c, "rollback", S_ROLLBACK);
    return rc;
}

// Runs fn(c) with the connection locked. write: inside one write transaction (joining the
// caller's when qvdb_transaction holds one on this thread).
template <typename F>
int with_conn(const char *db, bool write, F fn)
{
    Conn *c = get_conn(db);
    if (!c)
        return -1;
    std::lock_guard<std::recursive_mutex> g(c->mu);
    if (!write && !c->schema_read && c->depth == 0)
        return first_read(c, fn);
    if (!write || c->depth > 0)
        return fn(c);
    queue_enter(c);
    int rc = in_transaction(c, [&] { return fn(c); });
    queue_leave(c);
    return rc;
}

// A kind name or whitelisted table name, resolved: the kind and the text stored as "kind".
struct Target {
    const qvdb_kind *kind;
    const char *store;
};

int resolve_kind(const char *name, Target *t)
{
    t->kind = nullptr;
    t->store = name;
    if (!name) {
        set_error("no kind");
        return -1;
    }
    const qvdb_kind *k = qvdb_kind_by_name(name);
    if (k && k->table_only) {
        set_error("%s holds rows only under its table names", name);
        return -1;
    }
    if (!k)
        k = qvdb_kind_by_name(qvdb_table_kind(name));
    if (!k) {
        set_error("unknown kind or table");
        return -1;
    }
    t->kind = k;
    return 0;
}

// resolve_kind, and size must be the kind's record size.
int resolve(const char *name, size_t size, Target *t)
{
    if (resolve_kind(name, t) != 0)
        return -1;
    if (size != t->kind->size) {
        set_error("%s: row of %zu bytes, not %u", t->kind->name, size, t->kind->size);
        t->kind = nullptr;
        return -1;
    }
    return 0;
}

int32_t key_min(const qvdb_kind *k, int i) { return i < k->nkeys ? k->key[i].min : 0; }
int32_t key_max(const qvdb_kind *k, int i) { return i < k->nkeys ? k->key[i].max : 0; }

bool key_in_range(const qvdb_kind *k, int i, int32_t v)
{
    return v >= key_min(k, i) && v <= key_max(k, i);
}

int check_keys(const qvdb_kind *k, int32_t k1, int32_t k2)
{
    if (key_in_range(k, 0, k1) && key_in_range(k, 1, k2))
        return 0;
    set_error("%s: key (%d, %d) out of range", k->name, k1, k2);
    return -1;
}

int32_t key_from_row(const qvdb_kind *k, int i, const void *row)
{
    if (i >= k->nkeys || k->key[i].offset < 0)
        return 0;
    int32_t v;
    std::memcpy(&v, static_cast<const char *>(row) + k->key[i].offset, 4);
    return v;
}

// fn(n) for every bit n of mask that is a first key in range; stops at the first failure.
template <typename F>
int each_in_mask(const qvdb_kind *k, uint64_t mask, F fn)
{
    for (int n = 0; n < 64; n++)
        if ((mask >> n & 1) && key_in_range(k, 0, n) && fn(n) != 0)
            return -1;
    return 0;
}

int put_row(Conn *c, const Target &t, int32_t k1, int32_t k2, int32_t k3, const void *row,
            Stmt s = S_ROW_PUT)
{
    return exec(c, "store row", s, t.store, k1, k2, k3, Blob{row, t.kind->size});
}

int delete_rows(Conn *c, const Target &t, int32_t k1, int32_t k2)
{
    return exec(c, "delete row", S_ROW_DELETE, t.store, k1, k2);
}

// Copies a stored blob into out when it has the record's size. 1 copied, 0 wrong size.
int take_blob(sqlite3_stmt *st, int col, const qvdb_kind *k, void *out)
{
    const void *b = sqlite3_column_blob(st, col);
    if (!b || static_cast<size_t>(sqlite3_column_bytes(st, col)) != k->size)
        return 0;
    std::memcpy(out, b, k->size);
    return 1;
}

// take_blob for a single row, whose wrong size is a failure: 1 copied, -1 refused.
int take_row(sqlite3_stmt *st, const qvdb_kind *k, void *out)
{
    if (take_blob(st, 0, k, out))
        return 1;
    set_error("%s: stored row has the wrong size", k->name);
    return -1;
}

// Reads one row: 1 found, 0 missing, -1 failure.
int get_row(Conn *c, const Target &t, int32_t k1, int32_t k2, void *row)
{
    return one_row(
        c, "read row", [&](sqlite3_stmt *st) { return take_row(st, t.kind, row); }, S_ROW_GET,
        t.store, k1, k2);
}

// True when the row holds nothing but its key fields.
bool row_is_empty(const qvdb_kind *k, const unsigned char *row)
{
    for (uint32_t i = 0; i < k->size; i++) {
        if (!row[i])
            continue;
        bool in_key = false;
        for (int j = 0; j < k->nkeys && j < 2; j++) {
            int32_t off = k->key[j].offset;
            if (off >= 0 && i >= static_cast<uint32_t>(off) && i < static_cast<uint32_t>(off) + 4)
                in_key = true;
        }
        if (!in_key)
            return false;
    }
    return true;
}

// The rows of a set worth storing: those up to the last one that holds anything.
int used_rows(const qvdb_kind *k, const void *rows, int n_rows)
{
    const unsigned char *in = static_cast<const unsigned char *>(rows);
    int n = n_rows;
    while (n > 0 && row_is_empty(k, in + static_cast<size_t>(n - 1) * k->size))
        n--;
    return n;
}

// Stores rows[0..n-1] as the set of (k1, k2), in place of what it held.
int store_set(Conn *c, const Target &t, const void *rows, int n, int32_t k1, int32_t k2)
{
    if (delete_rows(c, t, k1, k2) != 0)
        return -1;
    const qvdb_kind *k = t.kind;
    std::string buf(k->size, '\0');
    for (int i = 0; i < n; i++) {
        std::memcpy(buf.data(), static_cast<const char *>(rows) + static_cast<size_t>(i) * k->size,
                    k->size);
        qvdb_set_keys(k, buf.data(), k1, k2);
        if (put_row(c, t, k1, k2, i, buf.data()) != 0)
            return -1;
    }
    return 0;
}

int check_set_args(const Target &t, const void *rows, int n_rows)
{
    if (t.kind->set_max <= 0) {
        set_error("%s keeps no sets of rows", t.kind->name);
        return -1;
    }
    if (!rows || n_rows < 0 || n_rows > t.kind->set_max) {
        set_error("%s: bad rows", t.kind->name);
        return -1;
    }
    return 0;
}

// The kind is keyed by a text and name (unless null) is a valid one.
int check_named(const Target &t, const char *name)
{
    if (!t.kind->named) {
        set_error("%s is not keyed by a name", t.kind->name);
        return -1;
    }
    if (name == nullptr)
        return 0;
    size_t len = std::strlen(name);
    if (len == 0 || len > 255) {
        set_error("bad row name");
        return -1;
    }
    return 0;
}

// A text parameter, or none. 1 found (into out), 0 absent, -1 failure.
int param_get(const char *db, const char *key, std::string *out)
{
    if (!key) {
        set_error("no parameter key");
        return -1;
    }
    return with_conn(db, false, [&](Conn *c) {
        return one_row(
            c, "read parameter",
            [&](sqlite3_stmt *st) {
                const unsigned char *v = sqlite3_column_text(st, 0);
                out->assign(v ? reinterpret_cast<const char *>(v) : "");
                return 1;
            },
            S_PARAM_GET, key);
    });
}

int write_key(const char *db, const Target &t, const void *row, int32_t k1, int32_t k2)
{
    if (check_keys(t.kind, k1, k2) != 0)
        return -1;
    if (t.kind->set_max > 0) {
        set_error("%s: sets are written whole", t.kind->name);
        return -1;
    }
    return with_conn(db, true, [&](Conn *c) { return put_row(c, t, k1, k2, 0, row); });
}

} // namespace

// ---- Rows keyed by numbers ----

int qvdb_read(const char *db, const char *kind, void *row, size_t size, int32_t k1, int32_t k2)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || !row || check_keys(t.kind, k1, k2) != 0)
        return -1;
    std::string buf(size, '\0');
    int rc = with_conn(db, false, [&](Conn *c) { return get_row(c, t, k1, k2, buf.data()); });
    if (rc < 0)
        return -1;
    if (rc == 0) {
        if (!t.kind->fixed) {
            set_error("%s: no row (%d, %d)", t.kind->name, k1, k2);
            return -1;
        }
        qvdb_default_row(t.kind, buf.data(), k1, k2);
    }
    std::memcpy(row, buf.data(), size);
    return 0;
}

int qvdb_write_key(const char *db, const char *kind, const void *row, size_t size, int32_t k1,
                   int32_t k2)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || !row)
        return -1;
    return write_key(db, t, row, k1, k2);
}

int qvdb_write(const char *db, const char *kind, const void *row, size_t size)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || !row)
        return -1;
    return write_key(db, t, row, key_from_row(t.kind, 0, row), key_from_row(t.kind, 1, row));
}

int qvdb_read_many(const char *db, const char *kind, void *rows, size_t size, int max,
                   int *count, int32_t k2)
{
    if (count)
        *count = 0;
    Target t;
    if (resolve(kind, size, &t) != 0 || !rows || max < 0 || !key_in_range(t.kind, 1, k2))
        return -1;
    const qvdb_kind *k = t.kind;
    if (k->set_max > 0) {
        set_error("%s: sets are read with read_set", k->name);
        return -1;
    }
    unsigned char *out = static_cast<unsigned char *>(rows);
    int32_t lo = key_min(k, 0);
    int filled = 0;
    std::string seen;
    if (k->fixed) {
        // Row i is key lo + i: the stored rows, then defaults for the rest.
        int64_t n = static_cast<int64_t>(key_max(k, 0)) - lo + 1;
        filled = n < max ? static_cast<int>(n) : max;
        seen.assign(static_cast<size_t>(filled), '\0');
    }
    auto take = [&](sqlite3_stmt *st) {
        if (k->fixed) {
            int64_t i = static_cast<int64_t>(sqlite3_column_int(st, 0)) - lo;
            if (i >= 0 && i < filled && take_blob(st, 1, k, out + static_cast<size_t>(i) * size))
                seen[static_cast<size_t>(i)] = 1;
            return true;
        }
        if (filled < max)
            filled += take_blob(st, 1, k, out + static_cast<size_t>(filled) * size);
        return filled < max;
    };
    if (with_conn(db, false, [&](Conn *c) {
            return each_row(c, "read rows", take, S_ROWS_BY_K2, t.store, k2);
        }) != 0)
        return -1;
    for (size_t i = 0; i < seen.size(); i++)
        if (!seen[i])
            qvdb_default_row(k, out + i * size, lo + static_cast<int32_t>(i), k2);
    if (count)
        *count = filled;
    return 0;
}

int qvdb_write_many(const char *db, const char *kind, const void *rows, size_t size, int n_rows,
                    uint64_t mask, int32_t k2)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || !rows || n_rows < 0 || !key_in_range(t.kind, 1, k2))
        return -1;
    const qvdb_kind *k = t.kind;
    if (k->set_max > 0 || k->nkeys < 1) {
        set_error("%s: not written by channel mask", k->name);
        return -1;
    }
    return with_conn(db, true, [&](Conn *c) {
        std::string buf(size, '\0');
        return each_in_mask(k, mask, [&](int n) {
            int64_t i = static_cast<int64_t>(n) - k->key[0].min;
            if (i < 0 || i >= n_rows)
                return 0;
            std::memcpy(buf.data(), static_cast<const char *>(rows) + i * size, size);
            qvdb_set_keys(k, buf.data(), n, k2);
            return put_row(c, t, n, k2, 0, buf.data());
        });
    });
}

int qvdb_copy(const char *db, const char *kind, const void *row, size_t size, uint64_t mask,
              int32_t k2)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || !row || !key_in_range(t.kind, 1, k2))
        return -1;
    const qvdb_kind *k = t.kind;
    if (k->set_max > 0 || k->nkeys < 1) {
        set_error("%s: not copied by channel mask", k->name);
        return -1;
    }
    std::string buf(static_cast<const char *>(row), size);
    return with_conn(db, true, [&](Conn *c) {
        return each_in_mask(k, mask, [&](int n) {
            qvdb_set_keys(k, buf.data(), n, k2);
            return put_row(c, t, n, k2, 0, buf.data());
        });
    });
}

int qvdb_delete(const char *db, const char *kind, int32_t k1, int32_t k2)
{
    Target t;
    if (resolve_kind(kind, &t) != 0 || check_keys(t.kind, k1, k2) != 0)
        return -1;
    return with_conn(db, true, [&](Conn *c) { return delete_rows(c, t, k1, k2); });
}

// ---- Sets ----

int qvdb_read_set(const char *db, const char *kind, void *rows, size_t size, int max,
                  int *count, int32_t k1, int32_t k2)
{
    if (count)
        *count = 0;
    Target t;
    if (resolve(kind, size, &t) != 0 || check_set_args(t, rows, 0) != 0 || max < 0 ||
        check_keys(t.kind, k1, k2) != 0)
        return -1;
    int last = -1;
    auto take = [&](sqlite3_stmt *st) {
        int i = sqlite3_column_int(st, 0);
        if (i >= 0 && i < max &&
            take_blob(st, 1, t.kind, static_cast<char *>(rows) + static_cast<size_t>(i) * size) &&
            i > last)
            last = i;
        return true;
    };
    if (with_conn(db, false, [&](Conn *c) {
            return each_row(c, "read set", take, S_SET_GET, t.store, k1, k2);
        }) != 0)
        return -1;
    if (count)
        *count = last + 1;
    return 0;
}

int qvdb_replace_set(const char *db, const char *kind, const void *rows, size_t size, int n_rows,
                     int32_t k1, int32_t k2)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || check_set_args(t, rows, n_rows) != 0 ||
        check_keys(t.kind, k1, k2) != 0)
        return -1;
    int n = used_rows(t.kind, rows, n_rows);
    return with_conn(db, true, [&](Conn *c) { return store_set(c, t, rows, n, k1, k2); });
}

int qvdb_copy_set(const char *db, const char *kind, const void *rows, size_t size, int n_rows,
                  uint64_t mask, int32_t k2)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || check_set_args(t, rows, n_rows) != 0 ||
        !key_in_range(t.kind, 1, k2))
        return -1;
    int used = used_rows(t.kind, rows, n_rows);
    return with_conn(db, true, [&](Conn *c) {
        return each_in_mask(t.kind, mask,
                            [&](int n) { return store_set(c, t, rows, used, n, k2); });
    });
}

// ---- Named rows ----

int qvdb_read_named(const char *db, const char *kind, const char *name, void *row, size_t size)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || check_named(t, name ? name : "") != 0 || !row)
        return -1;
    std::string buf(size, '\0');
    int rc = with_conn(db, false, [&](Conn *c) {
        return one_row(
            c, "read named row", [&](sqlite3_stmt *st) { return take_row(st, t.kind, buf.data()); },
            S_NAMED_GET, t.store, name);
    });
    if (rc == 0)
        set_error("%s: no row of that name", t.kind->name);
    if (rc != 1)
        return -1;
    std::memcpy(row, buf.data(), size);
    return 0;
}

int qvdb_write_named(const char *db, const char *kind, const char *name, const void *row,
                     size_t size)
{
    Target t;
    if (resolve(kind, size, &t) != 0 || check_named(t, name ? name : "") != 0 || !row)
        return -1;
    return with_conn(db, true, [&](Conn *c) {
        return exec(c, "store named row", S_NAMED_PUT, t.store, name, Blob{row, size});
    });
}

int qvdb_delete_named(const char *db, const char *kind, const char *name)
{
    Target t;
    if (resolve_kind(kind, &t) != 0 || check_named(t, name ? name : "") != 0)
        return -1;
    return with_conn(db, true, [&](Conn *c) {
        return exec(c, "delete named row", S_NAMED_DELETE, t.store, name);
    });
}

int qvdb_read_named_all(const char *db, const char *kind, void *rows, size_t size, int max,
                        int *count)
{
    if (count)
        *count = 0;
    Target t;
    if (resolve(kind, size, &t) != 0 || check_named(t, nullptr) != 0 || !rows || max < 0)
        return -1;
    int filled = 0;
    auto take = [&](sqlite3_stmt *st) {
        if (filled < max)
            filled += take_blob(st, 0, t.kind, static_cast<char *>(rows) +
                                                   static_cast<size_t>(filled) * size);
        return filled < max;
    };
    if (with_conn(db, false, [&](Conn *c) {
            return each_row(c, "read named rows", take, S_NAMED_ALL, t.store);
        }) != 0)
        return -1;
    if (count)
        *count = filled;
    return 0;
}

// ---- Transactions ----

int qvdb_transaction(const char *db, int (*fn)(void *ctx), void *ctx)
{
    if (!fn)
        return -1;
    return with_conn(db, true, [&](Conn *) { return fn(ctx) == 0 ? 0 : -1; });
}

// ---- Parameters ----

int get_param_int(const char *db, const char *key, int def)
{
    std::string v;
    if (param_get(db, key, &v) != 1)
        return def;
    const char *s = v.c_str();
    char *end = nullptr;
    errno = 0;
    long n = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return def;
    return static_cast<int>(n);
}

int get_param_value(const char *db, const char *key, char *buf, int size, const char *def)
{
    if (!buf || size <= 0) {
        set_error("no parameter buffer");
        return -1;
    }
    std::string v;
    int rc = param_get(db, key, &v);
    const char *text = rc == 1 ? v.c_str() : def ? def : "";
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size) - 1)
        n = static_cast<size_t>(size) - 1;
    std::memcpy(buf, text, n);
    buf[n] = '\0';
    return rc < 0 ? -1 : 0;
}

int set_param_value(const char *db, const char *key, const char *value)
{
    if (!key || !value) {
        set_error("no parameter key or value");
        return -1;
    }
    return with_conn(db, true,
                     [&](Conn *c) { return exec(c, "store parameter", S_PARAM_PUT, key, value); });
}

int set_param_int(const char *db, const char *key, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return set_param_value(db, key, text);
}

// ---- Column patch ----

int copy_table_column_int(const char *db, const char *table, const char *column, int value,
                          uint64_t mask, const char *key_column)
{
    const qvdb_kind *k = nullptr;
    uint32_t offset = 0;
    if (!key_column || std::strcmp(key_column, "id") != 0 ||
        qvdb_column_find(table, column, &k, &offset) != 0) {
        set_error("column not on the list");
        return -1;
    }
    Target t{k, k->name};
    int32_t v = value;
    return with_conn(db, true, [&](Conn *c) {
        std::string buf(k->size, '\0');
        return each_in_mask(k, mask, [&](int n) {
            int rc = get_row(c, t, n, 0, buf.data());
            if (rc < 0)
                return -1;
            if (rc == 0)
                qvdb_default_row(k, buf.data(), n, 0);
            std::memcpy(buf.data() + offset, &v, 4);
            return put_row(c, t, n, 0, 0, buf.data());
        });
    });
}

// ---- Files ----

int qvdb_init_file(const char *db)
{
    return with_conn(db, true, [&](Conn *c) {
        for (int i = 0; const qvdb_kind *k = qvdb_kind_at(i); i++) {
            if (!k->fixed || k->table_only || k->named)
                continue;
            Target t{k, k->name};
            std::string buf(k->size, '\0');
            for (int32_t k1 = key_min(k, 0); k1 <= key_max(k, 0); k1++)
                for (int32_t k2 = key_min(k, 1); k2 <= key_max(k, 1); k2++) {
                    qvdb_default_row(k, buf.data(), k1, k2);
                    if (put_row(c, t, k1, k2, 0, buf.data(), S_ROW_PUT_NEW) != 0)
                        return -1;
                }
        }
        return 0;
    });
}

int qvdb_read_stamp(const char *db, qvdb_stamp *out)
{
    char path[512];
    if (!db || !out || qv_map_path(db, path, sizeof path) != 0)
        return -1;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    // The file header: its magic, the write and read versions (1: rollback journal, whose
    // commits raise the counter; 2: WAL, whose commits do not) and the change counter.
    unsigned char h[100];
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && ::pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
    ::close(fd);
    if (!ok || std::memcmp(h, "SQLite format 3", 16) != 0 || h[18] != 1 || h[19] != 1)
        return -1;
    *out = qvdb_stamp{};
    out->dev = st.st_dev;
    out->ino = st.st_ino;
    out->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out->changes = static_cast<uint32_t>(h[24]) << 24 | static_cast<uint32_t>(h[25]) << 16 |
                   static_cast<uint32_t>(h[26]) << 8 | h[27];
    return 0;
}

void qvdb_close_all(void)
{
    // Taken out of the table first: a call inside a transaction looks the table up while
    // holding its connection, so the two locks are never held the other way round.
    Conn *mine[kMaxConns] = {};
    {
        std::lock_guard<std::mutex> g(g_conns_mu);
        pid_t pid = getpid();
        for (int i = 0; i < kMaxConns; i++) {
            if (g_conns[i] && g_conns[i]->pid == pid)
                mine[i] = g_conns[i];
            g_conns[i] = nullptr;
        }
    }
    for (Conn *c : mine) {
        if (!c)
            continue;
        // Wait for a call still running on another thread.
        c->mu.lock();
        c->mu.unlock();
        close_conn(c);
    }
}

const char *qvdb_last_error(void) { return t_error; }

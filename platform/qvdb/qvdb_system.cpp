// Readers and writers of the user rows.

#include "platform/qvdb/qvdb_system.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "common/paths.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps user accounts, single-row maintenance settings and the access filter in the configuration
// database, and copies that database to and from a snapshot file. User lookups and counts load the
// whole user table and filter it in memory. Adding a user and replacing the filter each take
// several steps, so they run as callbacks inside one transaction, with a small context struct
// carrying the arguments. Snapshots and package files bypass the generic row calls and use SQLite
// directly on their own connections.
#define QVDB_KIND_USER "user"

namespace {

// Rows not in use and rows with an empty name never match. A 70-character name is compared on its
// first 63 characters, and the stored length must then be min(70, 63) = 63, so a mere prefix does
// not match.
bool name_is(const user_info &row, const char *name)
{
    return row.enable != 0 && row.name[0] && std::strncmp(row.name, name, QV_USER_NAME_MAX) == 0 &&
           qv_field_len(row.name, sizeof row.name) == std::min<size_t>(std::strlen(name), QV_USER_NAME_MAX);
}

// Carries the arguments into the transaction callback and the outcome back out. The row belongs to
// the caller of add_user and receives the chosen id.
struct AddCtx {
    const char *db;
    user_info *row;
    int result;
};

// The name test, the search for a free row and the write share one transaction, so that two
// concurrent adds cannot pick the same id or name. The return value reports database failure only;
// a duplicate name or a full table returns 0 with the reason in result.
int add_in_transaction(void *p)
{
    AddCtx *ctx = static_cast<AddCtx *>(p);
    std::vector<user_info> rows(QV_MAX_USERS);
    int count = 0;
    if (read_users(ctx->db, rows.data(), &count) != 0)
        return -1;
    int free_id = -1;
    for (int i = 0; i < count; ++i) {
        if (name_is(rows[i], ctx->row->name)) {
            ctx->result = QV_USER_SAME_NAME;
            return 0;
        }
        // The scan goes on after the first free row, because a later row may still hold the same
        // name.
        if (rows[i].enable == 0 && free_id < 0)
            free_id = rows[i].id;
    }
    if (free_id < 0) {
        ctx->result = QV_USER_FULL;
        return 0;
    }
    ctx->row->id = free_id;
    if (write_user(ctx->db, ctx->row) != 0)
        return -1;
    ctx->result = 0;
    return 0;
}

} // namespace

int read_users(const char *db, user_info *rows, int *count)
{
    return qvdb_read_many(db, QVDB_KIND_USER, rows, sizeof *rows, QV_MAX_USERS, count, 0);
}

int read_user(const char *db, user_info *row, int id)
{
    return qvdb_read(db, QVDB_KIND_USER, row, sizeof *row, id, 0);
}

// The rows in use, in id order.
static int read_rows_in_use(const char *db, std::vector<user_info> *out)
{
    // 100 rows of 528 bytes are 52,800 bytes, held on the heap and not on the stack.
    std::vector<user_info> rows(QV_MAX_USERS);
    int n = 0;
    if (read_users(db, rows.data(), &n) != 0)
        return -1;
    out->clear();
    for (int i = 0; i < n; ++i)
        if (rows[i].enable != 0)
            out->push_back(rows[i]);
    return 0;
}

int read_user_by_name(const char *db, user_info *row, const char *name)
{
    std::vector<user_info> rows;
    // A failed read and an unknown name both give -1, so callers cannot tell them apart.
    if (!row || !name || !name[0] || read_rows_in_use(db, &rows) != 0)
        return -1;
    for (const user_info &r : rows)
        if (name_is(r, name)) {
            *row = r;
            return 0;
        }
    return -1;
}

static int count_rows(const char *db, int *count, bool admins_only)
{
    std::vector<user_info> rows;
    if (!count || read_rows_in_use(db, &rows) != 0)
        return -1;
    *count = 0;
    // The condition adds 1 or 0: every row when admins_only is false, otherwise only those of the
    // administrator type.
    for (const user_info &r : rows)
        *count += !admins_only || r.type == QV_USER_ADMIN;
    return 0;
}

int read_user_count(const char *db, int *count) { return count_rows(db, count, false); }

int read_admin_count(const char *db, int *count) { return count_rows(db, count, true); }

int add_user(const char *db, user_info *row)
{
    if (!row || !row->name[0])
        return -1;
    // result starts at -1 and is returned only if the transaction itself succeeded.
    AddCtx ctx{db, row, -1};
    if (qvdb_transaction(db, add_in_transaction, &ctx) != 0)
        return -1;
    return ctx.result;
}

int write_user(const char *db, const user_info *row)
{
    return qvdb_write(db, QVDB_KIND_USER, row, sizeof *row);
}

int user_digest_valid(const char *digest)
{
    if (!digest)
        return 0;
    for (int i = 0; i < QV_USER_DIGEST_LEN; ++i)
        if (qv_hex_value(digest[i]) < 0)
            return 0;
    // Exactly 32 digits are accepted, so a longer string fails here.
    return digest[QV_USER_DIGEST_LEN] == '\0';
}

int user_digest_store(char (&out)[33], const char *digest)
{
    if (!user_digest_valid(digest))
        return -1;
    // Turning each digit into its value and back folds upper case to lower: 'A' becomes 10, then
    // 'a'. The check above keeps the index within 0..15.
    for (int i = 0; i < QV_USER_DIGEST_LEN; ++i)
        out[i] = static_cast<char>("0123456789abcdef"[qv_hex_value(digest[i])]);
    out[QV_USER_DIGEST_LEN] = '\0';
    return 0;
}

int user_digest_equal(const char *a, const char *b)
{
    if (!user_digest_valid(a) || !user_digest_valid(b))
        return 0;
    unsigned diff = 0;
    // Differences are gathered with OR and the loop has no early exit, so its length does not
    // reveal the first mismatch. '3' against '5' leaves 3 ^ 5 = 6, while 'a' against 'A' leaves 0.
    for (int i = 0; i < QV_USER_DIGEST_LEN; ++i)
        diff |= static_cast<unsigned>(qv_hex_value(a[i]) ^ qv_hex_value(b[i]));
    return diff == 0;
}

static uint32_t mask_of(const char *text, size_t size)
{
    uint32_t mask = 0;
    // Character i controls bit i, so "101" gives 5. The limit of 32 keeps the shift within the
    // mask's width although the texts can be longer.
    for (size_t i = 0; i < 32 && i < size && text[i]; ++i)
        if (text[i] == '1')
            mask |= 1u << i;
    return mask;
}

void user_fill_masks(user_info *row)
{
    row->local_live_mask = mask_of(row->localliveview, sizeof row->localliveview);
    row->local_playback_mask = mask_of(row->localplayback, sizeof row->localplayback);
    row->remote_live_mask = mask_of(row->remoteliveview, sizeof row->remoteliveview);
    row->remote_playback_mask = mask_of(row->remoteplayback, sizeof row->remoteplayback);
}

int write_admin_user(const char *db, const char *name, const char *md5)
{
    if (!name || !name[0] || std::strlen(name) > QV_USER_NAME_MAX)
        return -1;
    user_info row;
    // Zeroes the reserved bytes and the unused text tails too, since the whole struct is stored.
    std::memset(&row, 0, sizeof row);
    if (user_digest_store(row.password, md5) != 0)
        return -1;
    row.id = 0;
    row.enable = 1;
    row.type = QV_USER_ADMIN;
    qv_copy_text(row.name, name);
    // 64 ones and the terminating NUL fill each 65-byte channel text exactly.
    const std::string all(64, '1');
    qv_copy_text(row.localliveview, all.c_str());
    qv_copy_text(row.localplayback, all.c_str());
    qv_copy_text(row.remoteliveview, all.c_str());
    qv_copy_text(row.remoteplayback, all.c_str());
    qv_copy_text(row.created, "0");
    for (int i = 0; i < QV_USER_RIGHTS; ++i)
        row.local_rights[i] = row.remote_rights[i] = 1;
    // -1 sets all 32 bits of both permission words.
    row.permission = row.remote_permission = -1;
    // Must follow the channel texts, from which the masks are computed.
    user_fill_masks(&row);
    return write_user(db, &row);
}

// ---- Maintenance rows ----

int read_upnp(const char *db, upnp_info *row) { return qvdb_read(db, "upnp", row, sizeof *row, 0, 0); }
int write_upnp(const char *db, const upnp_info *row) { return qvdb_write(db, "upnp", row, sizeof *row); }
// The maintenance kinds hold one row each, so their readers pass 0 for both keys.
int read_autoreboot_conf(const char *db, autoreboot_info *row)
{
    return qvdb_read(db, "autoreboot", row, sizeof *row, 0, 0);
}
int write_autoreboot_conf(const char *db, const autoreboot_info *row)
{
    return qvdb_write(db, "autoreboot", row, sizeof *row);
}
int read_display(const char *db, display_output_info *row) { return qvdb_read(db, "display", row, sizeof *row, 0, 0); }
int write_display(const char *db, const display_output_info *row)
{
    return qvdb_write(db, "display", row, sizeof *row);
}
int read_disk_maintain_info(const char *db, disk_maintain_info *row)
{
    return qvdb_read(db, "disk_maintain", row, sizeof *row, 0, 0);
}
int write_disk_maintain_info(const char *db, const disk_maintain_info *row)
{
    return qvdb_write(db, "disk_maintain", row, sizeof *row);
}

// ---- Snapshot ----

namespace {

// Copies every page of from into to with SQLite's online backup: a reader of from and a
// writer of to, each waiting out other processes' locks.
int backup_copy(const std::string &from, const std::string &to, int to_flags)
{
    // Both start null because the destination is not opened when the source fails, and
    // sqlite3_close accepts null.
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    int rc = -1;
    if (sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(to.c_str(), &dst, to_flags, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(src, 5000);
        sqlite3_busy_timeout(dst, 5000);
        if (sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main")) {
            int step;
            do {
                // -1 asks for all remaining pages in one step; a busy or locked result is retried
                // after a short sleep.
                step = sqlite3_backup_step(b, -1);
                if (step == SQLITE_BUSY || step == SQLITE_LOCKED)
                    sqlite3_sleep(5);
            } while (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED);
            // Finishing releases the backup object and can return SQLITE_OK for an incomplete
            // copy, so the last step must also have been SQLITE_DONE.
            if (sqlite3_backup_finish(b) == SQLITE_OK && step == SQLITE_DONE)
                rc = 0;
        }
    }
    sqlite3_close(dst);
    sqlite3_close(src);
    return rc;
}

} // namespace

int qvdb_snapshot_save(const char *db, const char *snap)
{
    std::string from = qv_path(db);
    std::string to = qv_path(snap);
    if (from.empty() || to.empty())
        return -1;
    // The snapshot holds every setting: made 0600 before a byte goes in, never through a link.
    ::unlink(to.c_str());
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    ::close(fd);
    // Without SQLITE_OPEN_CREATE, SQLite must open the file just made, which keeps its 0600 mode.
    // An empty file counts as an empty database.
    if (backup_copy(from, to, SQLITE_OPEN_READWRITE) != 0) {
        ::unlink(to.c_str());
        return -1;
    }
    return 0;
}

int qvdb_snapshot_restore(const char *db, const char *snap)
{
    std::string from = qv_path(snap);
    std::string to = qv_path(db);
    if (from.empty() || to.empty())
        return -1;
    struct stat st;
    // lstat examines the path itself, so a symbolic link or a directory is turned down before db
    // is touched.
    if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // This process's own connections see the restored pages on their next transaction.
    return backup_copy(from, to, SQLITE_OPEN_READWRITE);
}

// ---- OEM package users ----

// The package brings a file of its own: it is only ever read, and defensive mode keeps a
// hostile file from changing anything through SQL it may hold (triggers, views).
int read_users_oem(const char *db, user_info *rows, int *count)
{
    // Set before the other checks so that a failure leaves the count at 0.
    if (count)
        *count = 0;
    if (!db || !rows || !count)
        return -1;
    std::string path = qv_path(db);
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(path.c_str(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        sqlite3_close(h);
        return -1;
    }
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_stmt *st = nullptr;
    int rc = -1;
    // A file without a qv_rows table fails here and yields -1.
    if (sqlite3_prepare_v2(h, "SELECT data FROM qv_rows WHERE kind = 'user' ORDER BY k1", -1, &st, nullptr) ==
        SQLITE_OK) {
        int n = 0, step;
        while (n < QV_MAX_USERS && (step = sqlite3_step(st)) == SQLITE_ROW) {
            // A row of another size is not a user row of ours: passed over.
            if (sqlite3_column_bytes(st, 0) != static_cast<int>(sizeof(user_info)))
                continue;
            // Accepted rows are packed from index 0, so the position in rows need not equal the
            // user's id.
            std::memcpy(&rows[n++], sqlite3_column_blob(st, 0), sizeof(user_info));
        }
        *count = n;
        rc = 0;
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return rc;
}

// ---- Access filter ----

int read_access_filter(const char *db, access_filter_item *rows, int *count)
{
    if (!rows)
        return -1;
    // Entries beyond the stored list are left as zeros.
    std::memset(rows, 0, sizeof(access_filter_item) * QV_ACCESS_FILTER_MAX);
    return qvdb_read_many(db, "access_filter", rows, sizeof(access_filter_item), QV_ACCESS_FILTER_MAX, count, 0);
}

namespace {

struct FilterCtx {
    const char *db;
    const access_filter_item *rows;
    int count;
};

int replace_filter(void *p)
{
    auto *c = static_cast<FilterCtx *>(p);
    // Every slot is emptied first; otherwise going from five entries to three would leave entries
    // 3 and 4 behind.
    for (int i = 0; i < QV_ACCESS_FILTER_MAX; i++)
        if (qvdb_delete(c->db, "access_filter", i, 0) != 0)
            return -1;
    for (int i = 0; i < c->count; i++)
        if (qvdb_write_key(c->db, "access_filter", &c->rows[i], sizeof(access_filter_item), i, 0) != 0)
            return -1;
    return 0;
}

} // namespace

// The list is replaced whole in one transaction, so a reader never sees half of it.
int write_access_filter(const char *db, const access_filter_item *rows, int count)
{
    // A null rows is accepted with count 0, which clears the list.
    if (count < 0 || count > QV_ACCESS_FILTER_MAX || (count && !rows))
        return -1;
    FilterCtx c{db, rows, count};
    return qvdb_transaction(db, replace_filter, &c);
}

/*
 * Keeps a file of fixed-size rows, one per hashed key, that counts failures and holds the time
 * until which a key is locked or a link is remembered. The public calls hash their key and hand a
 * lambda to with_store, which loads the rows under a file lock and writes them back if the lambda
 * asks for it. Calls that add rows first drop the stale ones, which keeps the file from growing
 * without end. Row pointers are valid only until the vector changes.
 */
#include "webcgi/system/login_guard.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"

namespace {

int64_t clock_or(int64_t now) { return now > 0 ? now : static_cast<int64_t>(time(nullptr)); }

// The kind is hashed ahead of the key, so the same text under two kinds gives two different
// hashes. A null key hashes the kind alone.
void hash_key(login_guard_kind kind, const char *key, uint8_t out[32])
{
    sha256_ctx ctx;
    int32_t k = static_cast<int32_t>(kind);
    sha256_init(&ctx);
    sha256_update(&ctx, sizeof k, reinterpret_cast<const uint8_t *>(&k));
    sha256_update(&ctx, key ? std::strlen(key) : 0, reinterpret_cast<const uint8_t *>(key ? key : ""));
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, out);
}

// A row that no longer locks or remembers anything; times the arithmetic cannot hold
// count as past.
bool stale(const login_guard_row &r, int64_t now)
{
    int64_t since;
    // A negative age means that the clock was set back, and it ends the window too. With now
    // 10000, a window begun at 9100 is 900 seconds old and over, while one begun at 9101 still
    // counts.
    bool window_over = __builtin_sub_overflow(now, r.window_start, &since) || since >= LOGIN_GUARD_WINDOW_SECONDS ||
                       since < 0;
    return r.until <= now && window_over;
}

// Runs fn on the rows of the store under its lock; writes them back when fn returns true.
template <class Fn>
int with_store(const char *store, bool write, Fn fn)
{
    std::string path = store ? std::string(store) : qv_path(qvpath::kLoginGuardStore);
    // Only a writing call creates the store; a reading call on a missing file returns -1 before fn
    // runs. A symbolic link as the last path component is refused.
    int fd = ::open(path.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat sb;
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))
        return -1;
    // Held until Closer closes the descriptor, so reading, changing and writing the rows form one
    // step for other users of the lock. Readers share it; a signal during the wait only repeats
    // the call.
    while (::flock(fd, write ? LOCK_EX : LOCK_SH) != 0)
        if (errno != EINTR)
            return -1;
    // Asked again because another process may have changed the size while this one waited for the
    // lock.
    if (::fstat(fd, &sb) != 0)
        return -1;
    // The division drops a partial row at the end: 120 bytes give two rows of 56, and the other 8
    // are ignored.
    std::vector<login_guard_row> rows(static_cast<size_t>(sb.st_size) / sizeof(login_guard_row));
    size_t bytes = rows.size() * sizeof(login_guard_row);
    if (bytes && qv_read_full(fd, rows.data(), bytes) != static_cast<long>(bytes))
        return -1;
    if (!fn(rows) || !write)
        return 0;
    bytes = rows.size() * sizeof(login_guard_row);
    // The rows are written from the start, then the file is cut to their size; without the cut,
    // dropped rows would stay behind at its end.
    if (::lseek(fd, 0, SEEK_SET) != 0 || qv_write_all(fd, rows.data(), bytes) != 0 ||
        ::ftruncate(fd, static_cast<off_t>(bytes)) != 0)
        return -1;
    return 0;
}

// Returns a pointer into rows, so it must be called after drop_stale, and push_back or erase makes
// the result unusable.
login_guard_row *find(std::vector<login_guard_row> &rows, login_guard_kind kind, const uint8_t hash[32])
{
    for (login_guard_row &r : rows)
        if (r.kind == static_cast<int32_t>(kind) && std::memcmp(r.hash, hash, 32) == 0)
            return &r;
    return nullptr;
}

void drop_stale(std::vector<login_guard_row> &rows, int64_t now)
{
    std::vector<login_guard_row> live;
    for (const login_guard_row &r : rows)
        if (!stale(r, now))
            live.push_back(r);
    rows.swap(live);
}

} // namespace

int64_t login_guard_locked(const char *store, login_guard_kind kind, const char *key, int64_t now)
{
    now = clock_or(now);
    uint8_t hash[32];
    hash_key(kind, key, hash);
    int64_t left = 0;
    with_store(store, false, [&](std::vector<login_guard_row> &rows) {
        const login_guard_row *r = find(rows, kind, hash);
        // The builtin stores the wrapped difference even when it overflows, so left has to be
        // reset.
        if (r && r->until > now && __builtin_sub_overflow(r->until, now, &left))
            left = 0;
        return false;
    });
    return left;
}

// With limit 5 and failures at 1000, 1010, 1020, 1030 and 1040, the fifth sets until to 1940 and
// starts a new window at 1040 with count 0. Failures during a lock still count, so another five in
// that window move until forward.
int login_guard_fail(const char *store, login_guard_kind kind, const char *key, int limit, int64_t now)
{
    now = clock_or(now);
    uint8_t hash[32];
    hash_key(kind, key, hash);
    return with_store(store, true, [&](std::vector<login_guard_row> &rows) {
        drop_stale(rows, now);
        login_guard_row *r = find(rows, kind, hash);
        if (!r) {
            login_guard_row fresh{};
            std::memcpy(fresh.hash, hash, 32);
            fresh.kind = static_cast<int32_t>(kind);
            fresh.window_start = now;
            rows.push_back(fresh);
            // drop_stale keeps a row while until lies ahead, even if its window is over, for
            // example after the clock was set back. Its count then starts afresh, but the lock
            // stays.
            r = &rows.back();
        } else if (int64_t since; __builtin_sub_overflow(now, r->window_start, &since) ||
                   since >= LOGIN_GUARD_WINDOW_SECONDS || since < 0) {
            r->window_start = now;
            r->count = 0;
        }
        if (++r->count >= limit) {
            r->until = now + LOGIN_GUARD_WINDOW_SECONDS;
            r->window_start = now;
            r->count = 0;
        }
        return true;
    });
}

int login_guard_clear(const char *store, login_guard_kind kind, const char *key)
{
    uint8_t hash[32];
    hash_key(kind, key, hash);
    return with_store(store, true, [&](std::vector<login_guard_row> &rows) {
        login_guard_row *r = find(rows, kind, hash);
        // Nothing to forget is a success: the file is not rewritten and the call returns 0.
        // Otherwise the whole row goes, and an active lock with it.
        if (!r)
            return false;
        rows.erase(rows.begin() + (r - rows.data()));
        return true;
    });
}

int login_guard_link_seen(const char *store, const char *link, int64_t now)
{
    return login_guard_locked(store, login_guard_kind::used_link, link, now) > 0;
}

int login_guard_link_use(const char *store, const char *link, int64_t now)
{
    now = clock_or(now);
    uint8_t hash[32];
    hash_key(login_guard_kind::used_link, link, hash);
    return with_store(store, true, [&](std::vector<login_guard_row> &rows) {
        drop_stale(rows, now);
        login_guard_row *r = find(rows, login_guard_kind::used_link, hash);
        if (!r) {
            login_guard_row fresh{};
            std::memcpy(fresh.hash, hash, 32);
            fresh.kind = static_cast<int32_t>(login_guard_kind::used_link);
            rows.push_back(fresh);
            r = &rows.back();
        }
        // Using a link again renews its time. until lies a day ahead, far beyond the 15-minute
        // window, so it alone decides when the row goes stale.
        r->window_start = now;
        r->until = now + LOGIN_GUARD_LINK_SECONDS;
        return true;
    });
}

/*
 * Keeps login sessions as fixed-size records in one file, where each record carries the SHA-256
 * hash of its session id and not the id itself. A call that names a session checks the id's form,
 * hashes it, opens and locks the store, reads the records into memory and searches them by hash.
 * Calls that change something write the whole list back before the Store object closes the
 * descriptor, so the exclusive lock covers the read, the change and the write together. Plain
 * validation takes a shared lock and writes nothing.
 */
#include "webcgi/frontend/session.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"
#include "common/text.h"

namespace {

std::string store_path(const char *store) { return store ? std::string(store) : qv_path(qvpath::kSessionStore); }

// A now of 0 or less selects the system clock; a positive value lets the caller fix the time.
int64_t now_or_clock(int64_t now) { return now > 0 ? now : static_cast<int64_t>(time(nullptr)); }

// Takes the length with strlen, so callers run cgi_session_id_valid first, which also rejects
// null.
int hash_id(const char *id, uint8_t out[32])
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, std::strlen(id), reinterpret_cast<const uint8_t *>(id));
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, out);
    return 0;
}

// Idle time and end time without overflow: a record whose times lie beyond what the
// arithmetic can hold (a damaged or forged store) counts as expired.
bool idle_too_long(const cgi_session &s, int64_t now)
{
    // A last use ahead of now gives a negative idle time, which does not count as too long;
    // expired judges that case separately. Idle for exactly CGI_SESSION_IDLE_SECONDS is already
    // too long.
    int64_t idle;
    return __builtin_sub_overflow(now, s.last_use, &idle) || idle >= CGI_SESSION_IDLE_SECONDS;
}

// An expires of 0 means the session has no fixed end and only the idle limit applies.
bool expired(const cgi_session &s, int64_t now)
{
    if (idle_too_long(s, now) || (s.expires != 0 && now >= s.expires))
        return true;
    // A clock set back by more than the idle time must not make a session immortal.
    int64_t ahead;
    return __builtin_sub_overflow(s.last_use, now, &ahead) || ahead > CGI_SESSION_IDLE_SECONDS;
}

// The store, opened and locked; records read whole. Closing the descriptor drops the lock.
struct Store {
    int fd = -1;
    std::vector<cgi_session> rows;
    ~Store()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// On failure the descriptor may stay open in st; the Store destructor closes it, so callers just
// return.
int open_store(const char *store, bool write, Store *st)
{
    std::string path = store_path(store);
    // Only a writer creates a missing store; for a reader the open fails, which ends as no
    // session. O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    int flags = (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW;
    st->fd = ::open(path.c_str(), flags, 0600);
    if (st->fd < 0)
        return -1;
    struct stat sb;
    if (::fstat(st->fd, &sb) != 0 || !S_ISREG(sb.st_mode))
        return -1;
    // The store holds who is logged in: nobody else may read it.
    if (write && (sb.st_mode & 077) && ::fchmod(st->fd, 0600) != 0)
        return -1;
    while (::flock(st->fd, write ? LOCK_EX : LOCK_SH) != 0)
        if (errno != EINTR)
            return -1;
    // The size is taken again because another process may have grown or shortened the file while
    // this one waited for the lock.
    if (::fstat(st->fd, &sb) != 0)
        return -1;
    // The division drops an incomplete record at the end: a file of two and a half records gives 2
    // rows. An empty or new file gives none and still succeeds.
    size_t count = static_cast<size_t>(sb.st_size) / sizeof(cgi_session);
    st->rows.resize(count);
    size_t bytes = count * sizeof(cgi_session);
    if (bytes && qv_read_full(st->fd, st->rows.data(), bytes) != static_cast<long>(bytes))
        return -1;
    return 0;
}

// Needs a store opened for writing. Reading left the file offset at the end, hence the seek. The
// truncation comes last and cuts off old records when the list shrank, for example the third when
// 3 rows became 2. The file is rewritten in place because the lock belongs to this open file and
// would not cover a replacement.
int save_store(Store *st)
{
    size_t bytes = st->rows.size() * sizeof(cgi_session);
    if (::lseek(st->fd, 0, SEEK_SET) != 0 || qv_write_all(st->fd, st->rows.data(), bytes) != 0 ||
        ::ftruncate(st->fd, static_cast<off_t>(bytes)) != 0)
        return -1;
    return 0;
}

// Only sessions idle too long go; one that looks used in the future is left for its own
// lookup to judge.
void drop_expired(Store *st, int64_t now)
{
    std::vector<cgi_session> live;
    for (const cgi_session &s : st->rows)
        if (!idle_too_long(s, now) && (s.expires == 0 || now < s.expires))
            live.push_back(s);
    st->rows.swap(live);
}

// The pointer leads into rows and must not be used once rows is swapped, erased from or extended.
cgi_session *find(Store *st, const uint8_t hash[32])
{
    for (cgi_session &s : st->rows)
        if (std::memcmp(s.hash, hash, 32) == 0)
            return &s;
    return nullptr;
}

// With touch the lock is exclusive and the store is rewritten; without it the lock is shared. An
// invalid id, an unknown or expired session and a store failure all give -1, and out is filled
// only on success.
int lookup(const char *store, const char *id, int64_t now, bool touch, cgi_session *out)
{
    uint8_t hash[32];
    if (!cgi_session_id_valid(id) || hash_id(id, hash) != 0)
        return -1;
    now = now_or_clock(now);
    Store st;
    if (open_store(store, touch, &st) != 0)
        return -1;
    cgi_session *s = find(&st, hash);
    if (!s || expired(*s, now))
        return -1;
    if (touch) {
        s->last_use = now;
        // Copied first because drop_expired replaces rows and frees the memory s points into.
        cgi_session copy = *s;
        drop_expired(&st, now);
        if (save_store(&st) != 0)
            return -1;
        if (out)
            *out = copy;
    } else if (out) {
        *out = *s;
    }
    return 0;
}

// Applies change to the session named by id under the store's lock and writes the store.
// 0, or -1 when there is no such session or the store cannot be written.
template <class Change>
int change_session(const char *store, const char *id, Change change)
{
    uint8_t hash[32];
    if (!cgi_session_id_valid(id) || hash_id(id, hash) != 0)
        return -1;
    Store st;
    if (open_store(store, true, &st) != 0)
        return -1;
    cgi_session *s = find(&st, hash);
    if (!s)
        return -1;
    // A change may erase the row, so s is not used afterwards. Expiry is not checked on this path,
    // so an expired session can still be deleted.
    change(&st, s);
    return save_store(&st);
}

} // namespace

int cgi_session_id_valid(const char *id)
{
    if (!id)
        return 0;
    // The NUL of a short text fails the digit test, so the loop stops there and does not read past
    // the end.
    for (int i = 0; i < CGI_SESSION_ID_LEN; ++i)
        if (id[i] < '0' || id[i] > '9')
            return 0;
    return id[CGI_SESSION_ID_LEN] == '\0';
}

int cgi_session_create(const char *store, const char *user_name, int user_id, int user_type,
                       int64_t now, char id[CGI_SESSION_ID_LEN + 1])
{
    return cgi_session_create_for(store, user_name, user_id, user_type, now, 0, id);
}

// A lifetime of 0 sets no fixed end, and one above the idle limit is refused. The id is written
// before the store is, so it names a session only when the result is 0.
int cgi_session_create_for(const char *store, const char *user_name, int user_id, int user_type,
                           int64_t now, int64_t lifetime, char id[CGI_SESSION_ID_LEN + 1])
{
    if (!id || !user_name || lifetime < 0 || lifetime > CGI_SESSION_IDLE_SECONDS)
        return -1;
    // Digits by rejection sampling, so each of the 10 is equally likely.
    int n = 0;
    while (n < CGI_SESSION_ID_LEN) {
        unsigned char bytes[64];
        ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Bytes 250 to 255 are skipped: 250 is 25 times 10, while all 256 values would give 0 to 5
        // one chance more than 6 to 9. A byte of 137 gives the digit 7.
        for (ssize_t i = 0; i < got && n < CGI_SESSION_ID_LEN; ++i)
            if (bytes[i] < 250)
                id[n++] = static_cast<char>('0' + bytes[i] % 10);
    }
    id[CGI_SESSION_ID_LEN] = '\0';

    cgi_session s{};
    if (hash_id(id, s.hash) != 0)
        return -1;
    s.user_id = user_id;
    s.user_type = user_type;
    s.last_use = now_or_clock(now);
    qv_copy_text(s.user_name, user_name);
    // A last use of 1000 with a lifetime of 60 ends at 1060, and a lookup at 1060 already fails.
    if (lifetime > 0 && __builtin_add_overflow(s.last_use, lifetime, &s.expires))
        return -1;

    Store st;
    if (open_store(store, true, &st) != 0)
        return -1;
    drop_expired(&st, s.last_use);
    st.rows.push_back(s);
    return save_store(&st);
}

int cgi_session_validate(const char *store, const char *id, int64_t now, cgi_session *out)
{
    return lookup(store, id, now, false, out);
}

// Restarts the idle time but leaves expires alone, so use cannot prolong a session past its fixed
// end.
int cgi_session_touch(const char *store, const char *id, int64_t now, cgi_session *out)
{
    return lookup(store, id, now, true, out);
}

int cgi_session_set_grant(const char *store, const char *id, const cgi_user_grant &grant)
{
    return change_session(store, id, [&](Store *, cgi_session *s) { s->grant = grant; });
}

int cgi_session_delete(const char *store, const char *id)
{
    // The distance from the start of rows turns the pointer into the index that erase needs.
    return change_session(store, id,
                          [](Store *st, cgi_session *s) { st->rows.erase(st->rows.begin() + (s - st->rows.data())); });
}

int cgi_session_delete_user(const char *store, int user_id, const char *keep_id)
{
    uint8_t keep[32] = {};
    // A null or malformed keep_id spares nothing, and all sessions of the user go.
    bool keeping = keep_id && cgi_session_id_valid(keep_id) && hash_id(keep_id, keep) == 0;
    Store st;
    if (open_store(store, true, &st) != 0)
        return -1;
    std::vector<cgi_session> left;
    for (const cgi_session &s : st.rows)
        if (s.user_id != user_id || (keeping && std::memcmp(s.hash, keep, 32) == 0))
            left.push_back(s);
    // Nothing matched, so the file is left unwritten and the call still succeeds.
    if (left.size() == st.rows.size())
        return 0;
    st.rows.swap(left);
    return save_store(&st);
}

#include "webcgi/frontend/webres.h"

#include <cstdint>
#include <cstring>

#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"

// Zero at start (constant-initialised): a free slot has an empty path and no handler.
static WebResEntry g_webres[MAX_WEBREQ_COUNT];
static unsigned char g_webres_used[MAX_WEBREQ_COUNT];
static int g_webres_count;

// Every request registers every module's table at start and removes it at exit, and looks
// one path up in between: an index from a path to its slots keeps each of these steps
// constant in the number of resources. A bucket holds the lowest slot of a path (plus one;
// 0: empty), found by linear probing; the slots of a path served twice are chained in slot
// order, so a lookup finds the lowest.
constexpr unsigned kBuckets = 1024;  // a power of two, twice the slots
static uint16_t g_bucket[kBuckets];
static uint16_t g_next_same[MAX_WEBREQ_COUNT];  // the next slot of the same path (plus one)
static uint64_t g_webres_key[MAX_WEBREQ_COUNT];  // each used slot's path_key

static_assert(MAX_WEBREQ_COUNT < 65535 && kBuckets >= 2 * MAX_WEBREQ_COUNT);

// A path as one number (its bytes up to the NUL, zero after). Paths of eight bytes or more
// have none: no registered path is that long.
static bool path_key(const char *path, uint64_t *key)
{
    size_t len = ::strnlen(path, sizeof *key);
    if (len == sizeof *key)
        return false;
    char bytes[sizeof *key] = {};
    std::memcpy(bytes, path, len);
    std::memcpy(key, bytes, sizeof *key);
    return true;
}

static unsigned home_bucket(uint64_t key) { return static_cast<unsigned>((key * 0x9E3779B97F4A7C15ull) >> 54); }

// The bucket holding key, or the empty bucket where it would go.
static unsigned find_bucket(uint64_t key)
{
    unsigned b = home_bucket(key);
    while (g_bucket[b] && g_webres_key[g_bucket[b] - 1] != key)
        b = (b + 1) & (kBuckets - 1);
    return b;
}

static void index_add(int slot)
{
    unsigned b = find_bucket(g_webres_key[slot]);
    uint16_t *link = &g_bucket[b];
    while (*link && *link - 1 < slot)
        link = &g_next_same[*link - 1];
    g_next_same[slot] = *link;
    *link = static_cast<uint16_t>(slot + 1);
}

// Empties bucket b, moving later entries of its probe run back so every key stays reachable.
static void bucket_remove(unsigned b)
{
    unsigned hole = b;
    for (unsigned j = (b + 1) & (kBuckets - 1); g_bucket[j]; j = (j + 1) & (kBuckets - 1)) {
        unsigned home = home_bucket(g_webres_key[g_bucket[j] - 1]);
        // j's entry moves into the hole when its probe from home passes the hole first.
        if (((j - home) & (kBuckets - 1)) >= ((j - hole) & (kBuckets - 1))) {
            g_bucket[hole] = g_bucket[j];
            hole = j;
        }
    }
    g_bucket[hole] = 0;
}

int WebResRegister(const WebResEntry *table, int count)
{
    if (!table || count <= 0)
        return -1;
    // A table that does not fit is refused whole, so no module is left half-registered.
    if (g_webres_count + count >= MAX_WEBREQ_COUNT) {
        cgi_log("dispatchreq", 62, "", "[kel debug] WEBREQ exceeded maximum value(MAX_WEBREQ_COUNT)");
        return -1;
    }
    int slot = 0;
    for (int i = 0; i < count; ++i) {
        while (g_webres_used[slot])
            ++slot;
        g_webres[slot] = table[i];
        g_webres[slot].path[sizeof g_webres[slot].path - 1] = '\0';
        path_key(g_webres[slot].path, &g_webres_key[slot]);
        g_webres_used[slot] = 1;
        ++g_webres_count;
        index_add(slot);
    }
    return 0;
}

int WebResUnregister(const WebResEntry *table, int count)
{
    if (!table || count <= 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        uint64_t key;
        if (!path_key(table[i].path, &key))
            continue;
        unsigned b = find_bucket(key);
        if (!g_bucket[b])
            continue;  // not registered, or removed by an earlier row of the table
        for (int slot = g_bucket[b] - 1;;) {
            int next = g_next_same[slot] - 1;
            g_webres[slot] = WebResEntry{};
            g_webres_used[slot] = 0;
            g_next_same[slot] = 0;
            --g_webres_count;
            if (next < 0)
                break;
            slot = next;
        }
        bucket_remove(b);
    }
    return 0;
}

const WebResEntry *FindWebRes(const char *path)
{
    uint64_t key;
    if (!path || !path_key(path, &key))
        return nullptr;
    unsigned b = find_bucket(key);
    return g_bucket[b] ? &g_webres[g_bucket[b] - 1] : nullptr;
}

int DispatchWebReq(const char *path, char *data)
{
    const WebResEntry *e = FindWebRes(path);
    if (!e || !e->handler)
        return -1;
    e->handler(data);
    return 0;
}

int WebResCount(void) { return g_webres_count; }

#include "webcgi/frontend/webres.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"

// Zero at start (constant-initialised): a free slot has an empty path and no handler.
static WebResEntry g_webres[MAX_WEBREQ_COUNT];
static unsigned char g_webres_used[MAX_WEBREQ_COUNT];
static uint64_t g_webres_key[MAX_WEBREQ_COUNT];  // each used slot's path_key
static int g_webres_count;
static int g_webres_end;  // one past the highest used slot

// A path as one number ordered as the text (its bytes up to the NUL, zero after), so that
// lookups and removals compare numbers. Paths of eight bytes or more have none.
static bool path_key(const char *path, uint64_t *key)
{
    size_t len = ::strnlen(path, sizeof *key);
    if (len == sizeof *key)
        return false;
    unsigned char bytes[sizeof *key] = {};
    std::memcpy(bytes, path, len);
    *key = 0;
    for (unsigned char b : bytes)
        *key = *key << 8 | b;
    return true;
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
        if (slot >= g_webres_end)
            g_webres_end = slot + 1;
    }
    return 0;
}

int WebResUnregister(const WebResEntry *table, int count)
{
    if (!table || count <= 0)
        return -1;
    // Every module removes its table at exit: sorted keys, and a module's paths lying close
    // together, keep testing every slot against every path cheap.
    std::vector<uint64_t> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        uint64_t key;
        if (path_key(table[i].path, &key))
            keys.push_back(key);
    }
    if (keys.empty())
        return 0;
    std::sort(keys.begin(), keys.end());
    for (int slot = 0; slot < g_webres_end; ++slot) {
        uint64_t key = g_webres_key[slot];
        if (!g_webres_used[slot] || key < keys.front() || key > keys.back() ||
            !std::binary_search(keys.begin(), keys.end(), key))
            continue;
        g_webres[slot] = WebResEntry{};
        g_webres_used[slot] = 0;
        g_webres_key[slot] = 0;
        --g_webres_count;
    }
    while (g_webres_end > 0 && !g_webres_used[g_webres_end - 1])
        --g_webres_end;
    return 0;
}

const WebResEntry *FindWebRes(const char *path)
{
    uint64_t key;
    if (!path || !path_key(path, &key))
        return nullptr;
    for (int slot = 0; slot < g_webres_end; ++slot)
        if (g_webres_used[slot] && g_webres_key[slot] == key)
            return &g_webres[slot];
    return nullptr;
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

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
static int g_webres_count;

// A path as one number (its bytes up to the NUL, zero after), so that removing a table at
// exit compares numbers instead of texts.
static uint64_t path_key(const char *path)
{
    char bytes[sizeof(uint64_t)] = {};
    std::memcpy(bytes, path, ::strnlen(path, sizeof bytes));
    uint64_t key;
    std::memcpy(&key, bytes, sizeof key);
    return key;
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
        g_webres_used[slot] = 1;
        ++g_webres_count;
    }
    return 0;
}

int WebResUnregister(const WebResEntry *table, int count)
{
    if (!table || count <= 0)
        return -1;
    // Every slot is tested against every path of the table: sorted keys keep that cheap for
    // the large tables that each request removes at exit.
    std::vector<uint64_t> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        keys[static_cast<size_t>(i)] = path_key(table[i].path);
    std::sort(keys.begin(), keys.end());
    for (int slot = 0; slot < MAX_WEBREQ_COUNT; ++slot) {
        if (!g_webres_used[slot] || !std::binary_search(keys.begin(), keys.end(), path_key(g_webres[slot].path)))
            continue;
        g_webres[slot] = WebResEntry{};
        g_webres_used[slot] = 0;
        --g_webres_count;
    }
    return 0;
}

const WebResEntry *FindWebRes(const char *path)
{
    if (!path)
        return nullptr;
    for (int slot = 0; slot < MAX_WEBREQ_COUNT; ++slot)
        if (g_webres_used[slot] && std::strcmp(g_webres[slot].path, path) == 0)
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

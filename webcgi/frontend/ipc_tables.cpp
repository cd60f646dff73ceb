// What the request client learns from the modules' answer tables: how long to wait for an
// answer and under which code it comes. The tables belong to the module frame above the
// client, so the frame hands its lookups down.

#include "webcgi/frontend/ipc.h"

namespace {

constexpr int kDefaultWaits = 1000;

// Set before main by the first module registration, read-only afterwards.
cgi_ipc_tables g_tables = {nullptr, nullptr, nullptr};

} // namespace

void cgi_ipc_set_tables(const cgi_ipc_tables &tables) { g_tables = tables; }

int cgi_ipc_wait_rounds(int code)
{
    // Requests whose answers take longer (searches, upgrades, formats, exports) say so in
    // their module's answer table.
    int waits = g_tables.wait_rounds ? g_tables.wait_rounds(code) : 0;
    return waits > 0 ? waits : kDefaultWaits;
}

int32_t cgi_ipc_answer_code(int code)
{
    int32_t named = g_tables.answer_code ? g_tables.answer_code(code) : 0;
    return named != 0 ? named : static_cast<int32_t>(static_cast<uint32_t>(code) + 5000u);
}

bool cgi_ipc_shares_decoder(ipc_callback dispatcher, int32_t a, int32_t b)
{
    return g_tables.shares_decoder && g_tables.shares_decoder(dispatcher, a, b) != 0;
}

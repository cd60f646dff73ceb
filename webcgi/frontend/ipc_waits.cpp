// How long the request client waits for an answer. The answer tables that know it belong to
// the module frame above the client, so the frame hands its lookup down.

#include "webcgi/frontend/ipc.h"

namespace {

constexpr int kDefaultWaits = 1000;

// Set before main by the first module registration, read-only afterwards.
int (*g_wait_lookup)(int32_t request_code) = nullptr;

} // namespace

void cgi_ipc_set_wait_lookup(int (*lookup)(int32_t request_code)) { g_wait_lookup = lookup; }

int cgi_ipc_wait_rounds(int code)
{
    // Requests whose answers take longer (searches, upgrades, formats, exports) say so in
    // their module's answer table.
    int waits = g_wait_lookup ? g_wait_lookup(code) : 0;
    return waits > 0 ? waits : kDefaultWaits;
}

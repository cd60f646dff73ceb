// Module frame: answer dispatch and the list of registered modules.

#include "webcgi/frontend/module.h"

#include <climits>
#include <cstring>

namespace {

// Registered before main (constant-initialised, filled by the start-up routines), read-only
// afterwards, so the library's thread may read it without a lock.
constexpr int kMaxModules = 32;
const cgi_module *g_modules[kMaxModules];
int g_module_count;

} // namespace

const cgi_answer *cgi_module_answer(const cgi_module &m, int32_t code)
{
    // The first row wins should a code stand twice in the table.
    for (int i = 0; i < m.answer_count; ++i)
        if (m.answers[i].code == code)
            return &m.answers[i];
    return nullptr;
}

void cgi_module_dispatch(const cgi_module &m, const sock_msg_head *head, const void *payload)
{
    if (!payload || !head)
        return;
    const cgi_answer *a = cgi_module_answer(m, static_cast<int32_t>(head->code));
    if (!a || !a->decoder || a->record_size == 0)
        return;
    // Unsigned division: a remainder is dropped, a short answer gives count 0.
    uint32_t count = head->len / a->record_size;
    // With CGI_BYTES the count is the length itself, and 2^31 or more would turn negative in the
    // decoder's int. With 8-byte records a length of 20 gives count 2.
    if (count > static_cast<uint32_t>(INT_MAX))
        return;
    a->decoder(static_cast<int>(count), payload);
}

int cgi_module_register(const cgi_module *m)
{
    if (!m || g_module_count >= kMaxModules)
        return -1;
    // Resources go first: if they are refused, the module stays out of the list and the lookups
    // below never see its answer rows.
    if (WebResRegister(m->resources, m->resource_count) != 0)
        return -1;
    g_modules[g_module_count++] = m;
    cgi_ipc_set_tables({cgi_module_wait_rounds, cgi_module_answer_code, cgi_module_shares_decoder});
    return 0;
}

int cgi_module_unregister(const cgi_module *m)
{
    if (!m)
        return -1;
    for (int i = 0; i < g_module_count; ++i) {
        if (g_modules[i] != m)
            continue;
        // Closes the gap and keeps registration order: removing index 0 of 3 moves two pointers
        // down, then the last slot is cleared.
        std::memmove(&g_modules[i], &g_modules[i + 1], sizeof g_modules[0] * static_cast<size_t>(g_module_count - i - 1));
        g_modules[--g_module_count] = nullptr;
        break;
    }
    // Reached even when the module was not in the list.
    return WebResUnregister(m->resources, m->resource_count);
}

int cgi_module_count(void) { return g_module_count; }

const cgi_module *cgi_module_at(int i) { return i >= 0 && i < g_module_count ? g_modules[i] : nullptr; }

const cgi_module *cgi_module_find(const char *name)
{
    for (int i = 0; name && i < g_module_count; ++i)
        if (std::strcmp(g_modules[i]->name, name) == 0)
            return g_modules[i];
    return nullptr;
}

int cgi_module_wait_rounds(int32_t request_code)
{
    // Goes through the client, which asks cgi_module_answer_code and else adds 5000: request 100
    // named by no row is looked up as 5100. A row with 0 rounds does not end the search.
    int32_t code = cgi_ipc_answer_code(request_code);
    for (int i = 0; i < g_module_count; ++i) {
        const cgi_answer *a = cgi_module_answer(*g_modules[i], code);
        if (a && a->wait_rounds > 0)
            return a->wait_rounds;
    }
    return 0;
}

int32_t cgi_module_answer_code(int32_t request_code)
{
    // 0 in a row means no request is named, so request code 0 must not match it.
    for (int i = 0; i < g_module_count; ++i)
        for (int j = 0; j < g_modules[i]->answer_count; ++j)
            if (g_modules[i]->answers[j].request != 0 && g_modules[i]->answers[j].request == request_code)
                return g_modules[i]->answers[j].code;
    return 0;
}

int cgi_module_shares_decoder(ipc_callback dispatcher, int32_t a, int32_t b)
{
    for (int i = 0; i < g_module_count; ++i) {
        if (g_modules[i]->dispatcher != dispatcher)
            continue;
        const cgi_answer *row_a = cgi_module_answer(*g_modules[i], a);
        const cgi_answer *row_b = cgi_module_answer(*g_modules[i], b);
        // Two rows without a decoder would compare equal, hence the test for null first.
        return row_a && row_b && row_a->decoder && row_a->decoder == row_b->decoder;
    }
    return 0;
}

void cgi_decode_status_json(int count, const void *payload)
{
    int32_t status;
    if (count < 1)
        return;
    // Copied bytewise because the payload need not be aligned for an int32_t. The row's record
    // size must be at least 4, so that a count of 1 guarantees the four bytes.
    std::memcpy(&status, payload, sizeof status);
    on_cgi_common_json_cb(1, &status);
}

// Outside input of the status pages and the P2P test: core-service answers of any length
// reaching the status dispatcher, the relay's answer header and body, and route tables.
// The first byte picks which; for answers the next two bytes pick the code.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/qvdb/qvdb.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/system/network/network_p2p.h"
#include "webcgi/system/status/netif_util.h"
#include "webcgi/system/status/status.h"

namespace {

const int32_t kCodes[] = {6719, 8263, 8300, 8301, 8302, 8305, 8306, 8999};

// The decoders read the database: give the process a root of its own (removed at exit).
void use_temporary_root()
{
    static std::string root;
    if (!root.empty() || std::getenv("QV_SIM_ROOT"))
        return;
    char tmpl[] = "/tmp/qv.XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    root = tmpl;
    setenv("QV_SIM_ROOT", tmpl, 1);
    std::atexit([] {
        qvdb_close_all();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
}

void answers(const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
    uint16_t pick;
    std::memcpy(&pick, data, 2);
    // The payload in a buffer of exactly its size, so that a sanitizer sees any over-read.
    std::vector<uint8_t> payload(data + 2, data + size);
    sock_msg_head head;
    std::memset(&head, 0, sizeof head);
    head.code = kCodes[pick % (sizeof kCodes / sizeof kCodes[0])];
    head.len = static_cast<uint32_t>(payload.size());
    g_callback_done.store(0);
    on_status_ipc_callback(0, &head, payload.empty() ? data : payload.data());
}

void relay(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    int32_t r = p2p_answer_result(copy.data(), copy.size());
    if (r != P2P_ANSWER_BODY && (r < 0 || r > 4))
        std::abort();
    if (p2p_relay_text_len(copy.data(), copy.size()) > 128)
        std::abort();
}

void routes(const uint8_t *data, size_t size)
{
    FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
    if (!f)
        return;
    uint32_t gw = 0;
    if_route_default_gateway(f, "eth0", &gw);
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    use_temporary_root();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0: answers(data + 1, size - 1); break;
    case 1: relay(data + 1, size - 1); break;
    default: routes(data + 1, size - 1); break;
    }
    return 0;
}

// Outside input of the status pages and the P2P test: core-service answers of any length
// reaching the status dispatcher, the relay's answer header and body, and route tables.
// The first byte picks which; for answers the next two bytes pick the code.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/qvdb/qvdb.h"
#include "tests/support/fuzz_answer.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/network/network_p2p.h"
#include "webcgi/status/netif_util.h"
#include "webcgi/status/status.h"

namespace {

const int32_t kCodes[] = {6719, 8263, 8300, 8301, 8302, 8305, 8306, 8999};

// The decoders read the database: a private root, its database closed before the root goes.
void setup()
{
    static bool done = [] {
        fuzz_root();
        std::atexit(qvdb_close_all);
        return true;
    }();
    (void)done;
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
    setup();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0: fuzz_answer(on_status_ipc_callback, kCodes, data + 1, size - 1); break;
    case 1: relay(data + 1, size - 1); break;
    default: routes(data + 1, size - 1); break;
    }
    return 0;
}

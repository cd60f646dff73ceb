// Core-service answers of any length reaching the video module's dispatcher: a decoder must
// never read past what arrived. The first two bytes pick the answer code.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/support/fuzz_root.h"
#include "webcgi/video/video.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"

namespace {

const int32_t kCodes[] = {7502, 7503, 8210, 8211, 8213, 8215, 8232, 8237, 8244, 6007, 8509, 8206,
                          8238, 8239, 8240, 8241, 8242, 8243, 8253, 8257, 8259, 8268, 8254, 8269,
                          6207, 6208, 6215, 8289, 8290, 8293, 6209, 6210, 6211, 6212, 8231, 8353,
                          8373, 8374, 6220, 6221};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cgiOut = fuzz_null_out();
    if (size < 2)
        return 0;
    uint16_t pick;
    std::memcpy(&pick, data, 2);
    // The payload in a buffer of exactly its size, so that a sanitizer sees any over-read.
    std::vector<uint8_t> payload(data + 2, data + size);
    sock_msg_head head;
    std::memset(&head, 0, sizeof head);
    head.code = kCodes[pick % (sizeof kCodes / sizeof kCodes[0])];
    head.len = static_cast<uint32_t>(payload.size());
    g_callback_done.store(0);
    on_video_ipc_callback(0, &head, payload.empty() ? data : payload.data());
    return 0;
}

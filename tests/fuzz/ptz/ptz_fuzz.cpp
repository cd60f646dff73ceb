// The PTZ module's readers of outside input: core-service answers through the module's
// dispatcher, and request JSON through its checks. Input: one selector byte, then the
// payload (selector below the answer count: the answer code of that row; otherwise the
// JSON text).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fuzz_root.h"
#include "webcgi/camera/ptz/Ptz.h"
#include "webcgi/camera/ptz/PtzHandlers.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    int count = ptz_module.answer_count;
    const cgi_answer *table = ptz_module.answers;
    // The payload in a buffer of exactly its size, so that a sanitizer sees any over-read.
    std::vector<uint8_t> payload(data + 1, data + size);
    if (data[0] < count) {
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = table[data[0]].code;
        head.len = static_cast<uint32_t>(payload.size());
        g_callback_done.store(0);
        on_ptz_ipc_callback(0, &head, payload.empty() ? data : payload.data());
        return 0;
    }
    std::string text(payload.begin(), payload.end());
    JsonPtr req(json_tokener_parse(text.c_str()));
    check_ptz_cmd_info(req.get());
    check_preset_op_info(req.get());
    check_ptzport_info(req.get());
    check_fisheye_preset_name(text.c_str());
    int32_t a, b;
    const ptz_int_key keys[] = {{"chn", &a}, {"tourid", &b}};
    ptz_get_ints(req.get(), keys);
    return 0;
}

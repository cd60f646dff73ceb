// The camera module's readers of outside input: core-service answers through the module's
// dispatcher, and request JSON through the input checks. Input: one selector byte, then
// the payload (selector < 53: answer code of that table row; otherwise the JSON text).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/fuzz_answer.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/frontend/cgi_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    int count = camera_module.answer_count;
    const cgi_answer *table = camera_module.answers;
    if (data[0] < count) {
        fuzz_answer(on_camera_ipc_callback, table[data[0]].code, data + 1, size - 1);
        return 0;
    }
    std::string payload(reinterpret_cast<const char *>(data + 1), size - 1);
    JsonPtr req(json_tokener_parse(payload.c_str()));
    check_digital_channel(req.get());
    check_ipc_login_info(req.get());
    check_ipc_test_info(req.get());
    has_non_ascii_char(payload.data(), static_cast<int>(payload.size()));
    return 0;
}

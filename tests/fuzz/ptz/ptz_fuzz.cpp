// The PTZ module's readers of outside input: core-service answers through the module's
// dispatcher, and request JSON through its checks. Input: one selector byte, then the
// payload (selector below the answer count: the answer code of that row; otherwise the
// JSON text).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fuzz_answer.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/ptz/ptz.h"
#include "webcgi/ptz/ptz_handlers.h"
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
    if (data[0] < count) {
        g_callback_done.store(0);
        fuzz_answer(on_ptz_ipc_callback, table[data[0]].code, data + 1, size - 1);
        return 0;
    }
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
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

// The system module's outside input: core-service answers of any length reaching its
// dispatcher, and user and login bodies reaching their handlers. The first byte picks which;
// for answers the next two pick the code.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "tests/support/fuzz_answer.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/system/system.h"
#include "webcgi/system/system_handlers.h"

namespace {

const int32_t kCodes[] = {6713, 6715, 6716, 6717, 8265, 8350, 8365, 8400, 8488,
                          8494, 8495, 8504, 8528, 9012, 9013, 9014, 9015, 9016};

void setup(void)
{
    static bool done = [] {
        // fuzz_root also sets the time divisor: with no core service listening, sends give
        // up at once instead of retrying for seconds.
        qv_mkdirs((fuzz_root() + "/mnt/nand/app").c_str());
        if (qvdb_init_file(qvpath::kDatabase) != 0 ||
            write_admin_user(qvpath::kDatabase, "admin", "21232f297a57a5a743894a0e4a801fc3") != 0)
            abort();
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setup();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    uint8_t mode = data[0] % 4;
    if (mode == 0) {
        fuzz_answer(on_system_ipc_callback, kCodes, data + 1, size - 1);
        return 0;
    }
    std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<char> text(body.c_str(), body.c_str() + body.size() + 1);
    if (mode == 1)
        on_add_new_user(text.data());
    else if (mode == 2)
        on_set_user_info(text.data());
    else
        on_user_login(text.data());
    return 0;
}

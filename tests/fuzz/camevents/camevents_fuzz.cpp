// The savers of the camera event sources' action pages over a temporary database: any
// request text to the group action, POS and face pages (no core service listens, so each
// ends with its error answer after storing).
//
// Input: one selector byte (0 group action, 1 POS, 2 face, modulo 3), then the request text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/fileio.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/camera/events/camera_events.h"
#include "webcgi/frontend/cgi_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        // No core service listens: sends give up at once instead of retrying for seconds.
        setenv("QV_SIM_TIME_DIVISOR", "1000000", 1);
        qv_mkdirs((fuzz_root() + "/mnt/nand/app").c_str());
        if (qvdb_init_file(qvpath::kDatabase) != 0)
            abort();
        return true;
    }();
    (void)ready;
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    static void (*const kSavers[])(char *) = {on_cgi_set_peoplecnt_action, on_cgi_set_pos_info,
                                               on_cgi_set_face_config};
    kSavers[data[0] % 3](text.data());
    return 0;
}

// Outside input of the alarm module: core-service answers of any length reaching its
// dispatcher, whose decoders read the database (a temporary one here), and "alarm" objects
// through the input check. The first byte picks which; for answers the next byte picks
// the code.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fuzz_root.h"
#include "webcgi/alarm/alarm.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/json.h"

namespace {

const int32_t kCodes[] = {8296, 8298, 6404, 6415, 8324, 8325, 8352, 8509};

// The simulation hooks map the database under QV_SIM_ROOT, read once per process.
char g_dir[] = "/tmp/qv.fuzzXXXXXX";

void remove_root()
{
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

bool make_root()
{
    char *dir = g_dir;
    if (!mkdtemp(dir))
        return false;
    std::atexit(remove_root);
    std::string p = dir;
    for (const char *sub : {"/mnt", "/mnt/nand", "/mnt/nand/app"}) {
        p = std::string(dir) + sub;
        mkdir(p.c_str(), 0700);
    }
    return setenv("QV_SIM_ROOT", dir, 1) == 0;
}

void answer(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    // The payload in a buffer of exactly its size, so that a sanitizer sees any over-read.
    std::vector<uint8_t> payload(data + 1, data + size);
    sock_msg_head head;
    std::memset(&head, 0, sizeof head);
    head.code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    head.len = static_cast<uint32_t>(payload.size());
    g_callback_done.store(0);
    on_alarm_ipc_callback(0, &head, payload.empty() ? data : payload.data());
}

void check(const uint8_t *data, size_t size)
{
    std::string s(reinterpret_cast<const char *>(data), size);
    JsonPtr obj(get_request_tokener_json_object(s.c_str()));
    check_alarm_input_info(obj.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool rooted = make_root();
    cgiOut = fuzz_null_out();
    if (!rooted || size < 1)
        return 0;
    if (data[0] & 1)
        check(data + 1, size - 1);
    else
        answer(data + 1, size - 1);
    return 0;
}

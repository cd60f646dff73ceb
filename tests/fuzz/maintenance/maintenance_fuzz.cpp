// The maintenance parsers of outside input: the system module's log, device and upgrade
// answers of any length, the core service's log export file, and the uptime text. The
// first byte picks the parser (and, for answers, the code).

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/system/system.h"
#include "webcgi/system/maintenance/maint_handlers.h"

namespace {

char g_root[] = "/tmp/qvfz.XXXXXX";

int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }

void remove_root(void) { ::nftw(g_root, remove_entry, 8, FTW_DEPTH | FTW_PHYS); }

const int32_t kCodes[] = {8400, 8488, 8494, 8495, 6715, 6716, 6717, 8350, 8365};

// Every device path the decoders touch (the export file they remove) lives under a root
// of the fuzzer's own.
void set_root(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (::mkdtemp(g_root)) {
        setenv("QV_SIM_ROOT", g_root, 1);
        std::string tmp = std::string(g_root) + "/tmp";
        ::mkdir(tmp.c_str(), 0700);
        std::atexit(remove_root);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    set_root();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    uint8_t pick = data[0];
    std::vector<uint8_t> rest(data + 1, data + size);
    switch (pick % 3) {
    case 0: {
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = kCodes[(pick / 3) % (sizeof kCodes / sizeof kCodes[0])];
        head.len = static_cast<uint32_t>(rest.size());
        g_callback_done.store(0);
        on_system_ipc_callback(0, &head, rest.empty() ? data : rest.data());
        break;
    }
    case 1: {
        if (rest.empty())
            break;
        FILE *in = fmemopen(rest.data(), rest.size(), "rb");
        if (in) {
            log_export_rows(in, fuzz_null_out());
            std::fclose(in);
        }
        break;
    }
    default: {
        std::string text(reinterpret_cast<const char *>(rest.data()), rest.size());
        std::vector<char> buf(text.c_str(), text.c_str() + text.size() + 1);
        uptime_shorten(buf.data());
        break;
    }
    }
    return 0;
}

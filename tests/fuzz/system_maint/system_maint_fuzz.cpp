// The maintenance parsers of outside input: the OEM pipeline (base64, cipher, archive
// checks, unpacked into a temporary root), "/vb.htm" decoding, "/json" section extraction,
// base64url and the diagnostic-package answer. The first byte picks the parser.

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/paths.h"
#include "platform/cipher/cipher.h"
#include "platform/qvstd/qvstd_base64.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/system/system_maint.h"
#include "webcgi/system/oem/oem_archive.h"
#include "webcgi/system/vbhtm/vb_option.h"

namespace {

std::string g_root;

// The simulated root is fixed for the process: made once, before the first mapped path.
void remove_root(void);

void make_root()
{
    if (!g_root.empty())
        return;
    char dir[] = "/tmp/qvfz.XXXXXX";
    if (!::mkdtemp(dir))
        std::abort();
    g_root = dir;
    ::setenv("QV_SIM_ROOT", dir, 1);
    for (const char *d : {"/mnt/nand2", "/opt/app/www/webfile/json", "/var/run", "/tmp"})
        qv_mkdirs((g_root + d).c_str());
    std::atexit(remove_root);
}

int remove_one(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

void empty_dir(const std::string &dir)
{
    ::nftw(dir.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
    qv_mkdirs(dir.c_str());
}

void remove_root(void)
{
    ::nftw(g_root.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

void unpack(const uint8_t *data, size_t size)
{
    std::string target = g_root + "/mnt/nand2";
    oem_unpack_memory(data, size, target.c_str(), kOemPackageLimits);
    // Nothing may land beside the target.
    struct stat st;
    if (::stat((g_root + "/mnt/x").c_str(), &st) == 0)
        std::abort();
    empty_dir(target);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    cgiOut = fuzz_null_out();
    make_root();
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 6;
    data++;
    size--;
    std::string text(reinterpret_cast<const char *>(data), size);
    switch (mode) {
    case 0: {  // base64 text of a sealed package, key "k"
        std::vector<unsigned char> sealed(size + 1), plain(size + 1);
        long n = qv_base64_decode(text.data(), reinterpret_cast<char *>(sealed.data()), sealed.size(), size);
        if (n > 0) {
            int p = aesDecryWeb(sealed.data(), "k", plain.data(), static_cast<int>(n));
            if (p > 0)
                unpack(plain.data(), static_cast<size_t>(p));
        }
        break;
    }
    case 1: {
        http_option_arg recs[HTTP_OPTION_MAX];
        int count = get_httpoption_argnum(text.c_str());
        ui_decodeing(text.c_str(), recs, count);
        break;
    }
    case 2: {  // a language pack; the page name from the first line
        qv_write_file((g_root + "/opt/app/www/webfile/json/f.json").c_str(), text.data(), text.size());
        std::string query = "lang=f&page=" + text.substr(0, std::min<size_t>(text.find('\n'), 40));
        on_get_lang_json(query.data());
        break;
    }
    case 3: {
        char out[128];
        int n = base64DecodeUrl(out, sizeof out, text.data(), text.size());
        char back[256];
        if (n >= 0 && base64EncodeUrl(back, sizeof back, out, static_cast<size_t>(n)) < 0)
            std::abort();
        break;
    }
    case 4: {  // the 8528 answer, in a buffer of exactly its size
        std::vector<uint8_t> payload(data, data + size);
        on_export_diagnosis_cb(static_cast<int>(size), payload.data());
        break;
    }
    default:  // archive bytes straight into the checks
        unpack(data, size);
    }
    return 0;
}

// Builds an OEM package from a zip archive: oem_pack ZIP OUT, with the key text in the
// environment variable QV_OEM_KEY (never on the command line, where other users see it).
// OUT is the base64 text that the "/oem" page uploads.

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cipher/cipher.h"

int main(int argc, char **argv)
{
    const char *key = std::getenv("QV_OEM_KEY");
    if (argc != 3 || !key || !*key) {
        std::fprintf(stderr, "usage: QV_OEM_KEY=... oem_pack ZIP OUT\n");
        return 2;
    }
    FILE *in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> plain;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        plain.insert(plain.end(), buf, buf + n);
    std::fclose(in);
    std::vector<unsigned char> sealed(qv_cipher_sealed_len(plain.size()));
    int len = aesEncryWeb(plain.data(), key, sealed.data(), static_cast<int>(plain.size()));
    if (len < 0)
        return 1;
    std::vector<unsigned char> text(4 * ((static_cast<size_t>(len) + 2) / 3) + 1);
    int tlen = EVP_EncodeBlock(text.data(), sealed.data(), len);
    FILE *out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(text.data(), 1, static_cast<size_t>(tlen), out) != static_cast<size_t>(tlen) ||
        std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}

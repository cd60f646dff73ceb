#include "platform/cipher/cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>

namespace {

void derive_key(const char *text, unsigned char key[32])
{
    SHA256(reinterpret_cast<const unsigned char *>(text), std::strlen(text), key);
}

// One EVP pass; the key never outlives the call.
int run(bool encrypt, const unsigned char key[32], const unsigned char *iv, const unsigned char *in, int len,
        unsigned char *out)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return -1;
    int n = 0, tail = 0, ok = EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
                                  EVP_CipherUpdate(ctx, out, &n, in, len) == 1 &&
                                  EVP_CipherFinal_ex(ctx, out + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok ? n + tail : -1;
}

} // namespace

int aesDecryWeb(const unsigned char *in, const char *key, unsigned char *out, int len)
{
    if (!in || !key || !out || len < QV_CIPHER_IV_LEN + QV_CIPHER_BLOCK ||
        (len - QV_CIPHER_IV_LEN) % QV_CIPHER_BLOCK != 0)
        return -1;
    unsigned char k[32];
    derive_key(key, k);
    int n = run(false, k, in, in + QV_CIPHER_IV_LEN, len - QV_CIPHER_IV_LEN, out);
    OPENSSL_cleanse(k, sizeof k);
    return n;
}

int aesEncryWeb(const unsigned char *in, const char *key, unsigned char *out, int len)
{
    if (!in || !key || !out || len < 0)
        return -1;
    unsigned char k[32];
    derive_key(key, k);
    if (RAND_bytes(out, QV_CIPHER_IV_LEN) != 1) {
        OPENSSL_cleanse(k, sizeof k);
        return -1;
    }
    int n = run(true, k, out, in, len, out + QV_CIPHER_IV_LEN);
    OPENSSL_cleanse(k, sizeof k);
    return n < 0 ? -1 : n + QV_CIPHER_IV_LEN;
}

#include "platform/cipher/cipher.h"

// The block functions rather than the EVP layer: EVP fetches its ciphers from the
// library's providers, which pulls most of the library into the CGI program and adds to
// the start of every request.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

// The block functions of the digest too: the one-call SHA256() goes through EVP.
void derive_key(const char *text, unsigned char key[32])
{
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    SHA256_Update(&ctx, text, std::strlen(text));
    SHA256_Final(key, &ctx);
    OPENSSL_cleanse(&ctx, sizeof ctx);
}

int random_bytes(unsigned char *out, size_t n)
{
    while (n > 0) {
        ssize_t got = ::getrandom(out, n, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
    return 0;
}

// The padding's length, or 0 when the last block does not end in valid PKCS#7 padding.
// Every padding byte is looked at whatever the first says.
int padding_len(const unsigned char *last)
{
    unsigned pad = last[QV_CIPHER_BLOCK - 1];
    unsigned bad = pad == 0 || pad > QV_CIPHER_BLOCK;
    for (unsigned i = 0; i < QV_CIPHER_BLOCK; i++)
        bad |= (i >= QV_CIPHER_BLOCK - pad) & (last[i] != pad);
    return bad ? 0 : static_cast<int>(pad);
}

} // namespace

int aesDecryWeb(const unsigned char *in, const char *key, unsigned char *out, int len)
{
    if (!in || !key || !out || len < QV_CIPHER_IV_LEN + QV_CIPHER_BLOCK ||
        (len - QV_CIPHER_IV_LEN) % QV_CIPHER_BLOCK != 0)
        return -1;
    unsigned char k[32], iv[QV_CIPHER_IV_LEN];
    derive_key(key, k);
    AES_KEY ks;
    int rc = AES_set_decrypt_key(k, 256, &ks);
    OPENSSL_cleanse(k, sizeof k);
    if (rc != 0)
        return -1;
    std::memcpy(iv, in, sizeof iv);
    size_t n = static_cast<size_t>(len - QV_CIPHER_IV_LEN);
    AES_cbc_encrypt(in + QV_CIPHER_IV_LEN, out, n, &ks, iv, AES_DECRYPT);
    OPENSSL_cleanse(&ks, sizeof ks);
    int pad = padding_len(out + n - QV_CIPHER_BLOCK);
    return pad ? static_cast<int>(n) - pad : -1;
}

int aesEncryWeb(const unsigned char *in, const char *key, unsigned char *out, int len)
{
    if (!in || !key || !out || len < 0)
        return -1;
    unsigned char k[32], iv[QV_CIPHER_IV_LEN];
    if (random_bytes(out, QV_CIPHER_IV_LEN) != 0)
        return -1;
    derive_key(key, k);
    AES_KEY ks;
    int rc = AES_set_encrypt_key(k, 256, &ks);
    OPENSSL_cleanse(k, sizeof k);
    if (rc != 0)
        return -1;
    // The plain text and its padding, whole blocks: the padding always adds 1 to 16 bytes.
    size_t whole = static_cast<size_t>(len) / QV_CIPHER_BLOCK * QV_CIPHER_BLOCK;
    unsigned char last[QV_CIPHER_BLOCK];
    unsigned char pad = static_cast<unsigned char>(QV_CIPHER_BLOCK - static_cast<size_t>(len) % QV_CIPHER_BLOCK);
    std::memcpy(last, in + whole, static_cast<size_t>(len) - whole);
    std::memset(last + (static_cast<size_t>(len) - whole), pad, pad);
    std::memcpy(iv, out, sizeof iv);
    unsigned char *body = out + QV_CIPHER_IV_LEN;
    AES_cbc_encrypt(in, body, whole, &ks, iv, AES_ENCRYPT);
    AES_cbc_encrypt(last, body + whole, QV_CIPHER_BLOCK, &ks, iv, AES_ENCRYPT);
    OPENSSL_cleanse(&ks, sizeof ks);
    OPENSSL_cleanse(last, sizeof last);
    return QV_CIPHER_IV_LEN + static_cast<int>(whole) + QV_CIPHER_BLOCK;
}

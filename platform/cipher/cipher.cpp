/*
 * Encrypts and decrypts buffers with AES-256 in CBC mode, laid out as a random IV followed by the
 * padded cipher text. Both directions hash the key text with SHA-256 into the 32-byte key, so its
 * length is free. Results are byte counts, or -1.
 */
#include "platform/cipher/cipher.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace {

void derive_key(const char *text, uint8_t key[32])
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, std::strlen(text), reinterpret_cast<const uint8_t *>(text));
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, key);
    explicit_bzero(&ctx, sizeof ctx);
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
    // Mismatches are gathered without leaving early, so the number of rounds does not depend on
    // the data. With pad 3, bytes 13 to 15 must equal 3.
    for (unsigned i = 0; i < QV_CIPHER_BLOCK; i++)
        bad |= (i >= QV_CIPHER_BLOCK - pad) & (last[i] != pad);
    return bad ? 0 : static_cast<int>(pad);
}

} // namespace

int aesDecryWeb(const unsigned char *in, const char *key, unsigned char *out, int len)
{
    // The shortest input is the IV and one block, because encryption adds padding even to empty
    // text.
    if (!in || !key || !out || len < QV_CIPHER_IV_LEN + QV_CIPHER_BLOCK ||
        (len - QV_CIPHER_IV_LEN) % QV_CIPHER_BLOCK != 0)
        return -1;
    uint8_t k[32], iv[QV_CIPHER_IV_LEN];
    derive_key(key, k);
    aes256_ctx ks;
    aes256_set_decrypt_key(&ks, k);
    explicit_bzero(k, sizeof k);
    std::memcpy(iv, in, sizeof iv);
    size_t n = static_cast<size_t>(len - QV_CIPHER_IV_LEN);
    cbc_decrypt(&ks, reinterpret_cast<nettle_cipher_func *>(aes256_decrypt), QV_CIPHER_BLOCK, iv, n, out,
                in + QV_CIPHER_IV_LEN);
    explicit_bzero(&ks, sizeof ks);
    // out has received all n bytes, padding included, so it needs more room than the returned
    // count.
    int pad = padding_len(out + n - QV_CIPHER_BLOCK);
    return pad ? static_cast<int>(n) - pad : -1;
}

int aesEncryWeb(const unsigned char *in, const char *key, unsigned char *out, int len)
{
    if (!in || !key || !out || len < 0)
        return -1;
    // The IV goes into out before in is read, so the buffers must not overlap.
    if (random_bytes(out, QV_CIPHER_IV_LEN) != 0)
        return -1;
    uint8_t k[32], iv[QV_CIPHER_IV_LEN];
    derive_key(key, k);
    aes256_ctx ks;
    aes256_set_encrypt_key(&ks, k);
    explicit_bzero(k, sizeof k);
    // The plain text and its padding, whole blocks: the padding always adds 1 to 16 bytes.
    size_t whole = static_cast<size_t>(len) / QV_CIPHER_BLOCK * QV_CIPHER_BLOCK;
    unsigned char last[QV_CIPHER_BLOCK];
    unsigned char pad = static_cast<unsigned char>(QV_CIPHER_BLOCK - static_cast<size_t>(len) % QV_CIPHER_BLOCK);
    std::memcpy(last, in + whole, static_cast<size_t>(len) - whole);
    std::memset(last + (static_cast<size_t>(len) - whole), pad, pad);
    // cbc_encrypt advances the IV it is given; the copy leaves the one in out intact and carries
    // the chain into the padded last block.
    std::memcpy(iv, out, sizeof iv);
    unsigned char *body = out + QV_CIPHER_IV_LEN;
    auto *encrypt = reinterpret_cast<nettle_cipher_func *>(aes256_encrypt);
    cbc_encrypt(&ks, encrypt, QV_CIPHER_BLOCK, iv, whole, body, in);
    cbc_encrypt(&ks, encrypt, QV_CIPHER_BLOCK, iv, QV_CIPHER_BLOCK, body + whole, last);
    explicit_bzero(&ks, sizeof ks);
    explicit_bzero(last, sizeof last);
    // A len of 20 gives 16 whole bytes and 12 of padding: 32 bytes after the IV.
    return QV_CIPHER_IV_LEN + static_cast<int>(whole) + QV_CIPHER_BLOCK;
}

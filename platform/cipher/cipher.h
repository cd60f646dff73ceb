#pragma once
// OEM package cipher. The format is ours (the maker's is not known here), written down so
// that packages can be built for it:
//   key  = SHA-256 of the key text (its bytes as given, no terminator)
//   data = IV (16 random bytes) || AES-256-CBC(key, IV, plain) with PKCS#7 padding
// Packages made for the maker's library will not open with it.

#include <cstddef>

#define QV_CIPHER_IV_LEN 16
#define QV_CIPHER_BLOCK 16

// Decrypts in (len bytes) with the key text into out, which has room for len bytes (the
// plain text is always shorter). Returns the number of plain bytes, or 0 or less when the
// data is too short, not whole blocks, or its padding is wrong (a wrong key as a rule).
int aesDecryWeb(const unsigned char *in, const char *key, unsigned char *out, int len);

// Encrypts in (len bytes) with the key text into out, which has room for
// qv_cipher_sealed_len(len) bytes. Returns the number of bytes written, or -1.
int aesEncryWeb(const unsigned char *in, const char *key, unsigned char *out, int len);

inline size_t qv_cipher_sealed_len(size_t len)
{
    return QV_CIPHER_IV_LEN + (len / QV_CIPHER_BLOCK + 1) * QV_CIPHER_BLOCK;
}

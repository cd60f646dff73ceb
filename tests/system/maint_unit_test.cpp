// The maintenance parsers on their own: base64 forms, the cipher, "/vb.htm" decoding,
// archive entry names and the "/json" query values.

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cipher/cipher.h"
#include "platform/qvstd/qvstd_base64.h"
#include "webcgi/system/system_maint.h"
#include "webcgi/system/oem/oem_archive.h"
#include "webcgi/system/vbhtm/vb_option.h"

namespace {

TEST(Base64, UrlFormRoundTripAndRefusals)
{
    struct Case {
        // The last pair covers both characters that differ from standard base64: FB FF splits into
        // the 6-bit values 62, 63 and 60, which are written as "-", "_" and "8".
        std::string plain, url;
    } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"\xfb\xff", "-_8"}};
    for (const Case &c : cases) {
        char out[64];
        EXPECT_EQ(base64EncodeUrl(out, sizeof out, c.plain.data(), c.plain.size()), static_cast<int>(c.url.size()));
        // Comparing the array with a string reads up to a NUL, so this also checks that the
        // encoder ends its output. The decoded bytes below are compared by length instead.
        EXPECT_EQ(out, c.url);
        char back[64];
        ASSERT_EQ(base64DecodeUrl(back, sizeof back, c.url.data(), c.url.size()), static_cast<int>(c.plain.size()));
        EXPECT_EQ(std::string(back, c.plain.size()), c.plain);
    }
    char out[8];
    EXPECT_EQ(base64DecodeUrl(out, sizeof out, "Zg==", 4), 1);  // padding accepted
    // In turn: too few bits for one byte, half a padding, padding in the middle, the two
    // characters of the standard alphabet, data after the padding, and a space.
    for (const char *bad : {"Z", "Zg=", "Z=g=", "Zm+v", "Zm/v", "Zg==Zg", "a b"})
        EXPECT_LT(base64DecodeUrl(out, sizeof out, bad, std::strlen(bad)), 0) << bad;
    // "foo" needs four characters plus the NUL, and its decoded form needs three bytes. Both calls
    // get less room and must fail rather than cut the result.
    char tiny[3];
    EXPECT_LT(base64EncodeUrl(tiny, sizeof tiny, "foo", 3), 0);
    EXPECT_LT(base64DecodeUrl(tiny, 2, "Zm9v", 4), 0);
    // The standard decoder skips the line break: ten characters go in, eight of them count, and
    // six bytes come out. In return it refuses the "-" of the URL form.
    EXPECT_EQ(qv_base64_decode("Zm9v\r\nYmFy", out, sizeof out, 10), 6);
    EXPECT_LT(qv_base64_decode("Zm-v", out, sizeof out, 4), 0);
}

TEST(Cipher, RoundTripAndWrongKey)
{
    std::string plain = "PK\x03\x04 some archive bytes";
    std::vector<unsigned char> sealed(qv_cipher_sealed_len(plain.size()));
    int n = aesEncryWeb(reinterpret_cast<const unsigned char *>(plain.data()), "key", sealed.data(),
                        static_cast<int>(plain.size()));
    // The text has 23 bytes. Padding brings it to 32 and the IV in front adds 16, so 48 bytes are
    // expected.
    ASSERT_EQ(n, static_cast<int>(sealed.size()));
    std::vector<unsigned char> out(sealed.size());
    ASSERT_EQ(aesDecryWeb(sealed.data(), "key", out.data(), n), static_cast<int>(plain.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data()), plain.size()), plain);
    // A wrong key never gives the text back. The format carries no check value, so about one
    // wrong key in 256 (with a random IV, in any run) still ends in valid padding.
    int wrong = aesDecryWeb(sealed.data(), "other key", out.data(), n);
    EXPECT_TRUE(wrong <= 0 || std::string(reinterpret_cast<char *>(out.data()), static_cast<size_t>(wrong)) != plain);
    // 47 bytes are not a whole number of blocks, and 16 bytes are an IV with no block behind it;
    // neither can be opened.
    EXPECT_LE(aesDecryWeb(sealed.data(), "key", out.data(), n - 1), 0);
    EXPECT_LE(aesDecryWeb(sealed.data(), "key", out.data(), 16), 0);
}

// The format is written down for package builders: AES-256-CBC under SHA-256 of the key
// text, the IV first, PKCS#7 padding. Checked against the library's EVP form both ways.
TEST(Cipher, SameBytesAsTheWrittenFormat)
{
    unsigned char key[32];
    SHA256(reinterpret_cast<const unsigned char *>("k3y"), 3, key);
    // The lengths sit around the block size. 15 bytes get one byte of padding, 16 get a whole
    // extra block, and 0 still gives one block of pure padding, so a sealed empty text is 32 bytes
    // long.
    for (int len : {0, 1, 15, 16, 17, 100}) {
        std::vector<unsigned char> plain(static_cast<size_t>(len));
        for (int i = 0; i < len; i++)
            plain[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + 1);
        std::vector<unsigned char> sealed(qv_cipher_sealed_len(plain.size())), evp(sealed.size());
        unsigned char none = 0;  // an empty text still has an address
        const unsigned char *in = len ? plain.data() : &none;
        int n = aesEncryWeb(in, "k3y", sealed.data(), len);
        ASSERT_EQ(n, static_cast<int>(sealed.size())) << len;
        // Ours opened by EVP.
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        int a = 0, b = 0;
        // The first 16 sealed bytes serve as the IV, and the ciphertext starts right behind them.
        ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, sealed.data()), 1);
        ASSERT_EQ(EVP_DecryptUpdate(ctx, evp.data(), &a, sealed.data() + 16, n - 16), 1);
        // The final step checks and strips the padding, so it would fail if ours were not PKCS#7.
        // The text is then a + b bytes long.
        ASSERT_EQ(EVP_DecryptFinal_ex(ctx, evp.data() + a, &b), 1) << len;
        EXPECT_EQ(std::vector<unsigned char>(evp.begin(), evp.begin() + a + b), plain) << len;
        // EVP's opened by ours, under the same IV.
        std::memcpy(evp.data(), sealed.data(), 16);
        // The IV is taken over from our sealed text. CBC with the same key, IV and text gives the
        // same bytes, which is what allows the two whole buffers to be compared below.
        ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, sealed.data()), 1);
        ASSERT_EQ(EVP_EncryptUpdate(ctx, evp.data() + 16, &a, in, len), 1);
        ASSERT_EQ(EVP_EncryptFinal_ex(ctx, evp.data() + 16 + a, &b), 1);
        EVP_CIPHER_CTX_free(ctx);
        EXPECT_EQ(evp, sealed) << len;
        std::vector<unsigned char> out(sealed.size());
        ASSERT_EQ(aesDecryWeb(evp.data(), "k3y", out.data(), n), len);
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin())) << len;
        // A last byte that is no padding length is refused.
        for (unsigned char last : {0, 17, 255}) {
            // Valid padding lengths run from 1 to 16, so 0, 17 and 255 are all outside. The buffer
            // is rounded up past the text, 15 to 16 and 16 to 32 bytes, so that its last byte is
            // never part of the text.
            std::vector<unsigned char> bad(plain.size() + 16 - plain.size() % 16, last);
            std::copy(plain.begin(), plain.end(), bad.begin());
            bad.back() = last;
            ctx = EVP_CIPHER_CTX_new();
            std::vector<unsigned char> forged(16 + bad.size());
            std::memcpy(forged.data(), sealed.data(), 16);
            EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, sealed.data());
            // With padding switched off, the library encrypts the block just as it was built.
            // Otherwise it would add a valid padding of its own and the bad last byte would no
            // longer be the last.
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            ASSERT_EQ(EVP_EncryptUpdate(ctx, forged.data() + 16, &a, bad.data(), static_cast<int>(bad.size())), 1);
            EVP_CIPHER_CTX_free(ctx);
            EXPECT_LE(aesDecryWeb(forged.data(), "k3y", out.data(), static_cast<int>(forged.size())), 0) << len;
        }
    }
}

TEST(VbDecoding, RecordsAndLimits)
{
    http_option_arg r[HTTP_OPTION_MAX];
    // The second option has an equals sign without a value and the third has none at all. Both
    // count as records, and asking for exactly three succeeds.
    ASSERT_EQ(ui_decodeing("a=1&b=&c", r, 3), 0);
    EXPECT_STREQ(r[0].name, "a");
    EXPECT_STREQ(r[0].value, "1");
    EXPECT_STREQ(r[1].name, "b");
    EXPECT_STREQ(r[1].value, "");
    EXPECT_STREQ(r[2].name, "c");
    ASSERT_EQ(ui_decodeing("x=1", r, 2), 0);
    // This record still held "b" from the call before. Records beyond the end of the text must be
    // emptied, or a caller would read stale options.
    EXPECT_STREQ(r[1].name, "");
    // The number of records must lie between 1 and HTTP_OPTION_MAX, the size of the array.
    EXPECT_EQ(ui_decodeing("x=1", r, 0), -1);
    EXPECT_EQ(ui_decodeing("x=1", r, HTTP_OPTION_MAX + 1), -1);
    EXPECT_EQ(get_httpoption_argnum(nullptr), 0);
    // The count stops at 255, although the text holds 300 equals signs.
    EXPECT_EQ(get_httpoption_argnum((std::string(300, '=')).c_str()), 255);
    EXPECT_EQ(hash_cal_value(""), 0);
    // The hash of one character is its low six bits: "a" is 97, and 97 & 63 is 33.
    EXPECT_EQ(hash_cal_value("a"), 'a' & 63);
    EXPECT_TRUE(is_httpoption_no_arg("oemclean"));
    EXPECT_TRUE(is_httpoption_no_arg(""));
    EXPECT_FALSE(is_httpoption_no_arg("setlang"));
}

TEST(ArchiveNames, OnlyRelativeNamesWithoutDotDot)
{
    // Two dots are refused just when they make up a whole path component, so "a..b" and "..a/b"
    // pass. A trailing slash is allowed because folder entries carry one.
    for (const char *ok : {"a", "a/b.txt", "dir/", "a..b", "..a/b"})
        EXPECT_TRUE(oem_entry_name_ok(ok)) << ok;
    // Absolute names and ".." could lead out of the target folder wherever the ".." stands. An
    // empty name and one with a line break are refused too.
    for (const char *bad : {"", "/abs", "..", "../x", "a/../b", "a/..", "a\nb"})
        EXPECT_FALSE(oem_entry_name_ok(bad)) << bad;
}

TEST(LangQuery, ValuesEndAtAmpersandAndAreCut)
{
    // Room for seven characters and the NUL, so the eleven letters further down come back as
    // "abcdefg".
    char v[8];
    lang_query_value("lang=en&page=home", "page=", v, sizeof v);
    EXPECT_STREQ(v, "home");
    lang_query_value("lang=en&page=home", "lang=", v, sizeof v);
    EXPECT_STREQ(v, "en");
    lang_query_value("page=abcdefghijk", "page=", v, sizeof v);
    EXPECT_STREQ(v, "abcdefg");
    // A key that is not in the query must empty the buffer, which still holds "abcdefg" from the
    // call before.
    lang_query_value("x=1", "lang=", v, sizeof v);
    EXPECT_STREQ(v, "");
}

} // namespace

#include <cstdlib>

#include "tests/support/test_root.h"
#include "tests/system/maint_e2e.h"

namespace {

TEST(ArchiveUnpack, IntoAFolderReplacingSameNames)
{
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/qvunpack.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string zip = make_archive({{"a.txt", 'f', "A"}, {"d", 'd', ""}, {"d/b.txt", 'f', "B"}});
    ASSERT_EQ(oem_unpack_memory(zip.data(), zip.size(), dir, kOemPackageLimits), 0);
    auto files = snapshot(dir);
    EXPECT_EQ(files["a.txt"], "A");
    EXPECT_EQ(files["d/b.txt"], "B");
    // This archive names d/c.txt without an entry for its folder; d already exists from the first
    // unpack.
    std::string again = make_archive({{"a.txt", 'f', "A2"}, {"d/c.txt", 'f', "C"}});
    ASSERT_EQ(oem_unpack_memory(again.data(), again.size(), dir, kOemPackageLimits), 0);
    files = snapshot(dir);
    // The four are a.txt, d/, d/b.txt and d/c.txt, so the second unpack added to the folder and
    // did not replace it. The size is checked before the lookups because operator[] would insert a
    // missing name and change the count.
    EXPECT_EQ(files.size(), 4u);
    EXPECT_EQ(files["a.txt"], "A2");
    EXPECT_EQ(files["d/c.txt"], "C");
    std::string cmd = std::string("rm -rf ") + dir;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

} // namespace

// In process: the URL decoder of network-disk credentials, the decoders' answer rows, and
// the pure checks of S.M.A.R.T. text and backup percent.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/text.h"
#include "platform/qvstd/qvstd_url.h"
#include "webcgi/storage/storage.h"
#include "webcgi/storage/storage_backup.h"
#include "webcgi/storage/storage_handlers.h"
#include "webcgi/storage/storage_nas.h"

namespace {

// Each row is decoded in place inside a larger buffer and checked four ways: the returned length,
// the text, the zeroed tail and the bytes beyond the old terminator.
TEST(UrlDecode, DecodesEscapesAndKeepsWhatIsNotOne)
{
    struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"a%20b", "a b"},
        {"%41%62%7e", "Ab~"},
        {"a+b", "a+b"},          // "+" is not a space here
        {"%", "%"},              // cut escapes stay as written
        {"ab%4", "ab%4"},
        {"%4g%zz", "%4g%zz"},    // not hex
        {"x%00y", "x%00y"},      // would end the text early
        {"%25%32%30", "%20"},    // decoded once
        {"%C3%A9", "\xC3\xA9"},
        {"%ff", "\xff"},
        {"p%21w", "p!w"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        // A field stored whole keeps no byte of the encoded text past the decoded one, and
        // nothing past the old end is touched.
        char buf[64];
        // The filler makes a write past the old terminator visible; with a zeroed buffer a stray
        // NUL would go unnoticed.
        std::memset(buf, 'Z', sizeof buf);
        std::strcpy(buf, c.in);
        size_t in_len = std::strlen(c.in), out_len = std::strlen(c.out);
        EXPECT_EQ(get_url_decode(buf), static_cast<int>(out_len));
        EXPECT_STREQ(buf, c.out);
        // For "a%20b" in_len is 5 and out_len is 3, so bytes 3 to 5 must be NUL, the old
        // terminator included. A row that decodes nothing checks just its terminator.
        EXPECT_EQ(std::string(buf + out_len, in_len + 1 - out_len), std::string(in_len + 1 - out_len, '\0'));
        // In the same row this covers the 58 bytes from index 6 to 63.
        EXPECT_EQ(std::string(buf + in_len + 1, sizeof buf - in_len - 1), std::string(sizeof buf - in_len - 1, 'Z'));
    }
    // Null gives -1, which keeps it apart from the empty text, whose decoded length is 0.
    EXPECT_EQ(get_url_decode(nullptr), -1);
}

TEST(UrlDecode, AnEscapeCutAtTheFieldEndIsNotReadPast)
{
    // A 33-byte credential field cut to 32 characters in the middle of an escape.
    char field[33];
    // The text has 34 characters; the copy keeps 32, which leaves 31 letters and a lone "%". The
    // decoder must leave that "%" as it is, because the next byte is the terminator.
    std::string in = std::string(31, 'a') + "%41";
    qv_copy_text(field, in.c_str());
    get_url_decode(field);
    EXPECT_EQ(std::string(field), std::string(31, 'a') + "%");
}

TEST(StorageAnswers, EveryCodeHasItsDecoderAndWholeRecordSizes)
{
    // The sizes are written as plain numbers, not as sizeof of the records, so a changed record
    // layout fails here instead of changing both sides together.
    struct {
        int code;
        cgi_decoder decoder;
        uint32_t size;
    } rows[] = {
        {6316, on_set_esata_auto_backup_info_cb, 4},
        {6317, on_get_esata_auto_backup_status_cb, 48},
        {8403, on_get_smart_attr_cb, 40},
        {8431, on_get_recycle_mode_cb, 8},
        {8439, on_update_disk_nas_cb, 4},
        {8440, on_search_disk_nas_cb, 16388},
        {8457, on_get_export_disk_info_cb, 184},
        {8475, on_set_recycle_cb, 4},
        {8496, on_remove_raid_cb, 4},
        {8507, on_update_disk_nas_cb, 4},
        {8508, on_del_disk_nas_cb, 4},
        {8529, on_get_quota_info_cb, 1288},
        {8530, on_set_quota_info_cb, 4},
        {8535, on_format_esata_disk_web_cb, 4},
        {8536, on_cgi_get_auto_backup_status_cb, 4},
        {8537, on_cgi_set_auto_backup_stop_cb, 4},
        {8540, on_cgi_get_format_info_cb, 12},
    };
    for (const auto &r : rows) {
        const cgi_answer *a = cgi_module_answer(storage_module, r.code);
        // The assertion ends the test on a missing row, so the lines below, including the two
        // lookups after the loop, can use the pointer.
        ASSERT_NE(a, nullptr) << r.code;
        EXPECT_EQ(a->decoder, r.decoder) << r.code;
        EXPECT_EQ(a->record_size, r.size) << r.code;
    }
    EXPECT_EQ(cgi_module_answer(storage_module, 8440)->wait_rounds, 6000);
    EXPECT_EQ(cgi_module_answer(storage_module, 8535)->wait_rounds, 3000);
    // This walks the module's own table, so a row that the list above does not name is also
    // checked for a decoder.
    for (int i = 0; i < storage_module.answer_count; i++)
        EXPECT_NE(storage_module.answers[i].decoder, nullptr) << storage_module.answers[i].code;
}

TEST(Smart, PassedAnywhereWithinTheText)
{
    // 22 spaces with "PASSED" and 23 spaces with "PASSE" both come to 28 bytes: the first puts the
    // word at the very end, the second loses its last letter. The match is case-sensitive.
    struct {
        std::string text;
        int passed;
    } cases[] = {
        {"PASSED", 1}, {"result: PASSED!", 1}, {std::string(22, ' ') + "PASSED", 1},
        {"", 0},       {"FAILED", 0},          {"PASSE", 0}, {"passed", 0},
        {std::string(23, ' ') + "PASSE", 0}, // the field ends before the D
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        disk_smart_info info;
        std::memset(&info, 0, sizeof info);
        // No terminator is copied, so a text as long as the field leaves none in it and the search
        // must be bounded by the field's size.
        std::memcpy(info.selfEvaluation, c.text.data(), std::min(c.text.size(), sizeof info.selfEvaluation));
        EXPECT_EQ(storage_smart_passed(info), c.passed);
    }
}

TEST(EsataPercent, OneDecimalBoundedToItsRoom)
{
    // Eight bytes hold seven characters and a NUL, so "12345678.0" is cut to "1234567". -1.25 is
    // exact in binary, and the tie rounds to the even digit, giving "-1.2".
    struct {
        float in;
        const char *out;
    } cases[] = {
        {100.0f, "100.0"}, {37.5f, "37.5"}, {0.04f, "0.0"}, {-1.25f, "-1.2"}, {12345678.0f, "1234567"},
        {std::numeric_limits<float>::infinity(), "inf"},
    };
    for (const auto &c : cases) {
        char out[8];
        storage_percent_text(c.in, out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

} // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "common/paths.h"
#include "common/spawn.h"
#include "common/text.h"

TEST(CopyText, CutsTerminatesAndZeroFills)
{
    struct Case {
        const char *src;
        const char *want;
        int cut;
    } cases[] = {{"abc", "abc", 0}, {"abcdefg", "abcdefg", 0}, {"abcdefgh", "abcdefg", 1},
                 {"", "", 0}, {nullptr, "", 0}};
    for (const Case &c : cases) {
        char field[8];
        std::memset(field, 'x', sizeof field);
        EXPECT_EQ(qv_copy_text(field, c.src), c.cut);
        EXPECT_STREQ(field, c.want);
        for (size_t i = std::strlen(c.want); i < sizeof field; ++i)
            EXPECT_EQ(field[i], '\0') << "byte " << i << " of " << (c.src ? c.src : "null");
    }
}

// A cut moves a UTF-8 character that does not fit out whole, in every helper that cuts;
// bytes that are no UTF-8 are cut where they fall. The field keeps 7 bytes.
TEST(CopyText, NeverSplitsAUtf8Character)
{
    struct Case {
        const char *src;
        const char *want;
    } cases[] = {
        {"abcde\xc3\xbc", "abcde\xc3\xbc"},                // fits whole
        {"abcdef\xc3\xbc", "abcdef"},                       // 2 bytes, 1 fits
        {"abcde\xe2\x82\xac", "abcde"},                     // 3 bytes, 2 fit
        {"abcdef\xe2\x82\xac", "abcdef"},                   // 3 bytes, 1 fits
        {"abcd\xf0\x9f\x98\x80", "abcd"},                   // 4 bytes, 3 fit
        {"abcd\xe2\x82\xacx", "abcd\xe2\x82\xac"},          // the cut falls after a whole one
        {"\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc", "\xc3\xbc\xc3\xbc\xc3\xbc"},
        // No UTF-8: cut at 7 bytes.
        {"abcdefg\x80\x80", "abcdefg"},
        {"\x80\x80\x80\x80\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80\x80\x80"},
        {"abcdef\xc3(", "abcdef\xc3"},
        {"abcdef\xc0\x80", "abcdef\xc0"},                  // overlong
        {"abcde\xed\xa0\x80", "abcde\xed\xa0"},            // surrogate
        {"abcde\xf8\x80\x80", "abcde\xf8\x80"},            // no lead byte
    };
    for (const Case &c : cases) {
        char field[8];
        std::memset(field, 'x', sizeof field);
        EXPECT_EQ(qv_copy_text(field, c.src), std::strlen(c.src) >= sizeof field ? 1 : 0) << c.src;
        EXPECT_STREQ(field, c.want) << c.src;
        for (size_t i = std::strlen(c.want); i < sizeof field; ++i)
            EXPECT_EQ(field[i], '\0') << "byte " << i << " of " << c.src;
        std::memset(field, 'x', sizeof field);
        qv_copy_text_len(field, sizeof field, c.src, std::strlen(c.src));
        EXPECT_STREQ(field, c.want) << c.src;
        EXPECT_EQ(qv_format(field, sizeof field, "%s", c.src), std::strlen(c.src) >= sizeof field ? 1 : 0);
        EXPECT_STREQ(field, c.want) << c.src;
    }
    char one[2];
    EXPECT_EQ(qv_copy_text(one, "\xc3\xbc"), 1);
    EXPECT_STREQ(one, "");
}

TEST(Paths, RootPrefixOnlyForAbsolutePaths)
{
    // The sim hooks read QV_SIM_ROOT once; this test program sets none.
    EXPECT_EQ(qv_path("/var/run/qvsocket"), std::string(qv_root()) + "/var/run/qvsocket");
    EXPECT_EQ(qv_path("relative"), "relative");
    char small[4];
    EXPECT_EQ(qv_map_path("/var/run/qvsocket", small, sizeof small), -1);
    EXPECT_STREQ(small, "");
}

TEST(Spawn, RunsWithoutShellAndCapturesOutput)
{
    // A shell metacharacter in an argument stays a plain argument.
    const char *argv[] = {"echo", "a;b $(x)", nullptr};
    std::string out;
    EXPECT_EQ(qv_run_capture(argv, &out), 0);
    EXPECT_EQ(out, "a;b $(x)\n");
    const char *fail[] = {"false", nullptr};
    EXPECT_EQ(qv_run(fail), 1);
    const char *missing[] = {"/no/such/program", nullptr};
    EXPECT_EQ(qv_run(missing), -1);
}

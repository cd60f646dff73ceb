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

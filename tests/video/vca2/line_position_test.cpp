// Line positions of the pages' 460 x 260 frame read into stream coordinates.

#include <gtest/gtest.h>

#include "webcgi/video/analytics/vca2.h"

namespace {

struct PositionCase {
    const char *text;
    int w, h;
    int want[4];
};

TEST(LinePosition, ReadsUpToFourNumbersAndScalesThemToTheStream)
{
    const PositionCase cases[] = {
        {"0;0;460;260", 1920, 1080, {0, 0, 1920, 1080}},
        {"230;130;115;65", 1920, 1080, {960, 540, 480, 270}},
        // Missing numbers count as 0; a piece without digits reads 0.
        {"10;20;30", 460, 260, {10, 20, 30, 0}},
        {"x;20;;7abc", 460, 260, {0, 20, 0, 7}},
        {" +4; 8;1;2;99", 460, 260, {4, 8, 1, 2}},
        {"", 1920, 1080, {0, 0, 0, 0}},
        // Rounded to the nearest stream value.
        {"1;1;459;259", 704, 576, {2, 2, 702, 574}},
    };
    for (const PositionCase &c : cases) {
        SCOPED_TRACE(c.text);
        int out[4] = {-9, -9, -9, -9};
        ASSERT_EQ(get_line_position_by_string(c.w, c.h, c.text, out), 0);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(out[i], c.want[i]) << "number " << i;
    }
}

TEST(LinePosition, LongTextIsCutAndNullIsRefused)
{
    int out[4];
    EXPECT_EQ(get_line_position_by_string(460, 260, nullptr, out), -1);
    EXPECT_EQ(get_line_position_by_string(460, 260, "1;2;3;4", nullptr), -1);
    // Only the first 63 characters are read: the fourth number is cut after its first digit.
    std::string text = std::string(56, '0') + "1;2;3;45";
    ASSERT_EQ(get_line_position_by_string(460, 260, text.c_str(), out), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 4);
}

} // namespace

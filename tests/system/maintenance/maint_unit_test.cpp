// The maintenance parsers in process: uptime, CSV fields, sub-type expansion, URLs, masks,
// addresses, the detail text and times.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "webcgi/system/maintenance/maint_handlers.h"

namespace {

TEST(MaintUnit, UptimeShortening)
{
    // With a user count the cut falls before its comma; without one the comma after "5 min" stays.
    // Text that cannot be shortened gives -1 and is left unchanged.
    const struct {
        const char *in;
        const char *out;
        int rc;
    } cases[] = {
        {" 12:00:01 up 3 days,  4:05,  2 users,  load average: 0.00", " 12:00:01 up 3 days,  4:05", 0},
        {" 12:00:01 up 5 min,  load average: 0.00", " 12:00:01 up 5 min,", 0},
        {"users", "users", -1},
        {"xl", "xl", -1},
        {"", "", -1},
    };
    for (const auto &c : cases) {
        // uptime_shorten edits its argument, so each case gets a copy. The longest input has 57
        // characters and fits with its terminator.
        char buf[64];
        std::strcpy(buf, c.in);
        EXPECT_EQ(uptime_shorten(buf), c.rc) << c.in;
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(MaintUnit, CsvFieldsFollowRfc4180)
{
    EXPECT_EQ(csv_field("plain", false), "plain");
    EXPECT_EQ(csv_field("a,b", false), "\"a,b\"");
    EXPECT_EQ(csv_field("say \"x\"", false), "\"say \"\"x\"\"\"");
    EXPECT_EQ(csv_field("a\r\nb", false), "\"a\r\nb\"");
    EXPECT_EQ(csv_field("plain", true), "\"plain\"");
}

TEST(MaintUnit, SubTypeExpansion)
{
    log_search_req r{};
    // For main type 4 the value minus 10 is a bit mask whose meaning depends on the slot: bit 0 of
    // the first gives 101, bit 29 of the second 160, bits 0 and 1 of the third 200 and 201. Three
    // entries thus become four.
    r.main_type = 4;
    r.sub_types[0] = 11;
    r.sub_types[1] = 10 + (1 << 29);
    r.sub_types[2] = 10 + 3;
    r.sub_count = 3;
    log_expand_sub_types(&r);
    ASSERT_EQ(r.sub_count, 4);
    EXPECT_EQ(r.sub_types[0], 101);
    EXPECT_EQ(r.sub_types[1], 160);
    EXPECT_EQ(r.sub_types[2], 200);
    EXPECT_EQ(r.sub_types[3], 201);
    log_search_req one{};
    one.main_type = 4;
    // A value of 10 has no bits set, so there is nothing to expand and the count stays 1.
    one.sub_types[0] = 10;
    one.sub_count = 1;
    log_expand_sub_types(&one);
    EXPECT_EQ(one.sub_count, 1);
    log_search_req ev{};
    // Other main types keep their values: 11 is not read as a mask here.
    ev.main_type = 2;
    ev.sub_types[0] = 11;
    ev.sub_count = 1;
    log_expand_sub_types(&ev);
    EXPECT_EQ(ev.sub_types[0], 11);
}

TEST(MaintUnit, UrlsMasksAddressesAndTimes)
{
    EXPECT_EQ(upgrade_url_valid("http://a/b"), 0);
    EXPECT_EQ(upgrade_url_valid("https://a/b?c=d"), 0);
    for (const char *bad : {"ftp://a", "http://a b", "http://a\tb", "http://\x80", "", "HTTP://a"})
        EXPECT_EQ(upgrade_url_valid(bad), -1) << bad;
    // The prefix has 7 characters, so this URL has 128, which is too long.
    EXPECT_EQ(upgrade_url_valid(("http://" + std::string(121, 'a')).c_str()), -1);
    // The first character is bit 0, so "0110" gives 2 + 4 = 6. Reading stops at the x, and the
    // last 1 does not count.
    EXPECT_EQ(maint_mask_from_bits("0110x1"), 6u);
    EXPECT_EQ(maint_mask_from_bits(std::string(70, '1').c_str()), ~uint64_t{0});
    EXPECT_EQ(log_short_address("::ffff:10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(log_short_address("::ffff:abcd"), "::ffff:abcd");
    EXPECT_EQ(log_short_address("fe80::1%eth0"), "fe80::1");
    // The text ends at the first NUL or at the given length, so a detail that fills its field
    // needs no terminator.
    EXPECT_EQ(log_detail_text("ab\0cd", 5), "ab");
    EXPECT_EQ(log_detail_text("abcd", 4), "abcd");
    // A fixed zone makes the result independent of the machine: one day and one second are 86401.
    setenv("TZ", "UTC", 1);
    int32_t t = 0;
    EXPECT_EQ(log_parse_time("1970-01-02T00:00:01", 'T', &t), 0);
    EXPECT_EQ(t, 86401);
    EXPECT_EQ(log_parse_time("1970-01-02 00:00:01", 'T', &t), -1);
    EXPECT_EQ(log_parse_time("1970-01-02 00:00:01x", ' ', &t), -1);
}

} // namespace

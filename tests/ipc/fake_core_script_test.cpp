// The fake core's rule script reader.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "tools/fake_core/fake_core.h"

namespace {

// Every parse in these tests also checks the error text: it must be set exactly when the result is
// non-zero. A null dir, the default, means the script has no folder to take reply files from.
int parse(const std::string &text, std::vector<fc_rule> *rules, const char *dir = nullptr)
{
    std::string err;
    int r = fake_core_parse_script(text.data(), text.size(), dir, rules, &err);
    EXPECT_EQ(r != 0, !err.empty()) << err;
    return r;
}

TEST(FakeCoreScript, ReadsTheExample)
{
    std::vector<fc_rule> rules;
    std::string err;
    ASSERT_EQ(fake_core_load_script(FAKE_CORE_EXAMPLE, &rules, &err), 0) << err;
    ASSERT_EQ(rules.size(), 5u);
    EXPECT_EQ(rules[0].code, 1701);
    ASSERT_EQ(rules[0].replies.size(), 1u);
    EXPECT_EQ(rules[0].replies[0].code, 6701);
    // Payloads are compared as counted strings, because a plain literal would end at its first
    // zero byte.
    EXPECT_EQ(rules[0].replies[0].payload, std::string(4, '\0'));
    EXPECT_TRUE(rules[1].replies.empty());
    EXPECT_FALSE(rules[1].close);
    EXPECT_EQ(rules[2].match_offset, 0);
    // The length 4 keeps the three zero bytes after 05; together they are the number 5 as a
    // little-endian 32-bit word.
    EXPECT_EQ(rules[2].match, std::string("\x05\0\0\0", 4));
    EXPECT_EQ(rules[2].replies[0].delay_ms, 100);
    EXPECT_EQ(rules[3].replies.size(), 2u);
    // The letter d is byte 0x64, so these four bytes are a little-endian 100.
    EXPECT_EQ(rules[3].replies[1].payload, std::string("d\0\0\0", 4));
    EXPECT_TRUE(rules[4].close);
}

TEST(FakeCoreScript, ReplyFromFileAndDefaultCode)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qv.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    ASSERT_EQ(qv_write_file((dir + "/device.bin").c_str(), "\x01\x02\x03", 3), 0);
    std::vector<fc_rule> rules;
    ASSERT_EQ(parse(R"({"rules": [{"code": 3400, "nth": 2, "replies": [{"file": "device.bin"}]}]})", &rules,
                    dir.c_str()),
              0);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].nth, 2);
    EXPECT_EQ(rules[0].replies[0].payload, "\x01\x02\x03");
    // The reply gives no code of its own, and code_set stays 0 to tell that apart from a code
    // given in the script.
    EXPECT_EQ(rules[0].replies[0].code_set, 0);
    // Without a folder, files are refused.
    EXPECT_EQ(parse(R"({"rules": [{"code": 3400, "replies": [{"file": "device.bin"}]}]})", &rules), -1);
    // With the file gone the same script is refused, so a reply file is read while parsing, not
    // when the reply is due. The removal also leaves the folder empty, which rmdir needs.
    std::remove((dir + "/device.bin").c_str());
    EXPECT_EQ(parse(R"({"rules": [{"code": 3400, "replies": [{"file": "device.bin"}]}]})", &rules, dir.c_str()), -1);
    rmdir(tmpl);
}

TEST(FakeCoreScript, RefusesMalformedScripts)
{
    // Some entries sit right at a limit: 4294967296 is 2^32, one more than 32 bits can hold; "abc"
    // has an odd number of hex digits; "0000" is two bytes for a record of size 1; size 0 is
    // refused even with no bytes to hold.
    const char *bad[] = {
        "",
        "not json",
        "[]",
        R"({"rule": []})",
        R"({"rules": {"code": 1}})",
        R"({"rules": [1]})",
        R"({"rules": [{"nth": 1}]})",
        R"({"rules": [{"code": "1701"}]})",
        R"({"rules": [{"code": 1, "nth": 0}]})",
        R"({"rules": [{"code": 1, "close": 1}]})",
        R"({"rules": [{"code": 1, "replies": {"hex": ""}}]})",
        R"({"rules": [{"code": 1, "replies": [[]]}]})",
        R"({"rules": [{"code": 1, "replies": [{"hex": "abc"}]}]})",
        R"({"rules": [{"code": 1, "replies": [{"hex": "zz"}]}]})",
        R"({"rules": [{"code": 1, "replies": [{"hex": "", "delay_ms": -1}]}]})",
        R"({"rules": [{"code": 1, "replies": [{"hex": "", "file": "x"}]}]})",
        R"({"rules": [{"code": 1, "match": {"offset": 0}}]})",
        R"({"rules": [{"code": 1, "match": {"offset": -1, "hex": "00"}}]})",
        R"({"rules": [{"code": 1, "match": [0, "00"]}]})",
        R"({"rules": [{"code": 4294967296}]})",
        R"({"rules": [{"code": 1, "replies": [{"hex": "0000", "size": 1}]}]})",
        R"({"rules": [{"code": 1, "replies": [{"hex": ["00", 1]}]}]})",
        R"({"rules": [{"code": 1, "replies": [{"hex": "", "size": 0}]}]})",
        R"({"rules": [{"code": 1, "replies": [{"file": "x", "size": 4}]}]})",
    };
    for (const char *text : bad) {
        std::vector<fc_rule> rules;
        EXPECT_EQ(parse(text, &rules), -1) << text;
        EXPECT_TRUE(rules.empty());
    }
    // The accepted neighbours of the refusals above: an empty rule list, a negative code, and an
    // empty reply list with close given as a real boolean.
    std::vector<fc_rule> rules;
    EXPECT_EQ(parse(R"({"rules": []})", &rules), 0);
    EXPECT_EQ(parse(R"({"rules": [{"code": -5, "close": false, "replies": []}]})", &rules), 0);
}

TEST(FakeCoreScript, RecordsPaddedToTheirSize)
{
    std::vector<fc_rule> rules;
    ASSERT_EQ(parse(R"({"rules": [{"code": 1, "replies": [{"hex": ["41", "", "4243"], "size": 3},
                                                            {"hex": "44", "size": 2}, {"hex": []}]}]})",
                    &rules),
              0);
    ASSERT_EQ(rules[0].replies.size(), 3u);
    // Each list element is padded with zeros to 3 bytes by itself: 41 00 00, then 00 00 00 for the
    // empty one, then 42 43 00, nine bytes in all.
    EXPECT_EQ(rules[0].replies[0].payload, std::string("A\0\0\0\0\0BC\0", 9));
    EXPECT_EQ(rules[0].replies[1].payload, std::string("D\0", 2));
    EXPECT_EQ(rules[0].replies[2].payload, "");
}

// A folder is its *.json files in name order; one bad file refuses the whole.
TEST(FakeCoreScript, FolderOfScripts)
{
    char tmpl[] = "/tmp/qv.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    // A failed ASSERT in here leaves only the lambda, not the test.
    auto put = [&](const char *name, const std::string &text) {
        ASSERT_EQ(qv_write_file((dir + "/" + name).c_str(), text.data(), text.size()), 0);
    };
    std::vector<fc_rule> rules;
    std::string err;
    EXPECT_EQ(fake_core_load_script(tmpl, &rules, &err), -1) << "an empty folder";
    // Written before a.json, so that the order checked below cannot come from the order of
    // creation. Its reply file is named relative to the folder.
    put("b.json", R"({"rules": [{"code": 2}, {"code": 3, "replies": [{"file": "r.bin"}]}]})");
    put("a.json", R"({"rules": [{"code": 1}]})");
    put("c.txt", "not a script");
    put("r.bin", "xy");
    ASSERT_EQ(fake_core_load_script(tmpl, &rules, &err), 0) << err;
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].code, 1);
    EXPECT_EQ(rules[2].code, 3);
    EXPECT_EQ(rules[2].replies[0].payload, "xy");
    // This name sorts after both good scripts, and rules still holds three entries from the load
    // before; the failed load must leave none of either.
    put("c.json", "{");
    EXPECT_EQ(fake_core_load_script(tmpl, &rules, &err), -1);
    EXPECT_NE(err.find("c.json"), std::string::npos) << err;
    EXPECT_TRUE(rules.empty());
    for (const char *name : {"a.json", "b.json", "c.json", "c.txt", "r.bin"})
        std::remove((dir + "/" + name).c_str());
    rmdir(tmpl);
}

TEST(FakeCoreScript, RecordLine)
{
    // The bytes test the hex output: a leading zero byte must not end it, ff must not be
    // sign-extended, and each byte takes two lower-case digits.
    fc_request req{3, 7, 3485, 1, 0, std::string("\x00\xff\x10", 3)};
    EXPECT_EQ(fake_core_record_line(req), R"({"conn":3,"seq":7,"code":3485,"arg":1,"len":3,"hex":"00ff10"})");
}

} // namespace

// The fake core's rule script reader.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "tools/fake_core/fake_core.h"

namespace {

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
    EXPECT_EQ(rules[0].replies[0].payload, std::string(4, '\0'));
    EXPECT_TRUE(rules[1].replies.empty());
    EXPECT_FALSE(rules[1].close);
    EXPECT_EQ(rules[2].match_offset, 0);
    EXPECT_EQ(rules[2].match, std::string("\x05\0\0\0", 4));
    EXPECT_EQ(rules[2].replies[0].delay_ms, 100);
    EXPECT_EQ(rules[3].replies.size(), 2u);
    EXPECT_EQ(rules[3].replies[1].payload, std::string("d\0\0\0", 4));
    EXPECT_TRUE(rules[4].close);
}

TEST(FakeCoreScript, ReplyFromFileAndDefaultCode)
{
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
    EXPECT_EQ(rules[0].replies[0].code_set, 0);
    // Without a folder, files are refused.
    EXPECT_EQ(parse(R"({"rules": [{"code": 3400, "replies": [{"file": "device.bin"}]}]})", &rules), -1);
    std::remove((dir + "/device.bin").c_str());
    EXPECT_EQ(parse(R"({"rules": [{"code": 3400, "replies": [{"file": "device.bin"}]}]})", &rules, dir.c_str()), -1);
    rmdir(tmpl);
}

TEST(FakeCoreScript, RefusesMalformedScripts)
{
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
    };
    for (const char *text : bad) {
        std::vector<fc_rule> rules;
        EXPECT_EQ(parse(text, &rules), -1) << text;
        EXPECT_TRUE(rules.empty());
    }
    std::vector<fc_rule> rules;
    EXPECT_EQ(parse(R"({"rules": []})", &rules), 0);
    EXPECT_EQ(parse(R"({"rules": [{"code": -5, "close": false, "replies": []}]})", &rules), 0);
}

TEST(FakeCoreScript, RecordLine)
{
    fc_request req{3, 7, 3485, 1, 0, std::string("\x00\xff\x10", 3)};
    EXPECT_EQ(fake_core_record_line(req), R"({"conn":3,"seq":7,"code":3485,"arg":1,"len":3,"hex":"00ff10"})");
}

} // namespace

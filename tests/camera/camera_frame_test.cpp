// The camera module's frame: its resource table and its answer table.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_handlers.h"
#include "webcgi/frontend/webres.h"

TEST(CameraFrame, ResourceTableHoldsEachPathOnce)
{
    int count = camera_module.resource_count;
    const WebResEntry *table = camera_module.resources;
    ASSERT_GT(count, 0);
    std::set<std::string> paths;
    for (int i = 0; i < count; i++) {
        std::string p = table[i].path;
        EXPECT_TRUE(paths.insert(p).second) << p;
        EXPECT_NE(table[i].handler, nullptr) << p;
        // Five characters are the slash and four digits. The check is fatal because the next line
        // parses the digits, and stoi throws when it finds none.
        ASSERT_EQ(p.size(), 5u) << p;
        int n = std::stoi(p.substr(1));
        EXPECT_TRUE(p[0] == '/' && n >= 2000 && n <= 2082 && n != 2002) << p;
    }
    // Only the paths whose handlers exist are registered.
    for (const char *p : {"/2000", "/2001", "/2003", "/2004", "/2005", "/2006", "/2007", "/2008", "/2012", "/2014",
                          "/2015", "/2016", "/2017", "/2018", "/2029", "/2031", "/2034", "/2035", "/2036", "/2051",
                          "/2052", "/2053", "/2066", "/2067", "/2069", "/2070", "/2071", "/2072", "/2073", "/2074",
                          "/2075", "/2076", "/2077"})
        EXPECT_EQ(paths.count(p), 1u) << p;
    // The range 2000 to 2082 holds 83 numbers, less the excluded 2002, so 82 distinct paths mean
    // that no other number in it is free.
    EXPECT_EQ(paths.size(), 82u) << "33 above, 24 camera-side settings, 7 stream and readdressing, 5 upgrade, 13 feature paths";

    // The comparison is relative, so entries registered by other modules do not matter.
    // Unregistering must bring the count back, or later tests would see these entries.
    int before = WebResCount();
    ASSERT_EQ(camera_webres_register(), 0);
    EXPECT_EQ(WebResCount(), before + count);
    EXPECT_EQ(FindWebRes("/2001")->handler, on_get_ipc_list);
    EXPECT_EQ(FindWebRes("/2007")->handler, on_get_ipc_list2);
    EXPECT_EQ(FindWebRes("/2002"), nullptr);
    camera_webres_unregister();
    EXPECT_EQ(WebResCount(), before);
}

TEST(CameraFrame, AnswerTable)
{
    int count = camera_module.answer_count;
    const cgi_answer *table = camera_module.answers;
    ASSERT_EQ(count, 53);
    std::set<int> codes;
    for (int i = 0; i < count; i++) {
        EXPECT_TRUE(codes.insert(table[i].code).second) << table[i].code;
        EXPECT_GT(table[i].record_size, 0u);
    }
    // Samples of the table. A null decoder here means that only the record size is compared for
    // that code.
    struct {
        int code;
        uint32_t size;
        cgi_decoder decoder;
    } cases[] = {
        {8201, 1040, on_get_ipc_list_cb}, {7505, 10496, on_web_get_channels_model_cb}, {8200, 760, on_search_ipc_cb},
        {8202, 4, on_test_ipc_cb},        {8227, 4, on_test_ipc_cb},                   {6423, 1, nullptr},
        {8360, 1, nullptr},               {8273, 27716, nullptr},                      {8230, 3344, nullptr},
    };
    for (const auto &c : cases) {
        const cgi_answer *a = nullptr;
        for (int i = 0; i < count; i++)
            if (table[i].code == c.code)
                a = &table[i];
        // Fatal, because the entry is dereferenced next.
        ASSERT_NE(a, nullptr) << c.code;
        EXPECT_EQ(a->record_size, c.size) << c.code;
        if (c.decoder) {
            EXPECT_EQ(a->decoder, c.decoder) << c.code;
        }
    }
}

TEST(CameraFrame, DispatcherIgnoresNullAndUnknownAnswers)
{
    sock_msg_head head{};
    head.code = 8201;
    head.len = 1040;
    // Sets a known result first, so the check at the end shows that neither call changed it.
    cgi_callback_done(0);
    testing::internal::CaptureStdout();
    on_camera_ipc_callback(0, &head, nullptr);
    // The second call has a real payload of the stated length, so only the code can be the reason
    // to ignore it. The first had a known code and no payload.
    head.code = 8206;
    char payload[1040] = {};
    on_camera_ipc_callback(0, &head, payload);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(cgi_callback_result(), 0);
}

TEST(CameraFrame, HasNonAsciiChar)
{
    EXPECT_EQ(has_non_ascii_char("plain", 5), 0);
    EXPECT_EQ(has_non_ascii_char("caf\xc3\xa9", 5), 1);
    // The byte 0x80 sits at index 2, just past the given length of 2.
    EXPECT_EQ(has_non_ascii_char("ab\x80", 2), 0);  // only the given length is looked at
    // 0x7f is the highest ASCII value, so the limit lies between it and 0x80.
    EXPECT_EQ(has_non_ascii_char("\x7f", 1), 0);
}

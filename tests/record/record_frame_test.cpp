// The record module's frame in process: its table of resources and its answer table.

#include <gtest/gtest.h>

#include <string>

#include "webcgi/frontend/webres.h"
#include "webcgi/record/record.h"
#include "webcgi/record/record_handlers.h"

namespace {

// Two in-process tests hold the record module's static tables to fixed expectations: its paths
// with their handlers and rights, and its answer codes with their record sizes and decoders. The
// first test also registers the module in the shared resource table and takes it out again, so the
// count ends where it began.
TEST(RecordTable, RegistersItsTenPathsOnceInOrder)
{
    const char *const paths[] = {"/6030", "/6031", "/6040", "/6041", "/6042",
                                 "/6043", "/6044", "/6045", "/6046", "/6047"};
    ASSERT_EQ(record_module.resource_count, 10);
    for (int i = 0; i < 10; i++) {
        EXPECT_STREQ(record_module.resources[i].path, paths[i]);
        EXPECT_NE(record_module.resources[i].handler, nullptr);
        EXPECT_EQ(record_module.resources[i].right, web_right::storage) << paths[i];
    }
    // Later counts are compared with this starting value, so the test does not depend on an empty
    // table.
    int before = WebResCount();
    ASSERT_EQ(record_webres_register(), 0);
    EXPECT_EQ(WebResCount(), before + 10);
    for (const char *p : paths)
        EXPECT_NE(FindWebRes(p), nullptr) << p;
    ASSERT_EQ(record_webres_unregister(), 0);
    EXPECT_EQ(WebResCount(), before);
}

TEST(RecordTable, AnswersReachTheirDecoders)
{
    struct {
        int code;
        uint32_t size;
        cgi_decoder decoder;
    } want[] = {
        {7285, 520, on_set_camera_anr_cb},
        {7286, 8, on_get_anr_support_cb},
        {8218, 516, on_get_channel_stream_info_cb},
    };
    ASSERT_EQ(record_module.answer_count, 3);
    for (const auto &w : want) {
        // Looked up by code, so the order of the answer table does not matter here.
        const cgi_answer *a = cgi_module_answer(record_module, w.code);
        ASSERT_NE(a, nullptr) << w.code;
        EXPECT_EQ(a->record_size, w.size);
        EXPECT_EQ(a->decoder, w.decoder);
        EXPECT_EQ(a->wait_rounds, 0);
    }
    EXPECT_EQ(cgi_module_answer(record_module, 6401), nullptr) << "notices are not answered";
}

} // namespace

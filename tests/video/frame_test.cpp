// The video module's frame in process: its resource table against the module's full list,
// the answer dispatcher's routing and record counts, the request checks and the batch
// operation-log record.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "tests/support/answer_capture.h"
#include "tests/support/sim_root_env.h"
#include "tools/fake_core/fake_core.h"
#include "webcgi/video/video.h"
#include "webcgi/video/video_handlers.h"
#include "webcgi/video/video_records.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/frontend/json.h"

namespace {

// Every path of the module, in the order of its table.
const char *const kAllVideoPaths[] = {
    "/6000", "/6001", "/6002", "/6010", "/6011", "/6012", "/6013", "/6014", "/6015", "/6016",
    "/6017", "/6018", "/6019", "/6098", "/6999", "/6998", "/6997", "/6996", "/6090", "/6091",
    "/6092", "/6093", "/6112", "/6113", "/6114", "/6115", "/6116", "/6117", "/6118", "/6120",
    "/6119", "/6122", "/6124", "/6126", "/6128", "/6121", "/6125", "/6129", "/6123", "/6127",
    "/6130", "/6132", "/6133", "/6134", "/6135", "/6136", "/6137", "/6138", "/6139", "/6140",
    "/6141", "/6142", "/6143", "/6144", "/6145", "/6146", "/6147", "/6148", "/6149", "/6150",
    "/6151", "/6152", "/6153", "/6154", "/6157", "/6158", "/6159", "/6160", "/6161", "/6162",
    "/6163", "/6164", "/6165", "/6166", "/6167", "/6168", "/6170", "/6169", "/6171", "/6172",
    "/6173", "/6174", "/6175", "/6176", "/6177", "/6178", "/6180", "/6179", "/6181", "/6182",
    "/6183", "/6184", "/6185", "/6186", "/6094", "/6095", "/6189", "/6190", "/6191", "/6192",
    "/6193", "/6194", "/6195", "/6131", "/6196", "/6197", "/6198", "/6096", "/6097",
};
// The search in the table test below stops at the literal 109, so a path added to the list has to
// change both numbers.
static_assert(sizeof kAllVideoPaths / sizeof kAllVideoPaths[0] == 109);

// The paths whose handlers exist so far.
const std::set<std::string> kBuiltPaths = {
    "/6000", "/6001", "/6002", "/6018", "/6019", "/6997", "/6996", "/6090",
    "/6091", "/6092", "/6093", "/6115", "/6116", "/6130", "/6173",
    // Motion.
    "/6010", "/6011", "/6012", "/6013", "/6098", "/6112", "/6113", "/6114", "/6117", "/6118",
    "/6120", "/6119", "/6152", "/6153", "/6158", "/6159",
    // Analytics.
    "/6132", "/6133", "/6134", "/6135", "/6136", "/6137", "/6138", "/6139", "/6140", "/6141",
    "/6142", "/6143", "/6144", "/6145", "/6146", "/6147", "/6148", "/6149", "/6150", "/6151",
    "/6154", "/6157", "/6171", "/6172",
    // Licence plates.
    "/6180", "/6179", "/6181", "/6182", "/6183", "/6184", "/6185", "/6186", "/6189", "/6190", "/6191",
    // Exceptions, video loss, PTZ rows, alarm-input copy pages, snapshots.
    "/6999", "/6998", "/6014", "/6015", "/6016", "/6017", "/6121", "/6122", "/6123", "/6124",
    "/6165", "/6166", "/6160", "/6161", "/6162", "/6163", "/6164", "/6125", "/6126", "/6127",
    "/6128", "/6129", "/6167", "/6168", "/6169", "/6170", "/6174", "/6175", "/6176", "/6177",
    "/6178",
    // Video loss with all its actions, analytics of the second form, fisheye settings,
    // privacy-mask edit.
    "/6094", "/6095",
    "/6192", "/6193", "/6194", "/6195", "/6131", "/6196", "/6197", "/6198",
    // Regional people counting.
    "/6096", "/6097",
};

// Checks the table in two steps: first the entries themselves for handler, uniqueness and order,
// then the effect of registering and unregistering them.
TEST(VideoTable, RegistersEachBuiltPathOnceInTableOrder)
{
    int count = video_module.resource_count;
    const WebResEntry *table = video_module.resources;
    // Together with the uniqueness and membership checks in the loop, equal sizes prove that no
    // built path is missing from the table.
    ASSERT_EQ(count, static_cast<int>(kBuiltPaths.size()));

    std::set<std::string> seen;
    size_t last = 0;
    for (int i = 0; i < count; i++) {
        std::string path = table[i].path;
        EXPECT_NE(table[i].handler, nullptr) << path;
        EXPECT_TRUE(seen.insert(path).second) << path << " twice";
        EXPECT_TRUE(kBuiltPaths.count(path)) << path << " registered before its handler is built";
        size_t pos = 0;
        // A linear search gives the path's place in the full list; ending at 109 means it was not
        // found.
        while (pos < 109 && path != kAllVideoPaths[pos])
            pos++;
        ASSERT_LT(pos, 109u) << path << " is not a path of the module";
        if (i > 0) {
            // Positions must rise strictly but may skip paths not yet built. The order is that of
            // the list, not of the numbers: /6120 comes before /6119.
            EXPECT_GT(pos, last) << path << " out of table order";
        }
        last = pos;
    }

    // Counts are compared with the one taken here, so entries registered earlier in this process
    // do not matter.
    int before = WebResCount();
    ASSERT_EQ(video_webres_register(), 0);
    EXPECT_EQ(WebResCount(), before + count);
    // Looks in both directions: a built path must be found and any other path of the module must
    // not.
    for (const char *path : kAllVideoPaths)
        EXPECT_EQ(FindWebRes(path) != nullptr, kBuiltPaths.count(path) == 1) << path;
    // The registry belongs to the whole process, so the entries are taken out again to leave later
    // tests the count they started with.
    ASSERT_EQ(video_webres_unregister(), 0);
    EXPECT_EQ(WebResCount(), before);
    EXPECT_EQ(FindWebRes("/6000"), nullptr);
}

// Answers written by the decoders, captured from the answer stream.
class Dispatch : public ::testing::Test {
protected:
    AnswerCapture capture;

    void SetUp() override
    {
        ASSERT_TRUE(capture.ok());
        // The flag is global and would otherwise carry over from an earlier test, making a dropped
        // message look answered.
        g_callback_done.store(0);
    }
    // Returns only what was written since the previous call, which is why the tests can expect an
    // empty string from a second delivery. Call it once per delivery and keep the result if it is
    // needed twice.
    std::string written() { return capture.written(); }
    // Calls the dispatcher directly with a header built here. The length is given apart from the
    // payload, so a test can announce fewer bytes than the buffer holds.
    void deliver(int code, const void *payload, uint32_t len)
    {
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = code;
        head.len = len;
        on_video_ipc_callback(0, &head, payload);
    }
};

TEST_F(Dispatch, CountIsLengthOverRecordSize)
{
    std::vector<fisheye_mode> recs(5);
    // Each record gets its own channel number, so the answer below shows that the first of the
    // five was used. The last field, 4, comes out as "result".
    for (int i = 0; i < 5; i++)
        recs[i] = {i + 1, 1, 2, 3, 4};
    // A record is five 4-byte words, 20 bytes, so 100 bytes make five records.
    deliver(8232, recs.data(), 100);
    EXPECT_EQ(written(), "Content-type: application/json\r\n\r\n"
                         "{\"chnid\":1,\"result\":4,\"fishmount\":1,\"fishdisplay\":2,\"fishcorrect\":3}");
    EXPECT_EQ(cgi_callback_result(), 1);

    // 19 bytes hold no whole record: nothing written, the flag left for the handler.
    g_callback_done.store(0);
    deliver(8232, recs.data(), 19);
    EXPECT_EQ(written(), "");
    EXPECT_EQ(cgi_callback_result(), 0);
}

TEST_F(Dispatch, DropsNullPayloadsUnknownCodesAndUnbuiltDecoders)
{
    fisheye_mode rec = {1, 1, 1, 1, 1};
    // The length alone would allow one record; the null payload has to be enough to drop the
    // message.
    deliver(8232, nullptr, 20);
    // Answers to requests sent without waiting, codes of no table, decoders of later work.
    for (int code : {6007, 7509, 8485, 8509, 0, 8289, 6220})
        deliver(code, &rec, 20);
    EXPECT_EQ(written(), "");
    EXPECT_EQ(cgi_callback_result(), 0);
}

TEST_F(Dispatch, EveryBuiltDecoderIsReachedByItsCode)
{
    // Each decoder given one whole record answers and raises the flag.
    struct {
        // Pairs a message code with the byte size of one record of its decoder; the short delivery
        // below depends on the size being exact.
        int code;
        size_t size;
    } built[] = {{7502, 2832}, {7503, 4}, {8210, 4}, {8211, 848}, {8213, 92}, {8215, 112}, {8232, 20},
                    {8237, 4480}, {8238, 4480}, {8239, 4480}, {8240, 4480}, {8241, 612}, {8242, 4480},
                    {8243, 4480}, {8253, 28072}, {8257, 44}, {8259, 64}, {8268, 4468}, {8244, 4},
                    {8245, 4}, {8246, 4}, {8247, 4}, {8248, 4}, {8249, 4}, {8250, 4}, {8254, 4},
                    {8260, 4}, {8261, 4}, {8269, 4}};
    // The buffer is as large as the biggest record listed, that of code 8253. A decoder with a
    // larger record needs a larger buffer here, or its delivery would read past the end.
    std::vector<char> payload(28072, 0);
    for (const auto &b : built) {
        SCOPED_TRACE(b.code);
        g_callback_done.store(0);
        deliver(b.code, payload.data(), static_cast<uint32_t>(b.size));
        EXPECT_FALSE(written().empty());
        EXPECT_EQ(cgi_callback_result(), 1);
        // One byte short: no decoder output.
        g_callback_done.store(0);
        // Length over record size rounds down, so one byte less gives no record: 3 / 4 is 0, just
        // as 2831 / 2832 is.
        deliver(b.code, payload.data(), static_cast<uint32_t>(b.size - 1));
        EXPECT_EQ(written(), "");
        EXPECT_EQ(cgi_callback_result(), 0);
    }
}

TEST_F(Dispatch, CameraOsdSetStatus)
{
    // Only 0 and -1 have answers of their own. The -2 case shows that other negative values are
    // errors too, not a missing feature.
    struct {
        int32_t status;
        const char *answer;
    } cases[] = {{0, "OK"}, {-1, "NO_SUPPORT"}, {5, "ERROR"}, {-2, "ERROR"}};
    for (const auto &c : cases) {
        deliver(8210, &c.status, 4);
        EXPECT_EQ(written(), std::string("Content-type: text/plain\r\n\r\n") + c.answer);
    }
}

// Text that does not parse gives a null pointer, which check_osd_info also answers with -1. The
// bad cases below must therefore stay valid JSON, or they would pass for the wrong reason.
JsonPtr parse(const char *text) { return JsonPtr(json_tokener_parse(text)); }

TEST(VideoChecks, OsdRow)
{
    // The accepted row sits on several limits: channel 0, an empty name, date format 3, and
    // positions given both as whole numbers and as fractions.
    const std::string good = R"("camId": 0, "camName": "", "showName": 0, "showDate": 1, "showWeek": 1,
        "dateFormat": 3, "timeFormat": 0, "datePosX": 0.0, "datePosY": 1, "namePosX": 2.5,
        "namePosY": 0, "alpha": 0)";
    EXPECT_EQ(check_osd_info(parse(("{" + good + "}").c_str()).get()), 0);
    const char *bad[] = {
        R"("camId": 64)", R"("showName": -1)", R"("showDate": 2)", R"("dateFormat": -1)",
        R"("dateFormat": 4)", R"("timeFormat": 2)", R"("datePosX": -0.001)", R"("namePosY": -3)",
        R"("alpha": -1)",
    };
    // The bad pair is appended after the good ones, and json-c keeps the last value of a repeated
    // key, so "camId": 64 overrides the earlier 0 while the other fields stay valid.
    for (const char *b : bad)
        EXPECT_EQ(check_osd_info(parse(("{" + good + ", " + b + "}").c_str()).get()), -1) << b;
    for (const char *key : {"camId", "camName", "showWeek", "namePosY", "alpha"}) {
        JsonPtr o = parse(("{" + good + "}").c_str());
        // Removing one key at a time shows that it is required; a missing one is not read as 0.
        json_object_object_del(o.get(), key);
        EXPECT_EQ(check_osd_info(o.get()), -1) << "without " << key;
    }
    EXPECT_EQ(check_osd_info(nullptr), -1);
}

TEST(VideoChecks, MaskFromText)
{
    // Character i sets bit i when it is '1': positions 1 and 3 give 2 + 8 = 0x0A. The size of 5
    // takes in the closing NUL, which adds nothing.
    EXPECT_EQ(video_mask_from_text("0101", 5), 0x0Au);
    // A character other than '1' still takes up its position, so the second '1' sets bit 2 and the
    // result is 0x5, not 0x3.
    EXPECT_EQ(video_mask_from_text("1x1", 4), 0x5u);
    std::string all(80, '1');
    // Eighty characters fill the 64 bits and the rest are ignored.
    EXPECT_EQ(video_mask_from_text(all.c_str(), all.size()), ~0ULL);
    // A field without its NUL is read only within its size.
    char field[2] = {'1', '1'};
    EXPECT_EQ(video_mask_from_text(field, 1), 1u);
    EXPECT_EQ(video_mask_from_text(nullptr, 64), 0u);
}

TEST(BatchLog, RecordCarriesTheMaskAfterTheLogRecord)
{
    fake_core *core = fake_core_start(SimRootEnvironment::root->path(qvpath::kCoreSocket).c_str(), {}, nullptr);
    ASSERT_NE(core, nullptr);
    // These globals stand for the caller's request; the record takes its address from the first
    // and the user name from the cookie, as the text checks below show.
    cgiRemoteAddr = "198.51.100.4";
    cgiCookie = "userName=bob";

    // The mask uses both ends of the word, so a cut to 32 bits or a swapped byte order would show
    // in the first and last mask bytes.
    send_batch_log_info(4, 204, 909, 1ULL << 63 | 0x5);
    send_batch_log_info(4, -3, 909, 0);
    ASSERT_TRUE(fake_core_wait_requests(core, REQ_OP_LOG_BATCH_ADD, 2, 5000));
    // The requests are copied out while the core still exists; the checks below work on the copy
    // after it is stopped.
    auto reqs = fake_core_requests(core, REQ_OP_LOG_BATCH_ADD);
    fake_core_stop(core);
    ASSERT_EQ(reqs.size(), 2u);

    const std::string &b = reqs[0].payload;
    // The log record takes 672 bytes and the 8-byte mask follows it, giving 680.
    ASSERT_EQ(b.size(), 680u);
    auto word = [&](size_t off) {
        int32_t v;
        std::memcpy(&v, b.data() + off, 4);
        return v;
    };
    EXPECT_EQ(word(0), 4);
    EXPECT_EQ(word(8), 204);
    // Offset 12 is the upper half of the sub type, which takes 8 bytes from offset 8; it is 0 for
    // a positive value.
    EXPECT_EQ(word(12), 0);
    EXPECT_EQ(word(24), 909);
    EXPECT_EQ(word(28), 1);
    EXPECT_EQ(word(32), 0) << "the channel field stays 0";
    EXPECT_STREQ(b.data() + 36, "198.51.100.4");
    EXPECT_STREQ(b.data() + 82, "bob");
    EXPECT_EQ(static_cast<uint8_t>(b[672]), 0x05);
    // The mask is stored lowest byte first, so bit 63 is the top bit of the last byte, 0x80 at
    // offset 679.
    EXPECT_EQ(static_cast<uint8_t>(b[679]), 0x80);

    // The sub type is widened with its sign; a zero mask is still sent.
    batch_log_info rec;
    ASSERT_TRUE(payload_as(reqs[1], &rec));
    EXPECT_EQ(rec.log.sub_type, -3);
    EXPECT_EQ(rec.chn_mask, 0u);
}

} // namespace

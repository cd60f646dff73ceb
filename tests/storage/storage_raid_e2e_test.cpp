// RAID arrays, hot spares, rebuild and the RAID mode, end to end.

#include <string>

#include "tests/storage/storage_e2e.h"

namespace {

using Raid = StorageE2E;

// Mask 5 is binary 101, so bits 0 and 2 become ports 0 and 2, packed from the front of the array.
// The count stays 3 although the mask names two ports: it is not derived from the mask. Unused
// entries are 0, which is also a valid port number.
TEST_F(Raid, CreateSendsMemberPortsFromTheMask)
{
    // The answer is set up before the post because the handler waits for it; without one the text
    // would be "CGI ERROR".
    answer(REQ_RAID_CREATE, word(0));
    expect_text(post("/6104", R"({"id": 10, "enable": 1, "level": 5, "sata_cnt": 3, "sata_port": 5})"), "OK");
    raid_request r = one_request<raid_request>(requests(), REQ_RAID_CREATE);
    EXPECT_EQ(r.id, 10);
    EXPECT_EQ(r.enable, 1);
    EXPECT_EQ(r.level, 5);
    EXPECT_EQ(r.sata_cnt, 3) << "sent as given";
    EXPECT_EQ(r.port[0], 0);
    EXPECT_EQ(r.port[1], 2);
    EXPECT_EQ(r.port[2], 0);
}

TEST_F(Raid, CreateAnswersAndRefusals)
{
    // A negative result word gives "Error". The zeros in this body are accepted as values, unlike
    // a missing key, which is refused below.
    answer(REQ_RAID_CREATE, word(-4));
    expect_text(post("/6104", R"({"id": 15, "enable": 0, "level": 0, "sata_cnt": 0, "sata_port": 0})"), "Error");
    // In order: an id on either side of the accepted range, a missing key, a negative level, count
    // and mask, a mask given as text, and broken JSON.
    const char *refused[] = {
        R"({"id": 9, "enable": 1, "level": 1, "sata_cnt": 2, "sata_port": 3})",
        R"({"id": 16, "enable": 1, "level": 1, "sata_cnt": 2, "sata_port": 3})",
        R"({"id": 10, "level": 1, "sata_cnt": 2, "sata_port": 3})",
        R"({"id": 10, "enable": 1, "level": -1, "sata_cnt": 2, "sata_port": 3})",
        R"({"id": 10, "enable": 1, "level": 1, "sata_cnt": -2, "sata_port": 3})",
        R"({"id": 10, "enable": 1, "level": 1, "sata_cnt": 2, "sata_port": -3})",
        R"({"id": 10, "enable": 1, "level": 1, "sata_cnt": 2, "sata_port": "3"})",
        "{",
    };
    for (const char *c : refused) {
        SCOPED_TRACE(c);
        expect_silent(post("/6104", c));
    }
    // The one request is from the first post, so no refused body got as far as sending.
    EXPECT_EQ(requests(REQ_RAID_CREATE).size(), 1u);
}

TEST_F(Raid, WaitedRequestsWithoutAnswerGiveTheTextError)
{
    // No answer is set up here, so these valid bodies all end in "CGI ERROR", distinct from the
    // "Error" of a request that was answered with a failure.
    struct {
        const char *path;
        const char *body;
    } cases[] = {
        {"/6104", R"({"id": 11, "enable": 1, "level": 1, "sata_cnt": 2, "sata_port": 6})"},
        {"/6105", "11"},
        {"/6106", R"({"port": 3, "hotflag": 1})"},
        {"/6107", R"({"diskport": 3, "raidport": 11})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        expect_text(post(c.path, c.body), "CGI ERROR");
    }
}

// Id 16 can be removed although creating it is refused. Just the id is filled in; the other fields
// checked are 0.
TEST_F(Raid, RemoveTakesABareNumberTenToSixteen)
{
    answer(REQ_RAID_DELETE, word(0));
    expect_text(post("/6105", "16"), "OK");
    raid_request r = one_request<raid_request>(requests(), REQ_RAID_DELETE);
    EXPECT_EQ(r.id, 16);
    EXPECT_EQ(r.enable, 0);
    EXPECT_EQ(r.sata_cnt, 0);
    for (const char *c : {"9", "17", "\"12\"", "{\"id\": 12}", "x", ""}) {
        SCOPED_TRACE(c);
        expect_silent(post("/6105", c));
    }
    EXPECT_EQ(requests(REQ_RAID_DELETE).size(), 1u);
}

TEST_F(Raid, HotSpareFlagPicksTheRequest)
{
    // The two requests get different results, so the answer text already shows which was sent: any
    // non-zero flag, such as 2, adds, and 0 deletes. One set-up answer serves both deletes.
    answer(REQ_HOT_SPARE_ADD, word(0));
    answer(REQ_HOT_SPARE_DEL, word(1));
    expect_text(post("/6106", R"({"port": 4, "hotflag": 2})"), "OK");
    expect_text(post("/6106", R"({"port": 5, "hotflag": 0})"), "Error");
    // Missing keys read as 0.
    expect_text(post("/6106", R"({})"), "Error");
    // Starting from -1 keeps an unfilled value from passing as port 0, which is what the empty
    // object must send.
    int32_t port = -1;
    ASSERT_TRUE(payload_as(requests(REQ_HOT_SPARE_ADD).at(0), &port));
    EXPECT_EQ(port, 4);
    auto dels = requests(REQ_HOT_SPARE_DEL);
    // The size is asserted first because dels[1], the request from the empty object, is read next.
    ASSERT_EQ(dels.size(), 2u);
    ASSERT_TRUE(payload_as(dels[1], &port));
    EXPECT_EQ(port, 0);
    expect_silent(post("/6106", R"({"port": "4", "hotflag": 1})"));
}

TEST_F(Raid, RebuildRelaysBothPorts)
{
    answer(REQ_RAID_REBUILD, word(0));
    expect_text(post("/6107", R"({"diskport": 3, "raidport": 12})"), "OK");
    // The two ports differ, so swapped fields would fail.
    raid_rebuild_request r = one_request<raid_rebuild_request>(requests(), REQ_RAID_REBUILD);
    EXPECT_EQ(r.diskport, 3);
    EXPECT_EQ(r.raidport, 12);
}

TEST_F(Raid, ModeGetAndSet)
{
    expect_text(get("/6108", ""), "0");
    expect_text(post("/6109", "1"), "OK");
    expect_text(get("/6108", ""), "1");
    expect_text(post("/6109", "7"), "OK");
    // Out of range stores 0.
    expect_text(get("/6108", ""), "0");
    // The mode is set to 1 directly so that a refused post that still stored something would show;
    // left at 0, a reset to 0 could not be told from no change.
    ASSERT_EQ(set_param_int(kDb, QV_PARAM_RAID_MODE, 1), 0);
    expect_silent(post("/6109", ""));
    expect_silent(post("/6109", "one"));
    expect_text(get("/6108", ""), "1");
    // The mode is kept as a database parameter, and neither reading nor setting it sends a
    // request.
    EXPECT_TRUE(requests().empty());
}

} // namespace

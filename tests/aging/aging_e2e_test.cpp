// The factory-shortcut module end to end.

#include <cstring>

#include "platform/qvdb/qvdb_camera.h"
#include "platform/qvdb/qvdb_network.h"
#include "platform/qvdb/qvdb_record.h"
#include "common/paths.h"
#include "tests/support/web_e2e.h"
#include "webcgi/frontend/module.h"
#include "webcgi/aging/aging.h"

namespace {

class Aging : public WebE2E {};

TEST(AgingFrame, FiveRowsInOrderForAdministrators)
{
    const char *paths[] = {"/3300", "/3301", "/3302", "/3303", "/3304"};
    ASSERT_EQ(aging_module.resource_count, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(aging_module.resources[i].path, paths[i]);
        EXPECT_EQ(aging_module.resources[i].right, web_right::administrator);
    }
}

TEST_F(Aging, SshSwitchKeepsTheOtherPortSettings)
{
    port_info p{};
    read_port(qvpath::kDatabase, &p);
    // The port and host name are set first so that a save which rebuilt the record from the
    // request alone would lose them and fail the comparison below.
    p.httpPort = 8080;
    std::strcpy(p.hostName, "nvr");
    ASSERT_EQ(write_port(qvpath::kDatabase, &p), 0);
    expect_text(post("/3300", R"({"sshEnable":1})"), "OK");
    port_info q{};
    read_port(qvpath::kDatabase, &q);
    // The expected record is the stored one with this single field changed, and the comparison
    // covers every byte of it.
    p.enableSsh = 1;
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0);
    auto r = requests(1702);
    ASSERT_EQ(r.size(), 1u);
    // The payload is compared at its full 32 bytes: the word and 28 NULs.
    EXPECT_EQ(r[0].payload, std::string("more") + std::string(28, '\0'));
    expect_silent(post("/3300", R"({"sshEnable":"1"})"));
}

TEST_F(Aging, ParamsAndRecordModeOfAllChannels)
{
    expect_text(post("/3301", R"({"autoLoginEnable":1})"), "OK");
    expect_text(post("/3303", "{}"), "OK");  // absent reads as 0
    // The fallback of -1 differs from both expected values, so a parameter that was never stored
    // cannot pass as 0 or 1.
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "local_auth_enable", -1), 1);
    EXPECT_EQ(get_param_int(qvpath::kDatabase, "wizard_enable", -1), 0);
    expect_text(post("/3302", R"({"recordMode":2})"), "OK");
    for (int chn : {0, 31, 63}) {
        record_param rec{};
        read_record(qvpath::kDatabase, &rec, chn);
        EXPECT_EQ(rec.mode, 2) << chn;
    }
    // One request per channel is expected, in channel order; the channel number is read from the
    // first 4 bytes of each payload.
    auto r = requests(1407);
    ASSERT_EQ(r.size(), 64u);
    for (int i = 0; i < 64; i++) {
        int32_t chn;
        std::memcpy(&chn, r[i].payload.data(), 4);
        EXPECT_EQ(chn, i);
    }
}

TEST_F(Aging, CameraRowChecksAndWrite)
{
    // Each body breaks one rule: id above 63, id below 0, enable other than 0 or 1, empty address,
    // negative port, and id left out.
    for (const char *bad : {R"({"id":64,"enable":1,"ipAddr":"1.2.3.4","managePort":80})",
                            R"({"id":-1,"enable":1,"ipAddr":"1.2.3.4","managePort":80})",
                            R"({"id":1,"enable":2,"ipAddr":"1.2.3.4","managePort":80})",
                            R"({"id":1,"enable":1,"ipAddr":"","managePort":80})",
                            R"({"id":1,"enable":1,"ipAddr":"1.2.3.4","managePort":-1})",
                            R"({"enable":1,"ipAddr":"1.2.3.4","managePort":80})"}) {
        SCOPED_TRACE(bad);
        expect_silent(post("/3304", bad));
    }
    EXPECT_TRUE(requests().empty());
    camera_param before{};
    read_camera(qvpath::kDatabase, &before, 5);
    // The next request names neither password nor protocol. The two are expected to differ: the
    // stored password stays, while the protocol falls back to 0.
    std::strcpy(before.password, "stored");
    before.protocol = 3;
    ASSERT_EQ(write_camera(qvpath::kDatabase, &before), 0);
    expect_text(post("/3304", R"({"id":5,"enable":0,"ipAddr":"10.1.1.5","managePort":8000,"userName":"u"})"), "OK");
    camera_param c{};
    read_camera(qvpath::kDatabase, &c, 5);
    EXPECT_EQ(c.enable, 0);
    EXPECT_STREQ(c.ipAddr, "10.1.1.5");
    EXPECT_EQ(c.managePort, 8000);
    EXPECT_EQ(c.protocol, 0);
    EXPECT_STREQ(c.userName, "u");
    EXPECT_STREQ(c.password, "stored");
    auto del = requests(1202);
    ASSERT_EQ(del.size(), 1u);
    // The explicit length of 4 keeps the NUL bytes of the little-endian 5; without it the string
    // would end after its first byte.
    EXPECT_EQ(del[0].payload, std::string("\x05\0\0\0", 4));
    // A password in the request replaces the stored one, and enabling the camera is announced with
    // 1201 where disabling it used 1202.
    expect_text(post("/3304", R"({"id":5,"enable":1,"ipAddr":"10.1.1.5","managePort":80,"password":"new"})"), "OK");
    read_camera(qvpath::kDatabase, &c, 5);
    EXPECT_STREQ(c.password, "new");
    EXPECT_EQ(requests(1201).size(), 1u);
}

} // namespace

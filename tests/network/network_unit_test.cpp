// The network module's frame, text rules, interface-file readers and parameter views.

#include <gtest/gtest.h>

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_network.h"
#include "tests/support/test_root.h"
#include "webcgi/network/network_records.h"
#include "webcgi/network/net_input.h"
#include "webcgi/network/net_platform.h"
#include "webcgi/network/network.h"

namespace {

// Walks the module's resource table and checks the right of each page against a list of
// administrator pages. A page that is not listed must have the settings right, so adding a page
// means changing the resource count here and, for an administrator page, the list and its count
// too.
TEST(NetworkFrame, TablesRightsAndWaits)
{
    const cgi_module &m = network_module;
    EXPECT_STREQ(m.name, "network");
    const char *const admin_paths[] = {"/7051", "/7061", "/7062", "/7080", "/7082", "/7083",
                                       "/7084", "/7085", "/7086", "/7091", "/7095"};
    int admin = 0;
    for (int i = 0; i < m.resource_count; i++) {
        const WebResEntry &e = m.resources[i];
        bool is_admin = false;
        for (const char *p : admin_paths)
            is_admin = is_admin || !std::strcmp(e.path, p);
        EXPECT_EQ(e.right, is_admin ? web_right::administrator : web_right::settings) << e.path;
        // The loop goes over the table, not over the list, so a listed path that is missing from
        // the table would go unnoticed without this count.
        admin += is_admin;
    }
    EXPECT_EQ(admin, 11);
    EXPECT_EQ(m.resource_count, 39);
    EXPECT_EQ(m.answer_count, 13);
    // A sample of the 13 answer rows, chosen to cover different waits, 0 included, and different
    // record sizes.
    const struct {
        int32_t code;
        int32_t wait;
        uint32_t size;
    } answers[] = {{6701, 6000, CGI_BYTES}, {8409, 6000, 4}, {8700, 1500, 4}, {8702, 1500, 748}, {8309, 0, 4}};
    for (const auto &a : answers) {
        const cgi_answer *row = cgi_module_answer(m, a.code);
        ASSERT_NE(row, nullptr) << a.code;
        EXPECT_EQ(row->wait_rounds, a.wait) << a.code;
        EXPECT_EQ(row->record_size, a.size) << a.code;
    }
    // A code without a row gives a null pointer, not a default row.
    EXPECT_EQ(cgi_module_answer(m, 8007), nullptr);
}

// Tries each text rule from both sides. Empty text passes for ipv4, prefix6, host and address but
// not for dev. A device name may have 15 characters and not 16, which leaves room for the
// terminator in the 16 bytes Linux gives an interface name. "0064" fails although 64 is in range,
// so prefix6 limits the form as well as the value.
TEST(NetworkText, Rules)
{
    const struct {
        net_text rule;
        const char *text;
        bool ok;
    } cases[] = {
        {net_text::free, "any text, even ;|&", true},
        {net_text::free, "tab\there", false},
        {net_text::free, "del\x7f", false},
        {net_text::ipv4, "", true},
        {net_text::ipv4, "192.0.2.1", true},
        {net_text::ipv4, "192.0.2.256", false},
        {net_text::ipv4, "192.0.2", false},
        {net_text::ipv4, "::1", false},
        {net_text::ipv6, "2001:db8::1", true},
        {net_text::ipv6, "::ffff:192.0.2.1", true},
        {net_text::ipv6, "2001:db8::1/64", false},
        {net_text::ipv6, "192.0.2.1", false},
        {net_text::prefix6, "", true},
        {net_text::prefix6, "0", true},
        {net_text::prefix6, "128", true},
        {net_text::prefix6, "129", false},
        {net_text::prefix6, "-1", false},
        {net_text::prefix6, "0064", false},
        {net_text::host, "cam-1.example.net", true},
        {net_text::host, "", true},
        {net_text::host, "under_score", false},
        {net_text::host, "a b", false},
        {net_text::server, "pool.ntp.org", true},
        {net_text::server, "192.0.2.9", true},
        {net_text::server, "2001:db8::9", true},
        {net_text::server, "pool.ntp.org;reboot", false},
        {net_text::server, "$(reboot)", false},
        {net_text::mail, "a.b+c@example.com", true},
        {net_text::mail, "a b@example.com", false},
        {net_text::mail, "a@example.com\r\n", false},
        {net_text::address, "", true},
        {net_text::address, "239.0.0.1", true},
        {net_text::address, "ff02::1", true},
        {net_text::address, "localhost", false},
        {net_text::dev, "eth0", true},
        {net_text::dev, "bond0.100", true},
        {net_text::dev, "", false},
        {net_text::dev, "abcdefghijklmno", true},
        {net_text::dev, "abcdefghijklmnop", false},
        {net_text::dev, "eth0/x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(net_text_ok(c.rule, c.text), c.ok) << static_cast<int>(c.rule) << " " << c.text;
}

TEST(NetworkText, MacColonsAndIntervals)
{
    // A colon follows each pair of digits if more digits come after it, so "001" becomes "00:1"
    // and a single digit stays alone. A text that already has a separator, such as "00-1", comes
    // back unchanged.
    const struct {
        const char *in;
        const char *out;
    } macs[] = {{"001A2B3C4D5E", "00:1A:2B:3C:4D:5E"}, {"", ""}, {"0", "0"}, {"00-1", "00-1"}, {"001", "00:1"}};
    for (const auto &c : macs) {
        char out[32];
        net_mac_with_colons(c.in, out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // The position in this list is the index that is stored, so the order is part of the data
    // format: 1440 minutes must stay at index 4.
    const int minutes[] = {60, 120, 300, 600, 1440, 2880, 7200, 14400, 43200};
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(minutes_to_interval_index(minutes[i]), i);
        EXPECT_EQ(interval_index_to_minutes(i), minutes[i]);
    }
    // Values outside the table fall back to one day in both directions: 61 minutes gives index 4,
    // and the indexes 9 and -1 give 1440 minutes.
    EXPECT_EQ(minutes_to_interval_index(61), 4);
    EXPECT_EQ(interval_index_to_minutes(9), 1440);
    EXPECT_EQ(interval_index_to_minutes(-1), 1440);
}

// The number columns are hexadecimal: 40 is read as prefix 64, and the next column, 00, as the
// scope.
TEST(NetworkPlatform, Inet6Lines)
{
    net_inet6_line l;
    ASSERT_EQ(net_parse_inet6_line("20010db8000000000000000000000abc 02 40 00 80     eth0\n", &l), 0);
    EXPECT_STREQ(l.ifname, "eth0");
    EXPECT_EQ(l.prefix, 64);
    EXPECT_EQ(l.scope, 0);
    // In turn: an empty line, an address that is not hex, prefix 81 (129, one over the limit), a
    // line without an interface name, and an address whose last digit is g.
    for (const char *bad : {"", "xyz 02 40 00 80 eth0", "20010db8000000000000000000000abc 02 81 00 80 eth0",
                            "20010db8000000000000000000000abc 02 40 00 80",
                            "20010db8000000000000000000000abg 02 40 00 80 eth0"})
        EXPECT_EQ(net_parse_inet6_line(bad, &l), -1) << bad;
}

// Runs the database functions on a real file in a temporary root. The root is made once for the
// suite, so the tests work on the same database path, and SetUp initialises that path before each
// of them.
class NetworkDb : public ::testing::Test {
protected:
    static TestRoot *root;
    static void SetUpTestSuite()
    {
        root = new TestRoot();
        // Has to be set before the first database call, because the device path used in SetUp is
        // looked up below this folder.
        setenv("QV_SIM_ROOT", root->dir.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // Connections are closed before the folder that holds their files is deleted.
        qvdb_close_all();
        delete root;
    }
    void SetUp() override { ASSERT_EQ(qvdb_init_file(qvpath::kDatabase), 0); }
};
TestRoot *NetworkDb::root = nullptr;

// Shows that text and integer access share one stored value: "1" added as text reads as 1, not as
// the fallback 9, and the integer 0 reads back as "0".
TEST_F(NetworkDb, ParamKeyAndTextIntegerViews)
{
    const char *db = qvpath::kDatabase;
    EXPECT_EQ(check_param_key(db, "enable_push_msg_test"), -1);
    ASSERT_EQ(add_param_value(db, "enable_push_msg_test", "1"), 0);
    EXPECT_EQ(check_param_key(db, "enable_push_msg_test"), 0);
    EXPECT_EQ(get_param_int(db, "enable_push_msg_test", 9), 1);
    ASSERT_EQ(set_param_int(db, "enable_push_msg_test", 0), 0);
    char text[8];
    get_param_value(db, "enable_push_msg_test", text, sizeof text, "");
    EXPECT_STREQ(text, "0");
    ASSERT_EQ(set_param_value(db, "empty_key_test", ""), 0);
    // A key with an empty value still counts as present; only a key without a row gives -1.
    EXPECT_EQ(check_param_key(db, "empty_key_test"), 0);
}

// Each form writer must take only its own fields from the record, even when the others are filled.
// Fields holding "ignored" are the ones the writer under test has to leave alone.
TEST_F(NetworkDb, FormWritersKeepTheOtherForm)
{
    const char *db = qvpath::kDatabase;
    network_info n{};
    qv_copy_text(n.hostName, "host");
    qv_copy_text(n.bond.ipAddr, "203.0.113.1");
    qv_copy_text(n.eth0.ipAddr, "192.0.2.1");
    n.defaultRoute = 1;
    ASSERT_EQ(write_network(db, &n), 0);

    network_info in{};
    in.mode = 0;
    qv_copy_text(in.hostName, "ignored");
    qv_copy_text(in.eth0.ipAddr, "192.0.2.2");
    qv_copy_text(in.bond.ipAddr, "ignored");
    in.defaultRoute = 2;
    // The two-port writer takes eth0 and the default route, 1 becoming 2, and keeps the host name
    // and the bond block.
    ASSERT_EQ(write_network_muti(db, &in), 0);
    network_info got{};
    ASSERT_EQ(read_network(db, &got), 0);
    EXPECT_STREQ(got.hostName, "host");
    EXPECT_STREQ(got.eth0.ipAddr, "192.0.2.2");
    EXPECT_STREQ(got.bond.ipAddr, "203.0.113.1");
    EXPECT_EQ(got.defaultRoute, 2);

    in.mode = 1;
    qv_copy_text(in.bond.ipAddr, "203.0.113.2");
    qv_copy_text(in.eth0.ipAddr, "ignored");
    in.defaultRoute = 3;
    ASSERT_EQ(write_network_bond(db, &in), 0);
    ASSERT_EQ(read_network(db, &got), 0);
    EXPECT_EQ(got.mode, 1);
    EXPECT_STREQ(got.bond.ipAddr, "203.0.113.2");
    EXPECT_STREQ(got.eth0.ipAddr, "192.0.2.2");
    // The bonded writer was given 3 but does not take the default route, so the 2 from the
    // two-port write stays.
    EXPECT_EQ(got.defaultRoute, 2);
    int mode = -1;
    EXPECT_EQ(read_network_mode(db, &mode), 0);
    EXPECT_EQ(mode, 1);
}

} // namespace

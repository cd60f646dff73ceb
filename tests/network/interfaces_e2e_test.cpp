// Network interfaces end to end: both forms, the IPv6 rule on fixture files, the checks of
// a setting request, restart and MAC.

#include "tests/network/network_e2e.h"

namespace {

using Interfaces = NetE2E;

// eth0: a global and a link-local address; eth1: link-local only.
const char kIfInet6[] =
    "fe800000000000000000000000000001 02 40 20 80     eth0\n"
    "20010db8000000000000000000000abc 02 40 00 00     eth0\n"
    "fe800000000000000000000000000002 03 40 20 80     eth1\n"
    "00000000000000000000000000000001 01 80 10 80       lo\n";
// eth0: a default route through fe80::1; eth1: only a route with a next hop.
const char kIpv6Route[] =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003     eth0\n"
    "20010db8000100000000000000000000 40 00000000000000000000000000000000 00 fe800000000000000000000000000009 00000100 00000001 00000000 00000003     eth1\n";

// Gives every address block values of its own, so a value that reaches the wrong port or form
// shows up in a comparison. The two non-zero reserved bytes are there for the memcmp checks: a
// writer that cleared or rebuilt the reserved areas would fail them.
network_info seeded()
{
    network_info n{};
    n.mode = 0;
    qv_copy_text(n.hostName, "nvr-1");
    n.reserved0[0] = 0x5a;
    n.reserved1[35] = 0xa5;
    n.eth0 = {1, 0, "192.0.2.10", "255.255.255.0", "192.0.2.1", "192.0.2.53", "", 1500};
    n.eth1 = {1, 1, "198.51.100.2", "255.255.255.0", "", "", "", 1400};
    n.bond = {1, 0, "203.0.113.5", "255.255.255.0", "203.0.113.1", "", "", 9000};
    n.primaryNet = 1;
    qv_copy_text(n.eth0_v6.ip6Addr, "2001:db8::10");
    qv_copy_text(n.eth0_v6.ip6netmask, "64");
    qv_copy_text(n.eth0_v6.ip6gateway, "2001:db8::1");
    n.defaultRoute = 1;
    return n;
}

// A key without a suffix goes to eth0 and one ending in 2 goes to eth1, so "DNS12" is the first
// DNS server of the second port and lands in eth1.DNS1.
TEST_F(Interfaces, SetTwoPortFormStoresNotifiesAndLogs)
{
    store(write_network, seeded());
    expect_text(post("/7041", R"({"mode": 0, "ipAddr": "192.0.2.20", "netmask": "255.255.0.0", "mtu": 1492,
                                  "ipAddr2": "198.51.100.9", "DNS12": "198.51.100.53", "ip6Addr": "2001:db8::20",
                                  "ip6netmask": "48", "ip6gateway": "2001:db8::fe", "defaultRoute": 2,
                                  "slaveClear": 3})"),
                "OK");
    // The expected row starts from the seed, so each key left out of the body, such as the gateway
    // or the 1400 MTU of eth1, must still hold its old value.
    network_info want = seeded();
    qv_copy_text(want.eth0.ipAddr, "192.0.2.20");
    qv_copy_text(want.eth0.netmask, "255.255.0.0");
    want.eth0.mtu = 1492;
    qv_copy_text(want.eth1.ipAddr, "198.51.100.9");
    qv_copy_text(want.eth1.DNS1, "198.51.100.53");
    qv_copy_text(want.eth0_v6.ip6Addr, "2001:db8::20");
    qv_copy_text(want.eth0_v6.ip6netmask, "48");
    qv_copy_text(want.eth0_v6.ip6gateway, "2001:db8::fe");
    want.defaultRoute = 2;
    network_info got = row(read_network);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "only the keys sent change";

    // slaveClear is no part of the row: its value 3 travels only as the payload of this request.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_NETWORK_SLAVE_CLEAR), 3);
    EXPECT_EQ(notices(), std::vector<std::string>{"network"});
    EXPECT_EQ(kinds_of(op_logs()), (std::vector<op_kind>{{4, 204, 914}}));
}

TEST_F(Interfaces, BondedFormChangesOnlyItsFields)
{
    store(write_network, seeded());
    expect_text(post("/7041", R"({"mode": 2, "primaryNet": 0})"), "OK");
    network_info want = seeded();
    want.mode = 2;
    want.primaryNet = 0;
    network_info got = row(read_network);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    // The body had no slaveClear key, yet the request still goes out, with 0.
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_NETWORK_SLAVE_CLEAR), 0);

    // The bonded form takes no default route; the two-port fields stay.
    expect_text(post("/7041", R"({"mode": 1, "ipAddr": "203.0.113.77", "defaultRoute": 5})"), "OK");
    got = row(read_network);
    // The same key "ipAddr" that fills eth0 in mode 0 fills the bond block in mode 1, so the form
    // is chosen by the mode before any address is placed.
    EXPECT_STREQ(got.bond.ipAddr, "203.0.113.77");
    EXPECT_STREQ(got.eth0.ipAddr, "192.0.2.10");
    EXPECT_EQ(got.defaultRoute, 1);
}

// The conflict record comes in addition to the normal one and after it, so the order of the two
// list entries matters here.
TEST_F(Interfaces, ConflictAddsExceptionRecord)
{
    expect_text(post("/7041", R"({"Conflict": 1})"), "OK");
    EXPECT_EQ(kinds_of(op_logs()), (std::vector<op_kind>{{4, 204, 914}, {32, 406, 914}}));
}

// The body carries no mode, so the values go to the form of the stored mode 0, which is eth0. The
// type itself is stored, but the gateway sent with it is dropped and the seeded one stays.
TEST_F(Interfaces, GatewayOfTypeTwoIsNeverTaken)
{
    store(write_network, seeded());
    expect_text(post("/7041", R"({"ip6networkType": 2, "ip6gateway": "2001:db8::99"})"), "OK");
    network_info got = row(read_network);
    EXPECT_EQ(got.eth0_ip6networkType, 2);
    EXPECT_STREQ(got.eth0_v6.ip6gateway, "2001:db8::1");
}

TEST_F(Interfaces, RefusedValuesChangeNothing)
{
    store(write_network, seeded());
    // Taken after the seed is stored, so the comparison at the end covers the seeded row as well.
    std::string before = database_dump();
    // Several cases sit just outside a limit: mode 3, MTU 575 and 9001, prefix 129. Others have
    // the wrong JSON type, such as mode as text or DNS1 as a number. The last one puts two valid
    // keys before a bad address, so a page that stored keys as it read them would leave mode 2
    // behind.
    const char *cases[] = {
        R"({"mode": 3})",
        R"({"mode": "0"})",
        R"({"enableNetwork1": 2})",
        R"({"networkType2": -1})",
        R"({"mtu": 575})",
        R"({"mtu2": 9001})",
        R"({"ipAddr": "192.0.2.300"})",
        R"({"ipAddr": "192.0.2.1; reboot"})",
        R"({"gateway2": "::1"})",
        R"({"DNS1": 7})",
        R"({"ip6Addr": "2001:db8::zz"})",
        R"({"ip6netmask": "129"})",
        R"({"ip6netmask2": "sixty"})",
        R"({"ip6networkType": 3})",
        R"({"mode": 1, "netmask": "255.255.255.0\n"})",
        R"({"primaryNet": 1, "mode": 2, "ipAddr": "x"})",
    };
    for (const char *c : cases) {
        // The trace names the body only for failures raised inside the loop. The dump is compared
        // once after all the cases, so a failure there does not tell which body changed the
        // database.
        SCOPED_TRACE(c);
        expect_silent(post("/7041", c));
    }
    // A body that is not complete JSON gets the same silence as a refused value.
    expect_silent(post("/7041", "[1"));
    EXPECT_EQ(database_dump(), before);
    EXPECT_TRUE(requests().empty());
}

// The MAC texts come from the host's interfaces: checked for their form, then dropped.
CgiAnswer without_macs(CgiAnswer a)
{
    JsonPtr o(json_tokener_parse(a.body.c_str()));
    // A body that does not parse goes back unchanged, so the caller's comparison fails on the real
    // text.
    if (!o)
        return a;
    for (const char *k : {"macAddr", "macAddr2"}) {
        json_object *v = qv_json_get(o.get(), k);
        if (v) {
            // Six pairs of hex digits and five colons make 17 characters. A missing key is skipped
            // without a failure, so this helper does not prove that the MAC keys are present.
            EXPECT_EQ(strlen(json_object_get_string(v)), 17u) << k;
            json_object_object_del(o.get(), k);
        }
    }
    // The text belongs to the JSON object, so it has to be taken over while o is still alive.
    a.body = json_object_to_json_string(o.get());
    return a;
}

// The argument of "/7040" chooses which block fills the shared keys: "1" gives ipAddr from bond,
// "0" gives it from eth0. Only the bonded form has primaryNet, and only the two-port form has the
// keys ending in 2.
TEST_F(Interfaces, GetPicksTheFormAndAnswersStoredMode)
{
    store(write_network, seeded());
    // "1" picks the bonded form while the stored mode stays 0.
    expect_json(without_macs(get("/7040", "1")),
                R"({"mode": 0, "hostName": "nvr-1", "primaryNet": 1, "enableNetwork1": 1, "networkType": 0,
                    "ipAddr": "203.0.113.5", "netmask": "255.255.255.0", "gateway": "203.0.113.1", "DNS1": "",
                    "DNS2": "", "mtu": 9000, "ip6networkType": 0, "ip6Addr": "", "ip6netmask": "",
                    "ip6gateway": "", "defaultRoute": 1})");
    // One expected text serves both queries below, because the stored mode is 0: falling back to
    // it and reading "abc" as 0 lead to the same form.
    const std::string two_port =
        R"({"mode": 0, "hostName": "nvr-1", "enableNetwork1": 1, "networkType": 0, "ipAddr": "192.0.2.10",
            "netmask": "255.255.255.0", "gateway": "192.0.2.1", "ip6networkType": 0, "ip6Addr": "2001:db8::10",
            "ip6netmask": "64", "ip6gateway": "2001:db8::1", "DNS1": "192.0.2.53", "DNS2": "", "mtu": 1500,
            "enableNetwork2": 1, "networkType2": 1, "ipAddr2": "198.51.100.2", "netmask2": "255.255.255.0",
            "gateway2": "", "ip6networkType2": 0, "ip6Addr2": "", "ip6netmask2": "", "ip6gateway2": "",
            "DNS12": "", "DNS22": "", "mtu2": 1400, "defaultRoute": 1})";
    // "7" falls back to the stored form, "abc" reads as 0.
    expect_json(without_macs(get("/7040", "7")), two_port);
    expect_json(without_macs(get("/7040", "abc")), two_port);
}

// Neither the stored 5 nor the requested 9 names a form, so no interface keys are answered, and
// the MAC keys need no stripping. "/7042" still reports the stored number as it is.
TEST_F(Interfaces, UnknownStoredModeAnswersOnlyDefaultRoute)
{
    network_info n = seeded();
    n.mode = 5;
    store(write_network, n);
    expect_json(get("/7040", "9"), R"({"defaultRoute": 1})");
    expect_text(get("/7042", ""), "5");
}

TEST_F(Interfaces, Ipv6RuleReadsLiveValuesWhereStoredAreNotInForce)
{
    put_file(qvpath::kProcIfInet6, kIfInet6);
    put_file(qvpath::kProcIpv6Route, kIpv6Route);
    network_info n = seeded();
    // eth0 type 1 with an empty stored address: live values; eth1 type 2: live values,
    // link-local not taken (flag 0), gateway from the second query.
    n.eth0_ip6networkType = 1;
    // Clears the address and the gateway, then puts back only the prefix: a prefix without an
    // address is not enough to bring the stored values into force.
    n.eth0_v6 = {};
    qv_copy_text(n.eth0_v6.ip6netmask, "64");
    n.eth1_ip6networkType = 2;
    store(write_network, n);
    CgiAnswer a = without_macs(get("/7040", "0"));
    JsonPtr o(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(o);
    // Reads through o by reference, so after the reset further down it looks into the second
    // answer. An absent key and an empty text give different results, which the eth1 checks depend
    // on.
    auto text = [&](const char *k) {
        json_object *v = qv_json_get(o.get(), k);
        return v ? std::string(json_object_get_string(v)) : std::string("<absent>");
    };
    // eth0 has two lines in the address file, and the global address wins over the link-local one.
    // Its prefix field is hexadecimal, so 40 gives "64".
    EXPECT_EQ(text("ip6Addr"), "2001:db8::abc");
    EXPECT_EQ(text("ip6netmask"), "64");
    EXPECT_EQ(text("ip6gateway"), "fe80::1");
    EXPECT_EQ(text("ip6Addr2"), "<absent>");
    EXPECT_EQ(text("ip6netmask2"), "<absent>");
    // eth1 has no default route, so its gateway is the next hop fe80::9 of its only route, the one
    // to a /64 network.
    EXPECT_EQ(text("ip6gateway2"), "fe80::9");

    // Type 1 with a stored address and prefix: the stored trio.
    n.eth0_v6 = seeded().eth0_v6;
    store(write_network, n);
    a = without_macs(get("/7040", "0"));
    o.reset(json_tokener_parse(a.body.c_str()));
    EXPECT_EQ(text("ip6Addr"), "2001:db8::10");
    EXPECT_EQ(text("ip6gateway"), "2001:db8::1");
}

// Type 3 can only get into the row through the writer, as the page refuses it. The test relies on
// the interface files of other tests having been removed. Unlike type 0, which answers empty
// texts, the three keys are then left out, while the rest of the form is still answered.
TEST_F(Interfaces, Ipv6KeysAbsentWithoutInterfaceFiles)
{
    network_info n = seeded();
    n.bond_ip6networkType = 3;
    store(write_network, n);
    CgiAnswer a = without_macs(get("/7040", "2"));
    JsonPtr o(json_tokener_parse(a.body.c_str()));
    ASSERT_TRUE(o);
    for (const char *k : {"ip6Addr", "ip6netmask", "ip6gateway"})
        EXPECT_EQ(qv_json_get(o.get(), k), nullptr) << k;
    EXPECT_NE(qv_json_get(o.get(), "defaultRoute"), nullptr);
}

TEST_F(Interfaces, ModeRestartAndMac)
{
    expect_text(get("/7042", ""), "0");
    expect_text(get("/7043", ""), "OK");
    auto restart = requests(REQ_NETWORK_RESTART);
    ASSERT_EQ(restart.size(), 1u);
    // The restart request carries a fixed block of 32 zero bytes, not an empty payload.
    EXPECT_EQ(restart[0].payload, std::string(32, '\0'));

    put_file(qvpath::kMacConf, "001A2B3C4D5E\n");
    expect_json(get("/7044", ""), R"({"mac0": "00:1A:2B:3C:4D:5E"})");
    // With colons, these 32 digits would need 47 characters. The answer stops after 31, which is
    // ten full pairs and the first digit of the eleventh.
    put_file(qvpath::kMacConf, "001A2B3C4D5E001A2B3C4D5E00112233\n");
    expect_json(get("/7044", ""), R"({"mac0": "00:1A:2B:3C:4D:5E:00:1A:2B:3C:4"})");
}

} // namespace

// Address-conflict tests, multicast, default route, SNMP, PoE maximum and access flag.

#include "tests/network/network_e2e.h"

namespace {

using Small = NetE2E;

TEST_F(Small, ConflictTestsAnswerFromTheCore)
{
    // The core's word is turned round for the client: a taken address (1) is answered "-1" and a
    // free one (0) "0".
    const struct {
        int32_t taken;
        const char *text;
    } cases[] = {{1, "-1"}, {0, "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.taken);
        // The answer is queued just before its post, so each round gets its own result even though
        // both use the same request code and address.
        answer_next(REQ_IP_CONFLICT_CHECK, le32(c.taken));
        expect_text(post("/7070", R"({"ip": "192.0.2.44"})"), c.text);
    }
    // Requests pile up during a test, so both rounds are found here and the later check has to
    // look at index 2.
    auto checks = requests(REQ_IP_CONFLICT_CHECK);
    ASSERT_EQ(checks.size(), 2u);
    ip_conflict_payload sent{};
    ASSERT_TRUE(payload_as(checks[0], &sent));
    EXPECT_STREQ(sent.ip, "192.0.2.44");

    // The second page names the network device as well and goes out under its own request code
    // with its own record.
    answer(REQ_IP_CONFLICT_CHECK_BY_DEV, le32(0));
    expect_text(post("/7071", R"({"dev": "eth1", "ip": "2001:db8::5"})"), "0");
    auto dev = one_request<ip_conflict_dev_payload>(requests(), REQ_IP_CONFLICT_CHECK_BY_DEV);
    EXPECT_STREQ(dev.dev, "eth1");
    EXPECT_STREQ(dev.ip, "2001:db8::5");

    // An address that fills its field to the last character goes whole.
    answer_next(REQ_IP_CONFLICT_CHECK, le32(0));
    // This text has 19 characters. The refusal test below sends one of 20 to the same page and
    // gets "CGI ERROR", which fixes the limit from both sides.
    expect_text(post("/7070", R"({"ip": "2001:db8:1234::5678"})"), "0");
    checks = requests(REQ_IP_CONFLICT_CHECK);
    ASSERT_EQ(checks.size(), 3u);
    ASSERT_TRUE(payload_as(checks[2], &sent));
    EXPECT_STREQ(sent.ip, "2001:db8:1234::5678");
}

// The client sees the same text for three different causes: no answer in time, an answer too short
// to hold a result, and input refused before sending. Only the request count tells them apart.
TEST_F(Small, ConflictTestsFailAsText)
{
    // Silence, and an answer without a record.
    expect_text(post("/7070", R"({"ip": "192.0.2.44"})"), "CGI ERROR");
    answer(REQ_IP_CONFLICT_CHECK_BY_DEV, "");
    expect_text(post("/7071", R"({"dev": "eth0", "ip": "192.0.2.44"})"), "CGI ERROR");
    // The two posts above did reach the core, so the count is taken after them and must stay the
    // same through both loops of refused bodies.
    size_t sent = requests().size();
    // A valid address longer than the field would reach the core service cut.
    for (const char *b : {R"({"ip": "192.0.2.1 -c 1"})", R"({"ip": "x"})", R"({"ip": "2001:db8:1234:5678::1"})",
                          R"({"ip": "2001:db8:1234:5::678"})"}) {
        SCOPED_TRACE(b);
        expect_text(post("/7070", b), "CGI ERROR");
    }
    // This page has tighter limits: a device name of 16 characters is refused, and so is the
    // 16-character address in the last body, which would fit "/7070".
    for (const char *b : {R"({"dev": "eth0;reboot", "ip": "192.0.2.1"})", R"({"dev": "", "ip": "192.0.2.1"})",
                          R"({"dev": "abcdefghijklmnop", "ip": "192.0.2.1"})",
                          R"({"dev": "eth0", "ip": "2001:db8:1::5678"})"}) {
        SCOPED_TRACE(b);
        expect_text(post("/7071", b), "CGI ERROR");
    }
    EXPECT_EQ(requests().size(), sent) << "a refused text is not sent";
    // A body that doesn't parse gets no answer at all, unlike a parsed body with a bad value,
    // which gets the error text.
    expect_silent(post("/7070", "nope"));
}

TEST_F(Small, MulticastKeepsWhatTheRequestLeavesOut)
{
    // The seeded row holds an address that the request below doesn't mention. It has to show up in
    // the record sent to the core and again in the stored row.
    multicast_info m{};
    m.enable = 0;
    qv_copy_text(m.ip, "239.1.2.3");
    store(write_multicast, m);
    answer(REQ_MULTICAST_SET, le32(0));
    expect_json(post("/7034", R"({"enable": 1})"), R"({"res": 0})");
    multicast_info sent = one_request<multicast_info>(requests(), REQ_MULTICAST_SET);
    EXPECT_EQ(sent.enable, 1);
    EXPECT_STREQ(sent.ip, "239.1.2.3");
    expect_json(get("/7033", ""), R"({"enable": 1, "ip": "239.1.2.3"})");
}

TEST_F(Small, MulticastAndRouteFailuresAnswerJsonError)
{
    // The key has no quotes, so this is compared as plain text, byte for byte, and not through the
    // JSON comparison.
    const std::string err = "{status:\"CGI ERROR\"}";
    // The dump is taken before the refused bodies, so one comparison after them proves that none
    // of them touched a row.
    std::string before = database_dump();
    // One body that doesn't parse, one address with text behind it, and one number sent as a
    // string; all are refused before the row is written.
    for (const char *b : {"not json", R"({"ip": "239.1.2.3; x"})", R"({"enable": "1"})"}) {
        SCOPED_TRACE(b);
        EXPECT_EQ(post("/7034", b).body, err);
    }
    EXPECT_EQ(post("/7096", "[").body, err);
    // The route must be a whole number; 1.5 is refused and not rounded.
    EXPECT_EQ(post("/7096", R"({"defaultRoute": 1.5})").body, err);
    EXPECT_EQ(database_dump(), before);
    EXPECT_TRUE(requests().empty());
    // Silence after the row was stored.
    EXPECT_EQ(post("/7034", R"({"ip": "ff02::1"})").body, err);
    // The row is written before the core is asked and isn't taken back when no answer comes, so
    // the client sees an error although the new address is stored.
    EXPECT_STREQ(row(read_multicast).ip, "ff02::1");
    // The route page likewise sends its request first and reports the error after waiting in vain.
    EXPECT_EQ(post("/7096", R"({"defaultRoute": 1})").body, err);
    EXPECT_EQ(requests(REQ_DEFAULT_ROUTE_SET).size(), 1u);
}

// A body that is JSON but no object is answered as an unparsable one and changes nothing;
// these pages wait for the core, so only the requests show what they would have sent.
TEST_F(Small, BareValuesAreRefusedLikeAnUnparsableBody)
{
    // The fixture is passed along so that the shared helper can post to these pages and look at
    // the requests and the database of this test.
    expect_bare_values_refused(*this, {"/7034", "/7096", "/7061", "/7080"});
}

TEST_F(Small, DefaultRouteStoresAndSends)
{
    // The host name lies in the same row as the route. Saving the route must read the row, change
    // one field and write it back, or "keep" would be lost.
    network_info n{};
    qv_copy_text(n.hostName, "keep");
    store(write_network, n);
    // 7 is no usual success value; finding it in "res" shows that the page passes the core's
    // result through unchanged.
    answer(REQ_DEFAULT_ROUTE_SET, le32(7));
    expect_json(post("/7096", R"({"defaultRoute": 2})"), R"({"res": 7})");
    EXPECT_EQ(one_request<int32_t>(requests(), REQ_DEFAULT_ROUTE_SET), 2);
    network_info got = row(read_network);
    EXPECT_EQ(got.defaultRoute, 2);
    EXPECT_STREQ(got.hostName, "keep");
}

std::string snmp_body(const std::string &extra)
{
    // The extra text lands behind "port" inside the object, so it must be empty or start with a
    // comma. A key given twice takes its last value in the parser: with ', "port": 23004' the body
    // means port 23004, not 1161.
    return R"({"v1_enable": 1, "v2c_enable": 0, "write_community": "private", "read_community": "public",
               "v3_enable": 1, "read_security_name": "reader", "read_level_security": 2, "read_auth_algorithm": 1,
               "read_auth_password": "ra", "read_pri_algorithm": 1, "read_pri_password": "rp",
               "write_security_name": "writer", "write_level_security": 3, "write_auth_algorithm": 0,
               "write_auth_password": "wa", "write_pri_algorithm": 0, "write_pri_password": "wp", "port": 1161)" +
           extra + "}";
}

TEST_F(Small, SnmpSetAndGet)
{
    // The SNMP answer carries four ports out of this row: 22, 80, 554 and 443. Without the seed
    // those fields of the expected answer wouldn't match.
    store(write_port, port_info{0, 22, 80, 554, 6036, "", 0, 443, {}});
    expect_text(post("/7091", snmp_body("")), "OK");
    EXPECT_EQ(notices(), std::vector<std::string>{"snmp"});
    // Saving the SNMP settings sends no request 3485, the one that follows a change of the time.
    EXPECT_TRUE(requests(3485).empty());
    // Both communities and the four passwords were set but come back empty, while names, levels
    // and algorithms are returned as stored.
    expect_json(get("/7090", ""), R"({"v1_enable": 1, "v2c_enable": 0, "write_community": "", "read_community": "",
        "v3_enable": 1, "read_security_name": "reader", "read_level_security": 2, "read_auth_algorithm": 1,
        "read_auth_password": "", "read_pri_algorithm": 1, "read_pri_password": "",
        "write_security_name": "writer", "write_level_security": 3, "write_auth_algorithm": 0,
        "write_auth_password": "", "write_pri_algorithm": 0, "write_pri_password": "", "port": 1161,
        "sshPort": 22, "httpPort": 80, "rtspPort": 554, "httpsPort": 443})");

    // Absent "v1_enable" switches v1 off; with v2c off too the communities are cleared;
    // absent names store empty texts.
    expect_text(post("/7091", R"({"port": 1161})"), "OK");
    // The second post replaces the first one's row but not evenly: the absent reader name is
    // cleared, while the absent password keeps "ra" from the first post. A client that was shown
    // an empty password can so save the page without wiping it.
    snmp_info s = row(read_snmp);
    EXPECT_EQ(s.v1_enable, 0);
    EXPECT_STREQ(s.write_community, "");
    EXPECT_STREQ(s.read_community, "");
    EXPECT_STREQ(s.read_security_name, "");
    EXPECT_STREQ(s.read_auth_password, "ra");
}

TEST_F(Small, SnmpRefusalsChangeNothing)
{
    // Four PoE ports put 23004 into the range the page holds back.
    set_param_int(db, "max_poe_num", 4);
    // In this table of sockets the local port is hexadecimal and 0A marks a listening one: 00A1 is
    // 161, so port 161 counts as in use.
    put_file(qvpath::kProcTcp, "  sl  local_address rem_address   st\n   0: 00000000:00A1 00000000:0000 0A 0\n");
    // The seeds are already in, so the dump covers them too, and a refusal that altered either
    // would show.
    std::string before = database_dump();
    // Both clashes, with the PoE range and with the listening socket, give the same error text.
    for (const char *c : {R"(, "port": 23004)", R"(, "port": 161)"}) {
        SCOPED_TRACE(c);
        expect_text(post("/7091", snmp_body(c)), "POE_Port_Error");
    }
    // Values that are wrong in themselves get no answer: ports outside 1 to 65535, a number as
    // text, a control character, and a NUL, which would end the C text early and store less than
    // was sent.
    for (const char *c : {R"(, "port": 0)", R"(, "port": 70000)", R"(, "v3_enable": "1")",
                          R"(, "read_security_name": "a\tb")", R"(, "read_security_name": "a\u0000b")",
                          R"(, "read_auth_password": "p\u0000")"}) {
        SCOPED_TRACE(c);
        expect_silent(post("/7091", snmp_body(c)));
    }
    expect_silent(post("/7091", "{"));
    EXPECT_EQ(database_dump(), before);
    EXPECT_TRUE(requests().empty());

    // The stored port passes inside the range.
    snmp_info s{};
    // The PoE maximum is still 4, so 23004 is still in the refused range. It passes because the
    // stored row already has it: saving a page without changing the port must not fail.
    s.port = 23004;
    store(write_snmp, s);
    expect_text(post("/7091", snmp_body(R"(, "port": 23004)")), "OK");
}

TEST_F(Small, PoeMaximumAndAccessFlag)
{
    // Before either parameter exists both pages answer 0, not an error.
    expect_json(get("/7093", ""), R"({"max_poe_num": 0})");
    expect_json(get("/7092", ""), R"({"access": 0})");
    set_param_int(db, "max_poe_num", 8);
    // The flag is stored as text, yet the page answers it as the number 1.
    set_param_value(db, "ch_access", "1");
    expect_json(get("/7093", ""), R"({"max_poe_num": 8})");
    expect_json(get("/7092", ""), R"({"access": 1})");
}

} // namespace

// Ports and push messages end to end.

#include <array>

#include "tests/network/network_e2e.h"

namespace {

using Ports = NetE2E;

// A listener on 8081 (IPv4) and on 9443 (IPv6); 8082 is only connected, not listening.
const char kTcp[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 10 0\n"
    "   1: 0100007F:1F92 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 2 1 0 10 0\n";
// Ports in these tables are hexadecimal: 24E3 is 9443, as 1F91 is 8081 in the IPv4 table. The
// state 0A marks a listening socket, while 01 is an established connection.
const char kTcp6[] =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue\n"
    "   0: 00000000000000000000000000000000:24E3 00000000000000000000000000000000:0000 0A 00000000:00000000\n";

// The host name, its switch and the reserved byte have no key in the posted body, so they show
// whether the page updates the stored row or builds a new one.
port_info seeded()
{
    port_info p{};
    p.enableSsh = 0;
    p.sshPort = 22;
    p.httpPort = 80;
    p.rtspPort = 554;
    p.servicePort = 6036;
    qv_copy_text(p.hostName, "mailhost");
    p.enableHostName = 1;
    p.httpsPort = 443;
    p.reserved[2] = 7;
    return p;
}

// A full valid body. extra must be empty or start with a comma; a key repeated in it overrides the
// one above, because the JSON parser keeps the last value of a duplicate key.
std::string port_body(const std::string &extra)
{
    return R"({"enableSsh": 1, "sshPort": 2222, "httpPort": 8080, "rtspPort": 1554, "httpsPort": 8443,
               "servicePort": 6036, "enableMsg": 1, "enableAccess": 0, "channel_num": 3, "pushTypeArr": [1],
               "pushType": 5, "PushTypeNvrAlarmIn": 9, "pushNvrPos": "Hall", "pushVideoStream": 1)" +
           extra + "}";
}

TEST_F(Ports, SetStoresEverythingAndSendsInOrder)
{
    store(write_port, seeded());
    set_param_int(db, "max_cameras", 4);
    // The stored switch is 0 and the body ends up asking for 1. Only such a difference makes the
    // page send the channel access request.
    ASSERT_EQ(set_param_int(db, "ch_access", 0), 0);
    expect_text(post("/7051", port_body(R"(, "enableAccess": 1, "needReboot": 1)")), "OK");

    port_info want = seeded();
    want.enableSsh = 1;
    want.sshPort = 2222;
    want.httpPort = 8080;
    want.rtspPort = 1554;
    want.httpsPort = 8443;
    port_info got = row(read_port);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "service port, host name and reserved bytes kept";
    EXPECT_EQ(get_param_int(db, "push_type", -1), 5);
    EXPECT_EQ(get_param_int(db, "pushmsg_alarmin_type", -1), 9);
    EXPECT_EQ(get_param_int(db, "video_push_stream", -1), 1);
    // Written as text, read as the same integer.
    char text[16];
    get_param_value(db, "enable_push_msg", text, sizeof text, "");
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(get_param_int(db, "enable_push_msg", -1), 1);

    auto reqs = requests();
    std::vector<int> codes;
    for (const fc_request &r : reqs)
        codes.push_back(r.code);
    // The order is part of the check: the reboot comes last, after the settings requests, both log
    // records and the change notice.
    EXPECT_EQ(codes, (std::vector<int>{REQ_CHANNEL_ACCESS_SET, REQ_PUSH_MSG_ENABLE_SET, 3485, REQ_CONFIG_CHANGED,
                                        3485, REQ_SYSTEM_REBOOT}));
    EXPECT_EQ(reqs[0].payload, le32(1));
    // The push switch is sent as the character '1' in a field of ten bytes, with the other nine
    // cleared, and not as a binary number.
    EXPECT_EQ(reqs[1].payload, std::string("1") + std::string(9, '\0'));
    EXPECT_EQ(reqs[5].payload.size(), 0u);
    EXPECT_EQ(kinds_of(op_logs()), (std::vector<op_kind>{{4, 204, 918}, {4, 200, 900}}));
    EXPECT_EQ(notices(), std::vector<std::string>{"more"});

    // PushTypeArr has four entries because max_cameras is 4, though the body gave a single type
    // and a channel count of 3; the entries not given read as 0.
    expect_json(get("/7050", ""), R"({"enableSsh": 1, "sshPort": 2222, "httpPort": 8080, "httpsPort": 8443,
        "rtspPort": 1554, "servicePort": 6036, "enable_access": 0, "PushTypeArr": [1, 0, 0, 0],
        "PushNvrAlarmInType": 9, "enableMsg": 1, "push_stream": 1, "pushNvrPos": "Hall"})");
}

TEST_F(Ports, PushSwitchOutsideZeroOneIsStoredAsZeroAndAccessUnchangedSendsNothing)
{
    expect_text(post("/7051", port_body(R"(, "enableMsg": 7)")), "OK");
    EXPECT_EQ(get_param_int(db, "enable_push_msg", -1), 0);
    using push_switch = std::array<char, 10>;
    // The request carries the corrected value, not the 7 that was posted, so the stored row and
    // the service agree.
    EXPECT_EQ(one_request<push_switch>(requests(), REQ_PUSH_MSG_ENABLE_SET)[0], '0');
    EXPECT_TRUE(requests(REQ_CHANNEL_ACCESS_SET).empty());
    EXPECT_TRUE(requests(REQ_SYSTEM_REBOOT).empty());
    // The key exists now: a second change replaces it.
    expect_text(post("/7051", port_body(R"(, "enableMsg": 1)")), "OK");
    EXPECT_EQ(get_param_int(db, "enable_push_msg", -1), 1);
}

TEST_F(Ports, ReservedOrListenedPortChangesNothing)
{
    store(write_port, seeded());
    put_file(qvpath::kProcTcp, kTcp);
    put_file(qvpath::kProcTcp6, kTcp6);
    // With 16, the ports 23001, 23008 and 23016 are all refused below, whichever of the tested
    // port keys carries them. 8081 and 9443 are refused because something listens on them.
    set_param_int(db, "max_poe_num", 16);
    std::string before = database_dump();
    const char *refused[] = {
        R"(, "httpPort": 23008)", R"(, "sshPort": 23001)", R"(, "httpsPort": 23016)",
        R"(, "httpPort": 8081)",  R"(, "httpsPort": 9443)",
    };
    // Each body also asks for an access change and a reboot, so a page that sent anything before
    // the port test would be caught by the empty request list.
    for (const char *c : refused) {
        SCOPED_TRACE(c);
        expect_text(post("/7051", port_body(std::string(c) + R"(, "enableAccess": 1, "needReboot": 1)")),
                    "POE_Port_Error");
    }
    EXPECT_EQ(database_dump(), before);
    EXPECT_TRUE(requests().empty());

    // Ports outside 1..65535 are refused without an answer.
    for (const char *c : {R"(, "httpPort": 0)", R"(, "sshPort": 65536)", R"(, "httpsPort": 0)", R"(, "rtspPort": -1)",
                          R"(, "pushTypeArr": ["1"])", R"(, "enableSsh": 2)", R"(, "channel_num": "3")"}) {
        // These bodies fail the check of the input itself, so there is no answer at all, unlike
        // the error text that a taken port gets.
        SCOPED_TRACE(c);
        expect_silent(post("/7051", port_body(c)));
    }
    EXPECT_EQ(database_dump(), before);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Ports, PortTestPassesUnchangedAndUnreservedPorts)
{
    port_info p = seeded();
    // Stores a port inside the refused range through the writer, so that posting the same number
    // again counts as unchanged.
    p.httpPort = 23008;
    store(write_port, p);
    put_file(qvpath::kProcTcp, kTcp);
    set_param_int(db, "max_poe_num", 16);
    // The stored port passes inside the range; RTSP is not tested; 8082 is not listening.
    expect_text(post("/7051", port_body(R"(, "httpPort": 23008, "rtspPort": 23001, "sshPort": 8082)")), "OK");
    EXPECT_EQ(row(read_port).rtspPort, 23001);
    set_param_int(db, "max_poe_num", 4);
    expect_text(post("/7051", port_body(R"(, "httpPort": 23008)")), "OK");
    set_param_int(db, "max_poe_num", 5);
    // 23001 differs from the stored 23008, so it does go through the port test. It passes with a
    // count of 5, while the same number is refused with 16.
    expect_text(post("/7051", port_body(R"(, "httpPort": 23001)")), "OK");
}

TEST_F(Ports, PushRowsFollowChannelCountAndMaxCameras)
{
    // An old row is there first, to show that the save replaces it: afterwards the three rows hold
    // 1, 0 and 0. The channel count of 3 sets the number of rows, and channels beyond the end of
    // pushTypeArr get 0.
    push_msg_event old{2, 4};
    ASSERT_EQ(write_push_msg_event(db, &old), 0);
    expect_text(post("/7051", port_body(R"(, "pushTypeArr": [1])")), "OK");
    push_msg_event rows[3];
    // Goes in as the room in rows and comes back as the number of rows read.
    int count = 3;
    ASSERT_EQ(read_push_msg_events(db, rows, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(rows[0].pushType, 1);
    EXPECT_EQ(rows[1].pushType, 0);
    EXPECT_EQ(rows[2].pushType, 0);

    // Without "max_cameras" the list is empty; a huge value is bounded by the 64 rows.
    JsonPtr o(json_tokener_parse(get("/7050", "").body.c_str()));
    json_object *arr = qv_json_get(o.get(), "PushTypeArr");
    ASSERT_TRUE(arr && json_object_is_type(arr, json_type_array));
    EXPECT_EQ(qv_json_array_len(arr), 0u);
    set_param_int(db, "max_cameras", 1000);
    // The reset frees the first answer, and arr points into it, so the array must be looked up
    // again from here on.
    o.reset(json_tokener_parse(get("/7050", "").body.c_str()));
    EXPECT_EQ(qv_json_array_len(qv_json_get(o.get(), "PushTypeArr")), 64u);
    // A channel count over 64 writes 64 rows.
    expect_text(post("/7051", port_body(R"(, "channel_num": 1000)")), "OK");
}

// Each pass takes one key out of an otherwise valid body, so only the missing key can cause the
// refusal.
TEST_F(Ports, CheckRefusesMissingKeys)
{
    for (const char *k : {"enableSsh", "sshPort", "httpPort", "rtspPort", "servicePort", "enableMsg"}) {
        SCOPED_TRACE(k);
        JsonPtr o(json_tokener_parse(port_body("").c_str()));
        json_object_object_del(o.get(), k);
        expect_silent(post("/7051", json_object_to_json_string(o.get())));
    }
    EXPECT_TRUE(requests().empty());
}

} // namespace

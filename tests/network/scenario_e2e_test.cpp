// A recorder set up through the network pages, each setting read back.

#include "tests/network/network_e2e.h"

namespace {

using Scenario = NetE2E;

// The two answers set up here are the time page's and the mail test's; every other step runs
// without one and still has to answer "OK".
TEST_F(Scenario, SetUpTimeAddressesPortsMailAndSnmp)
{
    answer(REQ_TIME_SET, "");
    answer(REQ_MAIL_TEST, le32(0));

    expect_text(post("/7001", R"({"ntpEnable": 0, "dstEnable": 0, "timeZone": "GMT", "timeZoneName": "London",
                                  "syncEnable": 0, "syncInterval": 1440, "syncPc": 0,
                                  "manualTime": "2026-12-17 08:30:00"})"),
                "OK");
    expect_text(post("/7041", R"({"mode": 0, "enableNetwork1": 1, "networkType": 0, "ipAddr": "192.0.2.50",
                                  "netmask": "255.255.255.0", "gateway": "192.0.2.1", "DNS1": "192.0.2.53",
                                  "mtu": 1500})"),
                "OK");
    expect_text(post("/7051", R"({"enableSsh": 0, "sshPort": 22, "httpPort": 8000, "rtspPort": 8554,
                                  "servicePort": 6036, "enableMsg": 0, "needReboot": 1})"),
                "OK");
    expect_text(post("/7031", R"({"enable": 1, "userName": "nvr", "password": "mailpw", "smtpServer": "192.0.2.25",
                                  "smtpPort": 25, "enableTls": 0, "enableAttach": 0, "captureInterval": 0,
                                  "senderAddr": "nvr@example.com", "receivers": [{"receiverAddr": "ops@example.com"}]})"),
                "OK");
    expect_text(get("/7032", ""), "OK");
    expect_text(post("/7091", R"({"v2c_enable": 1, "read_community": "ro", "port": 161})"), "OK");

    // From here the settings are read back through the GET pages, so a value has to survive both
    // the store and the page's own JSON.
    JsonPtr t(json_tokener_parse(get("/7000", "").body.c_str()));
    EXPECT_STREQ(qv_json_get_string(t.get(), "timeZoneName"), "London");
    JsonPtr n(json_tokener_parse(get("/7040", "0").body.c_str()));
    EXPECT_STREQ(qv_json_get_string(n.get(), "ipAddr"), "192.0.2.50");
    EXPECT_STREQ(qv_json_get_string(n.get(), "gateway"), "192.0.2.1");
    JsonPtr p(json_tokener_parse(get("/7050", "").body.c_str()));
    EXPECT_EQ(qv_json_get_int(p.get(), "httpPort"), 8000);
    EXPECT_EQ(qv_json_get_int(p.get(), "rtspPort"), 8554);
    JsonPtr m(json_tokener_parse(get("/7030", "").body.c_str()));
    EXPECT_STREQ(qv_json_get_string(m.get(), "smtpServer"), "192.0.2.25");
    // The mail page was given "mailpw" but hands back an empty text, so a client can't learn the
    // stored password from it.
    EXPECT_STREQ(qv_json_get_string(m.get(), "password"), "");
    JsonPtr s(json_tokener_parse(get("/7090", "").body.c_str()));
    EXPECT_EQ(qv_json_get_int(s.get(), "v2c_enable"), 1);
    EXPECT_EQ(qv_json_get_int(s.get(), "port"), 161);
    // The SNMP page also reports the web port. 8000 was set through "/7051", so this shows that it
    // reads the stored port row and not a default.
    EXPECT_EQ(qv_json_get_int(s.get(), "httpPort"), 8000);

    // "needReboot": 1 in the port body leads to one reboot request, and no later step adds
    // another.
    EXPECT_EQ(requests(REQ_SYSTEM_REBOOT).size(), 1u);
    // The names appear in the order of the posts. Setting the time leaves no notice, so the list
    // starts with "network".
    EXPECT_EQ(notices(), (std::vector<std::string>{"network", "more", "mail", "snmp"}));
    // The first record belongs to the time page. The order is part of the check.
    EXPECT_EQ(kinds_of(op_logs()),
              (std::vector<op_kind>{{4, 225, 900}, {4, 204, 914}, {4, 204, 918}, {4, 200, 900}, {4, 204, 917}}));
}

} // namespace

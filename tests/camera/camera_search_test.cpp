// Camera search, protocol list and connection tests, end to end.

#include <sys/stat.h>

#include "common/fileio.h"
#include "tests/camera/camera_fixture.h"

namespace {

// Drives the camera search, protocol list, connection test and IPv6 pages by their paths and
// checks both sides of each: the text or JSON the page returns and the request the core service
// received. A test first readies the service's reply with answer(), then calls the page, then
// looks at requests(). A readied reply serves one request, so it has to be set again before the
// next call that needs one. Requests pile up during a test, which is why refused input is checked
// by comparing their number before and after.
ipc_search_result found(const char *ip, const char *name)
{
    ipc_search_result r;
    std::memset(&r, 0, sizeof r);
    qv_copy_text(r.ipAddr, ip);
    qv_copy_text(r.macAddr, "00:0A");
    r.managePort = 80;
    r.protocol = 2;
    qv_copy_text(r.model, "M");
    r.modelId = 12;
    qv_copy_text(r.netif, "eth0");
    r.active_status = 1;
    qv_copy_text(r.name, name);
    return r;
}

} // namespace

TEST_F(CameraE2E, SearchListsFoundCameras)
{
    // The second name holds two UTF-8 bytes for its last letter. The camera must still be listed,
    // but with an empty name.
    std::vector<ipc_search_result> recs = {found("10.9.0.1", "Lobby"), found("10.9.0.2", "Caf\xc3\xa9")};
    answer(REQ_CAMERA_SEARCH, bytes_of(recs));
    JsonPtr a = call_json("/2006", R"({"protocol": 2, "nic": "eth0"})");
    ASSERT_TRUE(a);
    std::vector<fc_request> sent = requests(REQ_CAMERA_SEARCH);
    ASSERT_EQ(sent.size(), 1u);
    // Only the protocol travels to the core service; the nic from the body is not part of the
    // payload.
    EXPECT_EQ(request_ints(sent[0]), (std::vector<int32_t>{2}));

    EXPECT_EQ(jkeys(a.get()), (std::vector<std::string>{"resultString", "IPC"}));
    EXPECT_EQ(jstr(a.get(), "resultString"), "OK");
    json_object *list = qv_json_get(a.get(), "IPC");
    ASSERT_EQ(qv_json_array_len(list), 2u);
    json_object *first = qv_json_array_get(list, 0);
    EXPECT_EQ(jkeys(first),
              (std::vector<std::string>{"ipAddr", "managePort", "protocol", "macAddr", "vendor", "sn", "fwVersion",
                                        "model", "modelId", "netmask", "dns", "gateway", "netif", "active_status",
                                        "name", "snReal"}));
    EXPECT_EQ(jstr(first, "name"), "Lobby");
    EXPECT_EQ(jint(first, "modelId"), 12);
    EXPECT_EQ(jstr(first, "netif"), "eth0");
    EXPECT_EQ(jstr(qv_json_array_get(list, 1), "name"), "");  // a name with non-ASCII bytes

    // An empty payload is a valid reply with no records: the page says NO and still includes an
    // empty IPC array.
    answer(REQ_CAMERA_SEARCH, "");
    JsonPtr none = call_json("/2006", R"({"protocol": 0})");
    ASSERT_TRUE(none);
    EXPECT_EQ(jstr(none.get(), "resultString"), "NO");
    EXPECT_EQ(qv_json_array_len(qv_json_get(none.get(), "IPC")), 0u);

    // Protocol 7 is within the accepted range, so this is the JSON error for a missing reply: the
    // empty one above was used up by the previous call. Protocol 8, below, is refused with an
    // empty body instead.
    EXPECT_EQ(call("/2006", R"({"protocol": 7})").body, kJsonError);  // no answer
    size_t before = requests().size();
    for (const char *bad : {R"({"protocol": 8})", R"({"protocol": -1})", "protocol=1"})
        EXPECT_TRUE(call("/2006", bad).body.empty()) << bad;
    EXPECT_EQ(requests().size(), before);
}

TEST_F(CameraE2E, ProtocolsWithTheirModels)
{
    const ipc_protocol_info protocols[] = {
        {0, "ONVIF", 3, 1, 1},
        {2, "Private", 1, 1, 1},
        {5, "Other", 0, 0, 0},
    };
    for (const ipc_protocol_info &p : protocols)
        ASSERT_EQ(write_ipc_protocol(db.c_str(), &p), 0);
    // The second value is the protocol a model belongs to: models 1 and 3 go to protocol 0, model
    // 2 to protocol 2, and protocol 5 is left without models.
    const ipc_model_info models[] = {{1, 0, "A", 1, 1}, {2, 2, "B", 0, 0}, {3, 0, "C", 2, 0}};
    for (const ipc_model_info &m : models)
        ASSERT_EQ(write_ipc_model(db.c_str(), &m), 0);

    JsonPtr a = call_json("/2008");
    ASSERT_TRUE(a);
    json_object *list = qv_json_get(a.get(), "protocols");
    ASSERT_EQ(qv_json_array_len(list), 3u);
    json_object *p0 = qv_json_array_get(list, 0);
    EXPECT_EQ(jkeys(p0), (std::vector<std::string>{"id", "name", "protocolFunction", "enable", "display_model", "models"}));
    EXPECT_EQ(jstr(p0, "name"), "ONVIF");
    EXPECT_EQ(jint(p0, "display_model"), 1);
    json_object *m0 = qv_json_get(p0, "models");
    ASSERT_EQ(qv_json_array_len(m0), 2u);
    EXPECT_EQ(jkeys(qv_json_array_get(m0, 0)), (std::vector<std::string>{"id", "name", "alarm_type", "default_model"}));
    EXPECT_EQ(jstr(qv_json_array_get(m0, 1), "name"), "C");
    json_object *p2 = qv_json_array_get(list, 1);
    // Protocol 2 was stored with display_model 1 but is answered with 0, while protocol 0 keeps
    // its 1. Listing therefore also writes: the rows read back below hold the changed value.
    EXPECT_EQ(jint(p2, "display_model"), 0);
    EXPECT_EQ(qv_json_array_len(qv_json_get(p2, "models")), 1u);
    EXPECT_EQ(qv_json_array_len(qv_json_get(qv_json_array_get(list, 2), "models")), 0u);

    // The change to protocol 2 is stored.
    ipc_protocol_info *rows = nullptr;
    int count = 0;
    ASSERT_EQ(read_ipc_protocols(db.c_str(), &rows, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(rows[1].display_model, 0);
    EXPECT_EQ(rows[0].display_model, 1);
    release_ipc_protocol(&rows);
}

TEST_F(CameraE2E, ConnectionTestPayloadAndStatusWords)
{
    // Eight characters more than the request keeps: 40 go in and the payload must hold exactly the
    // first 32.
    std::string long_pw(40, 'p');
    answer(REQ_CAMERA_TEST, bytes_of_status(0));
    EXPECT_EQ(call_text("/2014", R"({"ipAddr": "10.2.2.2", "managePort": 8000, "userName": "admin", "password": ")" +
                                     long_pw + R"(", "camProtocol": 3})"),
              "OK");
    std::vector<fc_request> sent = requests(REQ_CAMERA_TEST);
    ASSERT_EQ(sent.size(), 1u);
    ipc_test_info info;
    ASSERT_TRUE(payload_as(sent[0], &info));
    EXPECT_STREQ(info.ipAddr, "10.2.2.2");
    EXPECT_EQ(info.port, 8000);
    EXPECT_STREQ(info.userName, "admin");
    EXPECT_EQ(std::string(info.password), std::string(32, 'p'));
    EXPECT_EQ(info.camProtocol, 3);
    // Compared as a whole block of 72 bytes, so a single stray byte, or a changed size of the
    // field, fails the test.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(info.reserved1), sizeof info.reserved1), std::string(72, '\0'));

    // Status 0, tested above, and status 4 both read as OK. Status 3 and the negative value share
    // the word for an unknown error.
    struct {
        int32_t status;
        const char *text;
    } cases[] = {{4, "OK"}, {1, "NETWORKERROR"}, {2, "USERERROR"}, {5, "BANDWIDTHERROR"}, {3, "UNKOWNERROR"},
                 {-1, "UNKOWNERROR"}};
    // The smallest accepted body: port 0 is allowed, and the user name and password may be absent.
    const char body[] = R"({"ipAddr": "h", "managePort": 0, "camProtocol": 0})";
    for (const auto &c : cases) {
        answer(REQ_CAMERA_TEST, bytes_of_status(c.status));
        EXPECT_EQ(call_text("/2014", body), c.text) << c.status;
    }
    // The second test shares the decoder.
    answer(REQ_CAMERA_HTTP_TEST, bytes_of_status(2));
    EXPECT_EQ(call_text("/2015", body), "USERERROR");

    // No answer, or an answer too short to hold a status: the text error answer.
    EXPECT_EQ(call_text("/2014", body), "CGI ERROR");
    // One byte, where a status takes four.
    answer(REQ_CAMERA_HTTP_TEST, "\x01");
    EXPECT_EQ(call_text("/2015", body), "CGI ERROR");

    size_t before = requests().size();
    // In turn: empty address, no address, negative port, no port, protocol 8 and no protocol. Both
    // pages must refuse each with an empty body and send nothing.
    for (const char *bad : {R"({"ipAddr": "", "managePort": 80, "camProtocol": 0})",
                            R"({"managePort": 80, "camProtocol": 0})",
                            R"({"ipAddr": "h", "managePort": -1, "camProtocol": 0})",
                            R"({"ipAddr": "h", "camProtocol": 0})",
                            R"({"ipAddr": "h", "managePort": 80, "camProtocol": 8})",
                            R"({"ipAddr": "h", "managePort": 80})"}) {
        EXPECT_TRUE(call("/2014", bad).body.empty()) << bad;
        EXPECT_TRUE(call("/2015", bad).body.empty()) << bad;
    }
    EXPECT_EQ(requests().size(), before);
}

TEST_F(CameraE2E, SecondConnectionTestRaisesThePort)
{
    // Ports below 80 are raised to 80 and others pass unchanged: 79 becomes 80, while 80 and 443
    // stay.
    struct {
        int asked;
        int sent;
    } cases[] = {{0, 80}, {79, 80}, {80, 80}, {443, 443}};
    for (const auto &c : cases) {
        answer(REQ_CAMERA_HTTP_TEST, bytes_of_status(0));
        std::string body = R"({"ipAddr": "10.4.4.4", "managePort": )" + std::to_string(c.asked) +
                           R"(, "userName": "u", "password": "p", "camProtocol": 6})";
        EXPECT_EQ(call_text("/2015", body), "OK");
        ipc_http_test_info info;
        // Every pass adds one request, so the last one belongs to the current case.
        ASSERT_TRUE(payload_as(requests(REQ_CAMERA_HTTP_TEST).back(), &info));
        EXPECT_EQ(info.port, c.sent) << c.asked;
        EXPECT_EQ(info.reserved0, 0);
        EXPECT_STREQ(info.ipAddr, "10.4.4.4");
        EXPECT_STREQ(info.password, "p");
        EXPECT_EQ(info.camProtocol, 6);
        EXPECT_EQ(info.reserved2, 0);
    }
}

TEST_F(CameraE2E, Ipv6Support)
{
    // The directory is only created below, so this first call covers the case where the kernel's
    // interface table is absent.
    EXPECT_EQ(call_text("/2034"), "0");
    std::string dir = root->path("/proc/net");
    ASSERT_EQ(qv_mkdirs(dir.c_str()), 0);
    // The loopback address ::1 in the kernel's if_inet6 format: address, interface index, prefix
    // length, scope, flags and device. On its own it does not count as IPv6 support.
    std::string lo = "00000000000000000000000000000001 01 80 10 80       lo\n";
    ASSERT_EQ(qv_write_file(root->path("/proc/net/if_inet6").c_str(), lo.data(), lo.size()), 0);
    EXPECT_EQ(call_text("/2034"), "0");
    // The loopback line stays and an address of global scope (00) on eth0 follows it, so the page
    // has to look past the first line to answer 1.
    std::string global = lo + "20010db8000000000000000000000001 02 40 00 80     eth0\n";
    ASSERT_EQ(qv_write_file(root->path("/proc/net/if_inet6").c_str(), global.data(), global.size()), 0);
    EXPECT_EQ(call_text("/2034"), "1");
}

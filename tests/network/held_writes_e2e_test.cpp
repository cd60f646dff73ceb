// Every network page that stores rows or parameters, run while another connection holds
// the database's write lock: its error, no notice, nothing changed.
//
// Writing pages left out:
//   "/7081"  reads the certificate details; it switches HTTPS off when the certificate
//            file is gone, but answers the state as read, not a change
//   "/7080", "/7084"  the core service stores the certificate rows; the pages write files

#include <cstring>

#include "common/fileio.h"
#include "platform/qvdb/qvdb_status.h"
#include "tests/network/network_e2e.h"
#include "tests/support/held_write.h"
#include "webcgi/network/p2p_records.h"

namespace {

void with_certificate(WebE2E &)
{
    const std::string dir = WebE2E::root->path(qvpath::kSslDir);
    qv_mkdirs(dir.c_str(), 0700);
    ASSERT_EQ(qv_write_file((dir + "/ssl_cert.pem").c_str(), "cert", 4, 0644), 0);
    ASSERT_EQ(qv_write_file((dir + "/ssl_cert.csr").c_str(), "req", 3, 0644), 0);
    ASSERT_EQ(set_param_int(qvpath::kDatabase, "httpsenable", 1), 0);
}

const std::string kCgiError = "CGI ERROR";

const held_write_case kNetworkWrites[] = {
    {"/7001", R"({"ntpEnable": 0, "dstEnable": 1, "timeZone": "GMT+01:00", "timeZoneName": "Berlin",
        "ntpServer": "pool.ntp.org", "syncEnable": 1, "syncInterval": 1440, "syncPc": 0,
        "manualTime": "2026-03-04 05:06:07"})",
     kCgiError, {}, [](WebE2E &t) { t.answer(REQ_TIME_SET, ""); }},
    {"/7011", R"({"enable": 1, "autoConnect": 1, "userName": "dialer", "password": "pw"})", kCgiError},
    {"/7021", R"({"enable": 1, "domain": "dyn.example.net", "userName": "me", "hostName": "cam-1.example.net",
        "ddnsurl": "https://dyn.example.net/update", "updateFreq": 30, "http": 8080, "rtsp": 1554})",
     kCgiError},
    {"/7031", R"({"enable": 1, "userName": "nvr@example.com", "smtpServer": "smtp.example.com", "smtpPort": 587,
        "enableTls": 2, "enableAttach": 1, "captureInterval": 5, "senderName": "Recorder",
        "senderAddr": "nvr@example.com", "receivers": [{"receiverAddr": "a@example.com", "receiverName": "A"}]})",
     kCgiError},
    {"/7041", R"({"mode": 0, "ipAddr": "192.0.2.20", "netmask": "255.255.0.0", "mtu": 1492})", kCgiError},
    {"/7051", R"({"enableSsh": 1, "sshPort": 2222, "httpPort": 8080, "rtspPort": 1554, "httpsPort": 8443,
        "servicePort": 6036, "enableMsg": 1, "enableAccess": 0, "channel_num": 3, "pushTypeArr": [1],
        "pushType": 5, "PushTypeNvrAlarmIn": 9, "pushNvrPos": "Hall", "pushVideoStream": 1})",
     kCgiError},
    {"/7061", R"({"enableP2P": 0})", kCgiError, {},
     [](WebE2E &t) {
         p2p_info on{};
         on.enable = 1;
         ASSERT_EQ(write_p2p_info(qvpath::kDatabase, &on), 0);
         t.answer(REQ_P2P_DISABLE, le32(0));
     }},
    {"/7085", "", kCgiError, {}, with_certificate},
    {"/7086", R"({"httpsenable": 1})", kCgiError, {},
     [](WebE2E &t) {
         with_certificate(t);
         ASSERT_EQ(set_param_int(qvpath::kDatabase, "httpsenable", 0), 0);
     }},
    {"/7091", R"({"v1_enable": 1, "v2c_enable": 0, "write_community": "private", "read_community": "public",
        "v3_enable": 0, "port": 1161})",
     kCgiError},
    {"/7096", R"({"defaultRoute": 1})", kJsonErrorAnswer, {}, [](WebE2E &t) { t.answer(REQ_DEFAULT_ROUTE_SET, le32(0)); }},
    {"/7034", R"({"enable": 1})", kJsonErrorAnswer, {}, [](WebE2E &t) { t.answer(REQ_MULTICAST_SET, le32(0)); }},
};

QV_HELD_WRITE_TESTS(Network, NetE2E, kNetworkWrites)

} // namespace

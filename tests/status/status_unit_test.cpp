// Interface queries, the route reader and tracewarden in process.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "webcgi/system/status/capture.h"
#include "webcgi/system/status/netif_util.h"

namespace {

FILE *text_file(const std::string &text)
{
    FILE *f = tmpfile();
    std::fputs(text.c_str(), f);
    std::rewind(f);
    return f;
}

TEST(Routes, DefaultGatewayOfTheNamedInterface)
{
    const std::string table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                              "eth1\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\n"
                              "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                              "averyveryverylonginterfacename\t00000000\t01010101\t0003\n"
                              "eth0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\n";
    struct {
        const char *ifname;
        uint32_t gw;
    } cases[] = {{"eth0", 0x0100000Au}, {"eth1", 0x0102A8C0u}, {"eth9", 0xdeadbeefu}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ifname);
        FILE *f = text_file(table);
        uint32_t gw = 0xdeadbeefu;
        EXPECT_EQ(if_route_default_gateway(f, c.ifname, &gw), 0);
        EXPECT_EQ(gw, c.gw);
        std::fclose(f);
    }
}

TEST(Netconf, LoopbackAndAMissingName)
{
    netconf_info n;
    std::memset(&n, 0, sizeof n);
    ASSERT_EQ(if_get_netconf("lo", &n), 0);
    EXPECT_STREQ(n.ip, "127.0.0.1");
    EXPECT_STREQ(n.netmask, "255.0.0.0");
    EXPECT_EQ(n.up, 1);
    EXPECT_GT(n.mtu, 0);
    EXPECT_STREQ(n.mac, "00:00:00:00:00:00");
    std::memset(&n, 0, sizeof n);
    EXPECT_EQ(if_get_netconf("nosuchif0", &n), 0);
    EXPECT_EQ(n.up, 0);
    EXPECT_STREQ(n.ip, "");
    EXPECT_EQ(if_get_netconf(nullptr, &n), -1);
    EXPECT_EQ(if_get_netconf("lo", nullptr), -1);
}

TEST(Capture, FilterShapes)
{
    EXPECT_EQ(capture_filter("10.0.0.2", "", "", ""), "host 10.0.0.2");
    EXPECT_EQ(capture_filter("10.0.0.2", "2001:db8::2", "10.0.0.9", "80"),
              "host 10.0.0.2 || host 2001:db8::2 && host 10.0.0.9 && port 80");
}

} // namespace

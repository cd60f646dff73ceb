/*
 * Collects what the kernel reports about one network interface. if_get_netconf sends six ioctl
 * queries over one short-lived socket and writes each result into the caller's struct, then gets
 * the gateway from if_get_default_gateway. That one opens the route table and leaves the parsing
 * to if_route_default_gateway, which reads from the stream's current position and does not close
 * it.
 */
#include "webcgi/status/netif_util.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "common/paths.h"

namespace {

void put_addr(const sockaddr &sa, char (&out)[24])
{
    sockaddr_in sin;
    std::memcpy(&sin, &sa, sizeof sin);
    inet_ntop(AF_INET, &sin.sin_addr, out, sizeof out);
}

} // namespace

int if_route_default_gateway(FILE *routes, const char *ifname, uint32_t *gateway)
{
    if (!routes || !ifname || !gateway)
        return -1;
    char line[512];
    if (!std::fgets(line, sizeof line, routes)) // header
        return 0;
    while (std::fgets(line, sizeof line, routes)) {
        char name[16];
        unsigned long dest = 0, gw = 0;
        // The width keeps a long name within the buffer.
        if (std::sscanf(line, "%15s %lX %lX", name, &dest, &gw) != 3)
            continue;
        if (dest == 0 && std::strcmp(name, ifname) == 0) {
            // The table prints the address as the host-order word of network-order bytes.
            *gateway = static_cast<uint32_t>(gw);
            break;
        }
    }
    return 0;
}

int if_get_default_gateway(const char *ifname, uint32_t *gateway)
{
    FILE *f = std::fopen(qv_path(qvpath::kProcNetRoute).c_str(), "re");
    if (!f) {
        std::perror("fopen");
        return -1;
    }
    int rc = if_route_default_gateway(f, ifname, gateway);
    std::fclose(f);
    return rc;
}

int if_get_netconf(const char *ifname, netconf_info *out)
{
    if (!ifname || !out)
        return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("socket");
        return -1;
    }
    ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    // The copy stops one byte short of the cleared field, so a name that is too long is cut but
    // still terminated. The queries below reuse ifr, and their results share a union, so each must
    // be copied out before the next ioctl.
    std::strncpy(ifr.ifr_name, ifname, IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFMTU, &ifr) < 0)
        std::perror("[SIOCGIFMTU] ioctl");
    else
        out->mtu = ifr.ifr_mtu;
    if (::ioctl(fd, SIOCGIFFLAGS, &ifr) < 0) {
        std::perror("[SIOCGIFFLAGS] ioctl");
        out->up = 0;
    } else {
        out->up = (ifr.ifr_flags & IFF_UP) ? 1 : 0;
    }
    if (::ioctl(fd, SIOCGIFADDR, &ifr) < 0)
        std::perror("[SIOCGIFADDR] ioctl");
    else
        put_addr(ifr.ifr_addr, out->ip);
    if (::ioctl(fd, SIOCGIFHWADDR, &ifr) < 0) {
        std::perror("[SIOCGIFHWADDR] ioctl");
    } else {
        // Unsigned bytes keep values above 7f from being sign-extended into more than two digits.
        const unsigned char *m = reinterpret_cast<const unsigned char *>(ifr.ifr_hwaddr.sa_data);
        std::snprintf(out->mac, sizeof out->mac, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x", m[0], m[1], m[2], m[3], m[4],
                      m[5]);
    }
    if (::ioctl(fd, SIOCGIFNETMASK, &ifr) < 0)
        std::perror("[SIOCGIFNETMASK] ioctl");
    else
        put_addr(ifr.ifr_netmask, out->netmask);
    if (::ioctl(fd, SIOCGIFBRDADDR, &ifr) < 0)
        std::perror("[SIOCGIFBRDADDR] ioctl");
    else
        put_addr(ifr.ifr_broadaddr, out->broadcast);
    uint32_t gw = 0;
    if (if_get_default_gateway(ifname, &gw) == 0) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(&gw);
        std::snprintf(out->gateway, sizeof out->gateway, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    }
    ::close(fd);
    return 0;
}

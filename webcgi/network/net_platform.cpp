// Stand-ins of the maker's interface queries.

#include "webcgi/network/net_platform.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"

namespace {

// Scope and flag values as the kernel prints them under /proc: the IPv6 address scope, the route
// flag for a next hop that is a gateway, and the TCP state of a listening socket.
constexpr int kScopeGlobal = 0x00;
constexpr int kScopeLink = 0x20;
constexpr unsigned kRouteGateway = 0x0002;
constexpr int kTcpListen = 0x0A;

// 32 hexadecimal digits to the address text; false when they are not an address.
bool hex_to_ipv6(const char *hex, char *out, size_t size)
{
    unsigned char b[16];
    for (int i = 0; i < 16; i++) {
        int hi = qv_hex_value(hex[2 * i]), lo = qv_hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // Two digits make one byte, high digit first: "fe" gives 15 * 16 + 14 = 254.
        b[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return inet_ntop(AF_INET6, b, out, static_cast<socklen_t>(size)) != nullptr;
}

// Reads exactly 32 characters without looking for the end of the text, so the caller must have
// checked the length first.
bool all_zero(const char *hex)
{
    for (int i = 0; i < 32; i++)
        if (hex[i] != '0')
            return false;
    return true;
}

// Every /proc table and the MAC file are opened here, so the path mapping applies to each of them.
// The "e" keeps the descriptor out of programs started later.
FILE *open_mapped(const char *device_path) { return std::fopen(qv_path(device_path).c_str(), "re"); }

// Scans one TCP table until a row has both the wanted local port and the listening state. A table
// that cannot be opened counts as no listener.
bool listens_in(const char *device_path, int port)
{
    FILE *f = open_mapped(device_path);
    if (!f)
        return false;
    char line[512];
    bool found = false;
    // The first line names the columns.
    if (std::fgets(line, sizeof line, f)) {
        while (!found && std::fgets(line, sizeof line, f)) {
            char local[64];
            unsigned st = 0;
            // Takes the local address and the state and skips the row number and the remote
            // address. A line without both is passed over.
            if (std::sscanf(line, " %*[0-9]: %63s %*s %x", local, &st) != 2)
                continue;
            // The port is the hexadecimal text after the last colon: "00000000:0050" gives 0x50 =
            // 80.
            const char *colon = std::strrchr(local, ':');
            unsigned p = 0;
            if (colon && std::sscanf(colon + 1, "%x", &p) == 1 && static_cast<int>(p) == port &&
                static_cast<int>(st) == kTcpListen)
                found = true;
        }
    }
    std::fclose(f);
    return found;
}

} // namespace

int net_get_ifaddr(const char *ifname, char *buf, int size)
{
    if (!ifname || !buf || size <= 0)
        return -1;
    struct ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    int rc = -1;
    // The first IPv4 entry of the interface ends the loop. Entries may carry no address at all, so
    // that is tested before the family is read.
    for (struct ifaddrs *a = list; a && rc != 0; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name || std::strcmp(a->ifa_name, ifname) != 0)
            continue;
        char text[INET_ADDRSTRLEN];
        const auto *sin = reinterpret_cast<const struct sockaddr_in *>(a->ifa_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text)) {
            qv_copy_text(buf, static_cast<size_t>(size), text);
            rc = 0;
        }
    }
    // The list belongs to this function once getifaddrs succeeded, and both outcomes of the search
    // pass here.
    freeifaddrs(list);
    return rc;
}

int net_parse_inet6_line(const char *line, net_inet6_line *out)
{
    if (!line || !out)
        return -1;
    char hex[64], name[64];
    unsigned idx, plen, scope, flags;
    // The numbers are hexadecimal without a prefix: a length printed as "40" is 64. Widths of 63
    // keep both texts inside their 64-byte buffers.
    if (std::sscanf(line, "%63s %x %x %x %x %63s", hex, &idx, &plen, &scope, &flags, name) != 6)
        return -1;
    // Exactly 32 digits are needed for the copy of 33 bytes below, which takes the terminator
    // along. An overlong name is refused rather than cut, since a cut name could match another
    // interface.
    if (std::strlen(hex) != 32 || plen > 128 || std::strlen(name) >= sizeof out->ifname)
        return -1;
    for (int i = 0; i < 32; i++)
        if (qv_hex_value(hex[i]) < 0)
            return -1;
    std::memcpy(out->hex, hex, 33);
    out->prefix = static_cast<int>(plen);
    out->scope = static_cast<int>(scope & 0xff);
    qv_copy_text(out->ifname, name);
    return 0;
}

int net_get_ipv6_ifaddr(int flag, const char *ifname, char addr[64], char prefix[16])
{
    if (!ifname || !addr || !prefix)
        return -1;
    FILE *f = open_mapped(qvpath::kProcIfInet6);
    if (!f)
        return -1;
    net_inet6_line global{}, link{};
    bool have_global = false, have_link = false;
    char line[256];
    // A global address ends the search at once, while a link-local one is only remembered, because
    // a global one may still follow.
    while (!have_global && std::fgets(line, sizeof line, f)) {
        net_inet6_line l;
        if (net_parse_inet6_line(line, &l) != 0 || std::strcmp(l.ifname, ifname) != 0)
            continue;
        if (l.scope == kScopeGlobal) {
            global = l;
            have_global = true;
        } else if (l.scope == kScopeLink && !have_link) {
            link = l;
            have_link = true;
        }
    }
    std::fclose(f);
    // The link-local address counts only with flag 1; with any other flag its presence alone still
    // gives -1.
    const net_inet6_line *pick = have_global ? &global : (flag == 1 && have_link) ? &link : nullptr;
    char text[INET6_ADDRSTRLEN];
    // The conversion goes to a local buffer, so addr and prefix are untouched on failure.
    if (!pick || !hex_to_ipv6(pick->hex, text, sizeof text))
        return -1;
    qv_copy_text(addr, 64, text);
    qv_format(prefix, 16, "%d", pick->prefix);
    return 0;
}

int net_get_ipv6_gateway2(int kind, const char *ifname, char buf[64])
{
    if (!ifname || !buf)
        return -1;
    FILE *f = open_mapped(qvpath::kProcIpv6Route);
    if (!f)
        return -1;
    char line[512];
    int rc = -1;
    while (rc != 0 && std::fgets(line, sizeof line, f)) {
        char dest[64], src[64], hop[64], dev[64];
        unsigned dplen, splen, metric, refcnt, use, flags;
        if (std::sscanf(line, "%63s %x %63s %x %63s %x %x %x %x %63s", dest, &dplen, src, &splen, hop, &metric,
                        &refcnt, &use, &flags, dev) != 10)
            continue;
        // The lengths must hold before all_zero and hex_to_ipv6 read 32 digits. A zero next hop
        // means a directly reached network, which has no gateway to report.
        if (std::strlen(dest) != 32 || std::strlen(hop) != 32 || std::strcmp(dev, ifname) != 0 || all_zero(hop))
            continue;
        // Zero digits alone do not make a default route; the prefix length must be 0 too, and the
        // route must go through a gateway.
        bool is_default = all_zero(dest) && dplen == 0 && (flags & kRouteGateway);
        if (kind == 0 && !is_default)
            continue;
        char text[INET6_ADDRSTRLEN];
        if (hex_to_ipv6(hop, text, sizeof text)) {
            qv_copy_text(buf, 64, text);
            rc = 0;
        }
    }
    std::fclose(f);
    return rc;
}

int read_mac_conf(char *buf, int size)
{
    if (!buf || size <= 0)
        return -1;
    FILE *f = open_mapped(qvpath::kMacConf);
    if (!f)
        return -1;
    char line[128] = {};
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!ok)
        return -1;
    // Cuts the line end and other trailing blanks; leading ones stay. A blank first line therefore
    // yields an empty text and still 0.
    size_t n = std::strlen(line);
    while (n > 0 && std::isspace(static_cast<unsigned char>(line[n - 1])))
        line[--n] = '\0';
    qv_copy_text(buf, static_cast<size_t>(size), line);
    return 0;
}

int is_port_use(int port)
{
    if (port <= 0 || port > 65535)
        return 0;
    // The IPv6 table is read only when the IPv4 table shows no listener.
    return listens_in(qvpath::kProcTcp, port) || listens_in(qvpath::kProcTcp6, port) ? 1 : 0;
}

int is_poe_port_range(int port)
{
    int n = get_param_int(qvpath::kDatabase, "max_poe_num", 0);
    if (n != 4 && n != 8 && n != 16)
        return 0;
    // With 8 cameras the range is 23001 to 23008. Other counts, the fallback 0 included, reserve
    // nothing.
    return port >= 23001 && port <= 23000 + n ? 1 : 0;
}

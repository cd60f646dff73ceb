#pragma once
// Interface queries straight from the kernel (ioctls on a socket and the route table).

#include <cstdint>
#include <cstdio>

struct netconf_info {
    char ip[24];
    char mac[24];
    char gateway[24];
    char netmask[24];
    char broadcast[24];
    int32_t up;
    int32_t mtu;
};
static_assert(sizeof(netconf_info) == 128, "netconf_info size");

// Fills out (the caller clears it first): 0, or -1 for a null argument or no socket. A
// query that fails is reported on standard error and leaves its field as it was.
int if_get_netconf(const char *ifname, netconf_info *out);

// The gateway of ifname's default route, the four address bytes in network order: 0 (out
// untouched when the interface has none), or -1 when the route table cannot be opened.
int if_get_default_gateway(const char *ifname, uint32_t *gateway);

// The same over an open route table.
int if_route_default_gateway(FILE *routes, const char *ifname, uint32_t *gateway);

#pragma once
// The interface queries of the maker's utilities that the network pages use. Files under
// /proc and the MAC file are read through the path mapping, so the simulation flavour reads
// fixtures under its root; nothing here changes the host.

// The IPv4 address of interface ifname as text into buf (size bytes): 0, or -1 (buf kept).
int net_get_ifaddr(const char *ifname, char *buf, int size);

// An IPv6 address of ifname from the interface address list: the first of global scope;
// with flag 1 a link-local address is taken when there is no global one. addr gets the
// address text (64 bytes), prefix the prefix length as decimal text (16 bytes). 0, or -1
// (buffers kept).
int net_get_ipv6_ifaddr(int flag, const char *ifname, char addr[64], char prefix[16]);

// The IPv6 gateway of ifname from the route table: kind 0 the next hop of the default
// route, kind 1 the next hop of any route through the interface. 0, or -1 (buf kept).
int net_get_ipv6_gateway2(int kind, const char *ifname, char buf[64]);

// The configured MAC text (first line of the MAC file, blanks cut) into buf: 0, or -1.
int read_mac_conf(char *buf, int size);

// Non-zero when a local TCP socket listens on port (IPv4 or IPv6).
int is_port_use(int port);

// 1 when port lies in the range reserved for the PoE cameras ("max_poe_num" 4, 8 or 16
// reserves 23001 up to 23000 + that number), else 0.
int is_poe_port_range(int port);

// One line of the interface address list: the address as 32 hexadecimal digits, the
// prefix length, the scope and the interface name. 0, or -1 for a line that is not one.
struct net_inet6_line {
    char hex[33];
    int prefix;
    int scope;
    char ifname[32];
};
int net_parse_inet6_line(const char *line, net_inet6_line *out);

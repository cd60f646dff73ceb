// Outside input of the network module: core-service answers of any length reaching its
// dispatcher, texts against every text rule and the interface-file line reader, and JSON
// bodies through the request reader. The first byte picks which; for answers the next two
// bytes pick the code.

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/fuzz_answer.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/json.h"
#include "webcgi/network/net_input.h"
#include "webcgi/network/net_platform.h"
#include "webcgi/network/network.h"

namespace {

// 6701 is left out: its decoder sends a request of its own and reads nothing.
const int32_t kCodes[] = {6724, 6729, 7302, 8005, 8006, 8309, 8316, 8318, 8409, 8700, 8701, 8702, 8007};

void texts(const uint8_t *data, size_t size)
{
    std::string s(reinterpret_cast<const char *>(data), size);
    const char *t = s.c_str();
    for (net_text r : {net_text::free, net_text::ipv4, net_text::ipv6, net_text::prefix6, net_text::host,
                       net_text::server, net_text::mail, net_text::address, net_text::dev})
        net_text_ok(r, t);
    net_inet6_line line;
    net_parse_inet6_line(t, &line);
    char mac[32];
    net_mac_with_colons(t, mac);
}

void body(const uint8_t *data, size_t size)
{
    std::string s(reinterpret_cast<const char *>(data), size);
    JsonPtr obj(get_request_tokener_json_object(s.c_str()));
    net_request in(obj.get());
    int32_t v = 0;
    in.int_opt("mode", &v, 0, 2);
    in.int_or("mtu", 0, 576, 9000);
    char small[16], big[65];
    in.text("ipAddr", small, net_text::ipv4);
    in.text_opt("ip6Addr", big, net_text::ipv6);
    in.secret("password", big);
    json_object *list = qv_json_get(obj.get(), "receivers");
    for (size_t i = 0; i < 3; i++) {
        net_request r(qv_json_array_get(list, i));
        r.text("receiverAddr", big, net_text::mail);
    }
    check_time_info(obj.get());
    check_port_info(obj.get());
    check_email_info(obj.get());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The decoders store what they read: into a private root, never the machine's own paths.
    fuzz_root();
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        fuzz_answer(on_network_ipc_callback, kCodes, data + 1, size - 1);
        break;
    case 1:
        texts(data + 1, size - 1);
        break;
    default:
        body(data + 1, size - 1);
        break;
    }
    return 0;
}

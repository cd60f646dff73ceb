// The P2P cloud service: its status, the switch, unbinding and the registration test that
// talks to the relay itself.

#include <netdb.h>
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "platform/p2p/p2p_client.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_status.h"
#include "webcgi/frontend/common_services.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/network/p2p_records.h"
#include "webcgi/network/network.h"
#include "webcgi/network/network_p2p.h"

namespace {

// Serves the P2P page in two ways. Status, switch and unbinding are sent to the core service, and
// the matching callback writes the answer when the reply comes. The registration test instead runs
// to its end inside the request: it fills a body from the device's data, opens a socket, exchanges
// header and body with the relay and answers a result number. Only a relay answer that carries
// text is passed on to the core service.
const char *const kDb = qvpath::kDatabase;

// The relay's answer text goes to the core service without a wait; an answer to it must
// not reach the switch decoder and add a second answer.
void ignore_answers(int, const sock_msg_head *, const void *) {}

// The relay's first IPv4 address as text: 0, or -1 when the name does not resolve.
int resolve_relay(char (&out)[INET_ADDRSTRLEN])
{
    char host[256];
    get_param_value(kDb, P2P_RELAY_HOST_PARAM, host, sizeof host, "");
    // An empty name means that no relay is set, and it ends here before any lookup.
    if (!host[0])
        return -1;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid and
    // INET_ADDRSTRLEN large enough.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return -1;
    const sockaddr_in *sa = reinterpret_cast<const sockaddr_in *>(res->ai_addr);
    int rc = inet_ntop(AF_INET, &sa->sin_addr, out, sizeof out) ? 0 : -1;
    // The address points into this list, so the list may be freed only after inet_ntop has made
    // the text.
    freeaddrinfo(res);
    return rc;
}

// Talks to the relay over a created connection; the test result.
int32_t relay_exchange(int handle, const p2p_test_request &body)
{
    char relay[INET_ADDRSTRLEN];
    // The connection is tried only with a resolved address; both failures give the same network
    // result.
    if (resolve_relay(relay) != 0 || socket_connect(handle, relay, P2P_RELAY_PORT) != 0)
        return P2P_TEST_NETWORK;
    // The key file is created and switched on this connection before the first p2p_send, and a
    // failure has its own result so the page can tell it from a network error.
    if (p2p_create_keyfile() != 0 || p2p_cli_switch_keyfile(handle) != 0)
        return P2P_TEST_KEYFILE;
    char work[P2P_WORK_SIZE];
    p2p_msg_head head;
    std::memset(&head, 0, sizeof head);
    head.command = P2P_TEST_COMMAND;
    // The header announces the length that rsa_cal_ensize gives for the body, not its plain size.
    // The same calculation below gives the number of bytes to wait for when the answer header is
    // read.
    head.body_len = rsa_cal_ensize(static_cast<int>(sizeof body));
    head.fixed1 = 1;
    if (p2p_send(handle, &head, sizeof head, work, sizeof work) < 0 ||
        p2p_send(handle, &body, sizeof body, work, sizeof work) < 0)
        return P2P_TEST_NETWORK;
    char in[P2P_WORK_SIZE];
    int want = rsa_cal_ensize(static_cast<int>(sizeof head));
    // A header shorter than its layout is a failed transfer, never read past what came.
    if (p2p_recv(handle, work, want, in, sizeof in) < static_cast<int>(sizeof head))
        return P2P_TEST_NETWORK;
    int32_t result = p2p_answer_result(in, sizeof head);
    // P2P_ANSWER_BODY is an internal mark and does not leave this function; any other value is
    // already the test result, and no body is read for it.
    if (result != P2P_ANSWER_BODY)
        return result;
    int got = p2p_recv(handle, work, P2P_WORK_SIZE, in, sizeof in);
    if (got < 0)
        return P2P_TEST_NETWORK;
    size_t len = p2p_relay_text_len(in, static_cast<size_t>(got));
    // Only the text is sent, without its NUL, so the receiver has to go by the length.
    cgi_core_notify(ignore_answers, REQ_P2P_ENABLE, in, static_cast<int>(len));
    return P2P_TEST_OK;
}

} // namespace

// Status 0 means that a body follows, 2 gives P2P_TEST_NOT_REGISTERED, and any other status, such
// as 1, gives P2P_TEST_OK with no text to pass on.
int32_t p2p_answer_result(const void *head, size_t len)
{
    p2p_msg_head h;
    if (!head || len < sizeof h)
        return P2P_TEST_NETWORK;
    // Copied out because the receive buffer is a plain char array and need not be aligned for the
    // header type.
    std::memcpy(&h, head, sizeof h);
    if (h.status == 0)
        return P2P_ANSWER_BODY;
    return h.status == 2 ? P2P_TEST_NOT_REGISTERED : P2P_TEST_OK;
}

// For 300 received bytes with the first NUL at offset 40 this gives 40; with no NUL it gives 128,
// and for 20 bytes without one it gives 20. A null body gives 0.
size_t p2p_relay_text_len(const void *body, size_t len)
{
    return body ? qv_field_len(static_cast<const char *>(body), len < P2P_RELAY_TEXT_MAX ? len : P2P_RELAY_TEXT_MAX)
                : 0;
}

int32_t p2p_registration_test(const char *sn, const char *device_name)
{
    p2p_test_request body;
    // The whole structure goes to the relay, so clearing it keeps leftover stack bytes behind the
    // short texts from being sent.
    std::memset(&body, 0, sizeof body);
    char mac0[18] = "", mac1[18] = "";
    get_mac_addr(mac0, mac1);
    qv_copy_text(body.mac, mac0);
    qv_copy_text(body.deviceName, device_name);
    qv_copy_text(body.sn, sn);
    p2p_info info;
    std::memset(&info, 0, sizeof info);
    read_p2p_info(kDb, &info);
    // The four fields are copied at full size as raw bytes, so each must be at least as large in
    // p2p_info as in the request body.
    std::memcpy(body.text1, info.text1, sizeof body.text1);
    std::memcpy(body.text2, info.text2, sizeof body.text2);
    std::memcpy(body.text3, info.text3, sizeof body.text3);
    std::memcpy(body.text4, info.text4, sizeof body.text4);
    int handle = -1;
    if (socket_create(AF_INET, SOCK_STREAM, 0, &handle) != 0)
        return P2P_TEST_NETWORK;
    int32_t result = relay_exchange(handle, body);
    // relay_exchange has many early returns and closes nothing itself; the socket is released here
    // for all of them.
    socket_destroy(handle);
    return result;
}

void on_get_p2p_info(char *)
{
    // No answer is written here; on_p2p_status_info_cb writes it when the status arrives.
    cgi_core_call(on_network_ipc_callback, REQ_P2P_STATUS_GET, nullptr, 0, CGI_ANSWER_JSON);
}

void on_p2p_status_info_cb(int count, const void *payload)
{
    p2p_status s;
    if (!cgi_first_record(count, payload, &s))
        return;
    JsonPtr obj(json_object_new_object());
    if (!obj)
        return;
    json_object *o = obj.get();
    cgi_put_int(o, "enable", s.enable);
    cgi_put_text(o, "company", s.company);
    cgi_put_text(o, "email", s.email);
    cgi_put_int(o, "p2pstatus", s.p2pstatus);
    cgi_put_text(o, "cloudAccount", s.cloudAccount);
    cgi_put_text(o, "registerCode", s.registerCode);
    cgi_put_text(o, "dealer", s.dealer);
    cgi_put_text(o, "model", s.model);
    cgi_put_text(o, "ipc", s.ipc);
    cgi_put_text(o, "cloudServer", s.cloudServer);
    cgi_put_int(o, "region", s.region);
    cgi_answer_json_done(o, 1);
}

void on_set_p2p_info(char *data)
{
    JsonPtr req = cgi_web_object(data);
    if (!req)
        return;
    int32_t enable = 0, region = 0;
    if (cgi_json_opt_int(req.get(), "enableP2P", &enable) != 0 || cgi_json_opt_int(req.get(), "region", &region) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    p2p_info info;
    std::memset(&info, 0, sizeof info);
    // Switching on writes nothing to the database here. The core service gets a record with only
    // the switch and the region filled, and on_enable_p2p_cb turns its reply into the answer.
    if (enable != 0) {
        info.enable = enable;
        info.region = region;
        cgi_core_call(on_network_ipc_callback, REQ_P2P_ENABLE, &info, static_cast<int>(sizeof info),
                      CGI_ANSWER_TEXT);
        return;
    }
    // Switching off starts from the stored row so that its other fields survive the write. The row
    // is stored before the core service is told, and a failed write stops the request there.
    read_p2p_info(kDb, &info);
    info.enable = 0;
    info.region = region;
    if (write_p2p_info(kDb, &info) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    cgi_core_call(on_network_ipc_callback, REQ_P2P_DISABLE, &info, static_cast<int>(sizeof info), CGI_ANSWER_TEXT);
}

void on_enable_p2p_cb(int count, const void *payload)
{
    int32_t v;
    if (!cgi_first_record(count, payload, &v))
        return;
    // Codes without a case, such as 1 and 4, keep this text.
    const char *text = "ERR_UNKNOWN";
    switch (v) {
    case 0: text = "ERR_OK"; break;
    case 2: text = "ERR_NOTFOUND"; break;
    case 3: text = "ERR_NETWORK"; break;
    case 5: text = "ERR_MAC_FORMAT"; break;
    case 6: text = "ERR_AUTH_FAILED"; break;
    case 7: text = "ERR_NO_UUID"; break;
    default: break;
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
    cgi_callback_done(1);
}

void on_disable_p2p_cb(int count, const void *payload)
{
    int32_t v;
    if (!cgi_first_record(count, payload, &v))
        return;
    cgi_writeback_webserver(CGI_ANSWER_TEXT, v == 0 ? "OK" : "ERR");
    // Comes after the answer has been written, as in the other decoders here.
    cgi_callback_done(1);
}

void on_test_p2p(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    char sn[64], name[32];
    cgi_web_get_text(req.get(), "sn", sn);
    cgi_web_get_text(req.get(), "deviceName", name);
    // 16 bytes hold any 32-bit result, whose longest text is 11 characters and a NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%d", p2p_registration_test(sn, name));
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
}

void on_cgi_p2p_unbind_device(char *)
{
    cgi_core_call(on_network_ipc_callback, REQ_P2P_UNBIND, nullptr, 0, CGI_ANSWER_JSON);
}

void on_cgi_p2p_unbind_device_cb(int, const void *)
{
    // The reply's content is not looked at: its arrival alone gives "res" 0.
    net_answer_key_done("res", 0);
}

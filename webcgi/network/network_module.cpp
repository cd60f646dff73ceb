// The network module serves the recorder's network settings ("/7000" to "/7096"): time,
// PPPoE, DDNS, e-mail, interfaces, ports, P2P, address conflicts, HTTPS certificates, SNMP
// and the access filter. This file holds its resource table and answer table.

#include "webcgi/network/network.h"

#include "webcgi/network/network_records.h"
#include "webcgi/network/p2p_records.h"
#include "webcgi/network/network_p2p.h"

namespace {

// Connects request paths to their handlers and the core service's replies to their decoders. A
// handler such as on_get_p2p_info sends a request code and returns; the reply then reaches the
// function listed for that code in the answer table, which writes the page's answer. Other
// handlers answer directly and have no row there.
constexpr web_right kSet = web_right::settings;

// Each row gives a path, its handler and the right it needs. The rows are not in numeric order, so
// look for a number in the whole table before adding one. The certificate installation is the one
// row that takes a stored upload.
const WebResEntry kNetworkWebRes[] = {
    {"/7000", on_get_time_info, kSet},
    {"/7001", on_set_time_info, kSet},
    {"/7010", on_get_pppoe_info, kSet},
    {"/7011", on_set_pppoe_info, kSet},
    {"/7020", on_get_ddns_info, kSet},
    {"/7021", on_set_ddns_info, kSet},
    {"/7030", on_get_email_info, kSet},
    {"/7031", on_set_email_info, kSet},
    {"/7040", on_get_network_info, kSet},
    {"/7041", on_set_network_info, kSet},
    {"/7043", on_restart_network, kSet},
    {"/7042", on_get_network_mode, kSet},
    {"/7050", on_get_port_info, kSet},
    {"/7093", on_get_poe_max, kSet},
    {"/7051", on_set_port_info, web_right::administrator},
    {"/7060", on_get_p2p_info, kSet},
    {"/7061", on_set_p2p_info, web_right::administrator},
    {"/7062", on_test_p2p, web_right::administrator},
    {"/7070", on_ip_conflict, kSet},
    {"/7032", on_test_email, kSet},
    {"/7071", on_ip_conflict_by_dev, kSet},
    {"/7044", on_get_mac0, kSet},
    {"/7080", on_create_https_cert, web_right::administrator},
    {"/7081", on_get_cert_info, kSet},
    {"/7082", on_download_cert_req, web_right::administrator},
    {"/7083", on_delete_cert_req, web_right::administrator},
    {"/7084", on_install_cert, web_right::administrator, web_upload::stored},
    {"/7085", on_delete_cert, web_right::administrator},
    {"/7086", on_set_https_enable, web_right::administrator},
    {"/7087", on_get_https_enable, kSet},
    {"/7089", on_get_cert_req_info, kSet},
    {"/7090", on_get_snmp_info, kSet},
    {"/7091", on_set_snmp_info, web_right::administrator},
    {"/7092", on_get_access_info, kSet},
    {"/7094", on_get_ddns_status, kSet},
    {"/7095", on_cgi_p2p_unbind_device, web_right::administrator},
    {"/7096", on_cgi_set_default_route, kSet},
    {"/7033", on_cgi_get_multicast, kSet},
    {"/7034", on_cgi_set_multicast, kSet},
};

// A reply carries its request's code plus 5000. The second column must match what the decoder
// reads: 4 where it takes one int32_t, as on_enable_p2p_cb does, and sizeof(p2p_status) for the
// status record. Both address conflict checks share one decoder.
const cgi_answer kNetworkAnswers[] = {
    {REQ_TIME_SET + 5000, CGI_BYTES, on_set_systime_cb, 6000},
    {REQ_DEFAULT_ROUTE_SET + 5000, 4, on_cgi_set_default_route_cb, 0},
    {REQ_MULTICAST_SET + 5000, 4, on_cgi_set_multicast_cb, 0},
    {REQ_P2P_UNBIND + 5000, 4, on_cgi_p2p_unbind_device_cb, 0},
    {REQ_IP_CONFLICT_CHECK + 5000, 4, on_ip_conflict_cb, 0},
    {REQ_IP_CONFLICT_CHECK_BY_DEV + 5000, 4, on_ip_conflict_cb, 0},
    {REQ_DDNS_STATUS_GET + 5000, 4, on_get_ddns_status_cb, 0},
    {REQ_CERT_CREATE + 5000, CGI_BYTES, on_resp_create_cert, 0},
    {REQ_CERT_INSTALL + 5000, 4, on_resp_install_cert, 0},
    {REQ_MAIL_TEST + 5000, 4, on_test_email_cb, 6000},
    {REQ_P2P_ENABLE + 5000, 4, on_enable_p2p_cb, 1500},
    {REQ_P2P_DISABLE + 5000, 4, on_disable_p2p_cb, 0},
    {REQ_P2P_STATUS_GET + 5000, sizeof(p2p_status), on_p2p_status_info_cb, 1500},
};

} // namespace

// The callback named here is the one the module's handlers pass with their core calls, so replies
// are looked up in this module's answer table.
CGI_MODULE(network, on_network_ipc_callback, kNetworkWebRes, kNetworkAnswers)

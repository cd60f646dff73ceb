#pragma once
// The P2P and HTTPS certificate pages of the network module.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>

// Named parameter: the relay's host name (empty: no relay, the test fails with result 3).
#define P2P_RELAY_HOST_PARAM "p2p_relay_host"

void on_get_p2p_info(char *data);
void on_set_p2p_info(char *data);
void on_test_p2p(char *data);
void on_cgi_p2p_unbind_device(char *data);
void on_p2p_status_info_cb(int count, const void *payload);
void on_enable_p2p_cb(int count, const void *payload);
void on_disable_p2p_cb(int count, const void *payload);
void on_cgi_p2p_unbind_device_cb(int count, const void *payload);


// The relay's answer header (len bytes): P2P_ANSWER_BODY when a body follows, else the
// test result (a header shorter than its layout is a failed transfer).
#define P2P_ANSWER_BODY (-1)
int32_t p2p_answer_result(const void *head, size_t len);
// Bytes of the relay's answer body passed on to the core service: its text up to the
// first NUL, at most 128 bytes, never past len.
size_t p2p_relay_text_len(const void *body, size_t len);

// Runs the registration test against the relay: the result code.
int32_t p2p_registration_test(const char *sn, const char *device_name);

// Rebuilds the CA tool's working folder and sets the modes of the certificate files.
void config_ssl_environment(void);
void on_create_https_cert(char *data);
void on_get_cert_info(char *data);
void on_download_cert_req(char *data);
void on_delete_cert_req(char *data);
void on_install_cert(char *data);
void on_delete_cert(char *data);
void on_set_https_enable(char *data);
void on_get_https_enable(char *data);
void on_get_cert_req_info(char *data);
void on_resp_create_cert(int count, const void *payload);
void on_resp_install_cert(int count, const void *payload);

#pragma once
// The network module: time, interfaces, ports and push messages, dial-up, dynamic DNS,
// mail, multicast, default route, SNMP and the small read-only pages.

#include <json-c/json.h>

#include <cstdint>

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(network, on_network_ipc_callback)

// Handlers.
void on_get_time_info(char *data);
void on_set_time_info(char *data);
void on_get_pppoe_info(char *data);
void on_set_pppoe_info(char *data);
void on_get_ddns_info(char *data);
void on_set_ddns_info(char *data);
void on_get_ddns_status(char *data);
void on_get_email_info(char *data);
void on_set_email_info(char *data);
void on_test_email(char *data);
void on_get_network_info(char *data);
void on_set_network_info(char *data);
void on_restart_network(char *data);
void on_get_network_mode(char *data);
void on_get_mac0(char *data);
void on_get_port_info(char *data);
void on_set_port_info(char *data);
void on_get_poe_max(char *data);
void on_ip_conflict(char *data);
void on_ip_conflict_by_dev(char *data);
void on_get_snmp_info(char *data);
void on_set_snmp_info(char *data);
void on_get_access_info(char *data);
void on_cgi_set_default_route(char *data);
void on_cgi_get_multicast(char *data);
void on_cgi_set_multicast(char *data);

// Decoders (record count, payload).
void on_set_systime_cb(int count, const void *payload);
void on_cgi_set_default_route_cb(int count, const void *payload);
void on_cgi_set_multicast_cb(int count, const void *payload);
void on_ip_conflict_cb(int count, const void *payload);
void on_get_ddns_status_cb(int count, const void *payload);
void on_test_email_cb(int count, const void *payload);

// Checks of the setting bodies: 0 when obj passes, else -1.
int check_time_info(json_object *obj);
int check_network_info(json_object *obj);
int check_port_info(json_object *obj);
int check_pppoe_info(json_object *obj);
int check_ddns_info(json_object *obj);
int check_email_info(json_object *obj);

// 1 when a changed port is reserved for the PoE cameras or already listened on.
int net_port_refused(int new_port, int stored_port);

// For decoders: answers {key: value} as JSON (the JSON error when no object can be made)
// and sets the callback flag to 1.
void net_answer_key_done(const char *key, int32_t value);

// Sync interval values and their index 0..8 on the time page.
int minutes_to_interval_index(int minutes);
int interval_index_to_minutes(int index);

// The MAC text with ":" after every second character that a letter or digit follows.
void net_mac_with_colons(const char *mac, char out[32]);

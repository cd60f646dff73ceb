/*
 * Most pages here take two steps: a handler sends a request code, and the decoder with the same
 * name plus _cb receives the answer's record count and payload and writes the JSON. The
 * storage-group handler has no decoder because it answers directly from the database, and
 * on_status_noop neither sends nor answers anything.
 */
#pragma once
// The status module: read-only status pages and the packet capture.

#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(status, on_status_ipc_callback)

// Handlers.
void on_get_network_status(char *data);
void on_get_network_traffic(char *data);
void on_get_camera_status(char *data);
void on_get_event_status(char *data);
void on_status_noop(char *data);
void on_start_packet_capture(char *data);
void on_stop_packet_capture(char *data);
void on_download_packet_capture(char *data);
void on_get_usage_summary(char *data);
void on_get_channel_support_info(char *data);
void on_get_storage_group_info(char *data);
void on_cgi_get_online_user_status(char *data);

// Decoders (record count, payload).
void on_cgi_get_online_user_status_cb(int count, const void *payload);
void on_get_channel_support_info_cb(int count, const void *payload);
void on_get_camera_status_cb(int count, const void *payload);
void on_get_network_status_cb(int count, const void *payload);
void on_get_network_traffic_cb(int count, const void *payload);
void on_get_event_status_cb(int count, const void *payload);
void on_get_usage_summary_cb(int count, const void *payload);

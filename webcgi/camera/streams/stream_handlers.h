#pragma once
// Handlers and decoders of camera streams, the recording calendar and camera readdressing.

#include "webcgi/camera/streams/stream_records.h"
#include "webcgi/frontend/handler.h"

// The 64-character channel text of a mask ("1" at n for bit n).
void cam_mask_text(uint64_t mask, char (&text)[64 + 1]);

void on_get_ipc_stream(char *data);
void on_set_ipc_stream(char *data);
void on_set_ipc_stream_batch(char *data);
void on_get_record_calendar(char *data);
void on_set_ipc_network(char *data);
void on_set_ipc_network_batch(char *data);
void on_get_ipc_network_batch_result(char *data);

// Request readers, exposed for the fuzz target: 0, or -1 when refused.
int check_ipc_stream_info(json_object *req);
int check_record_calendar_info(json_object *req);
int check_ipc_network_info(json_object *req);
enum class stream_set : uint8_t { one, batch };
int cam_build_stream_change(json_object *req, stream_set kind, ipc_stream_change *rec);
int cam_build_calendar(json_object *req, record_calendar_req *rec);
int cam_build_network_change(json_object *req, ipc_network_change *rec);

void on_get_ipc_stream_cb(int count, const void *payload);
void on_set_ipc_stream_cb(int count, const void *payload);
void on_get_record_calendar_cb(int count, const void *payload);
void on_get_record_calendar_mask_cb(int count, const void *payload);
void on_set_ipc_network_cb(int count, const void *payload);
void on_get_ipc_network_batch_result_cb(int count, const void *payload);

void on_start_ipc_upgrade_batch(char *data);
void on_ipc_upgrade_batch_upload(char *data);
void on_start_ipc_online_upgrade_batch(char *data);
void on_stop_ipc_upgrade_batch(char *data);
void on_ipc_upgrade_upload_done(char *data);
// An image address in the form the recorder's own online upgrade takes: http:// or
// https://, printable, no blanks, at most 127 characters.
bool cam_upgrade_url_ok(const char *url);
int cam_build_upgrade(json_object *req, camera_batch_upgrade_req *rec);
int cam_build_online_upgrade(json_object *req, camera_batch_upgrade_req *rec);

void on_ipc_upgrade_batch_upload_cb(int count, const void *payload);
void on_start_ipc_online_upgrade_batch_cb(int count, const void *payload);

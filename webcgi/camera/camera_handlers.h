#pragma once
// Camera module: the handlers and decoders its tables name, and the helpers they share.

#include <json-c/json.h>

#include "webcgi/camera/camera_records.h"
#include "webcgi/frontend/handler.h"

// Camera row and channel list.
void on_get_ipc_info(char *data);
void on_get_ipc_list(char *data);
void on_get_ipc_list2(char *data);
void on_get_ipc_names(char *data);
void on_web_get_channels_model(char *data);
void on_get_ipc_list_cb(int count, const void *records);
void on_web_get_channels_model_cb(int count, const void *records);

// Add, edit, delete.
int check_digital_channel(json_object *request);
void on_add_ipc(char *data);
void on_edit_ipc(char *data);
void on_delete_ipc(char *data);
// Fills the detail of a camera change from the stored row.
void camera_fill_op_detail(camera_op_detail *detail, const camera_param *row, int param_type);
// Notice 1203 and the operation-log record "change" that every change of a row ends with.
void camera_changed_tail(const camera_param *row);

// Login, transport and PoE queries.
int check_ipc_login_info(json_object *request);
void on_get_poe_password(char *data);
void on_set_ipc_login(char *data);
void on_get_max_poe_num(char *data);
void on_set_ipc_transport(char *data);

// Search and connection tests.
int check_ipc_test_info(json_object *request);
int has_non_ascii_char(const char *text, int length);
void on_search_ipc(char *data);
void on_get_ipc_protocols(char *data);
void on_test_ipc(char *data);
void on_test_ipc_http(char *data);
void on_get_ipv6_support(char *data);
void on_search_ipc_cb(int count, const void *records);
void on_test_ipc_cb(int count, const void *status);

// The platform query whether the recorder has an IPv6 address.
int net_is_haveipv6(void);

#pragma once
// Handlers and decoders of the log, maintenance, general-settings, upgrade, UPnP and
// automatic-reboot rows of the system module.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "webcgi/system/maintenance/maint_records.h"

// Operation log.
void on_get_log_info(char *data);
void on_download_logfile(char *data);
void on_get_log_details(char *data);
void on_check_download_log(char *data);
void on_get_log_type_list(char *data);
void on_log_search_info_cb(int count, const void *payload);
void on_log_web_export_info_cb(int count, const void *payload);
void on_log_web_get_log_detail_cb(int count, const void *payload);
int check_log_search_param(json_object *obj);
int log_main_type_to_index(int main_type);
// The client address as shown: an IPv4-mapped address without "::ffff:", a zone cut off.
std::string log_short_address(const char *ip);
// One CSV field (RFC 4180): quoted when it holds a comma, quote, CR or LF (always when
// quote_always), inner quotes doubled.
std::string csv_field(const char *text, bool quote_always);
// Streams the rows of a core export file to out; returns the rows written.
int log_export_rows(FILE *in, FILE *out);
// The detail answer's text: up to the payload's first NUL.
std::string log_detail_text(const void *payload, size_t len);
// Reads "Y-m-d H:M:S" (sep ' ') or "Y-m-dTH:M:S" (sep 'T') as local time; -1 when it does
// not parse.
int log_parse_time(const char *text, char sep, int32_t *out);
// Sub-type expansion of an operation-log export (three bit sets over the bases 101, 131, 200).
void log_expand_sub_types(log_search_req *req);

// Maintenance.
void on_restart_device(char *data);
void on_get_restart_state(char *data);
void on_restore_device(char *data);
void on_export_config(char *data);
void on_import_config(char *data);
void on_get_system_info(char *data);
void on_set_system_info(char *data);
void on_download_config(char *data);
void on_get_system_info_cb(int count, const void *payload);
int check_system_info(json_object *obj);
int read_uptime_text(char *buffer, int size);
// The uptime text shortened in place; 0 when shortened, -1 when left.
int uptime_shorten(char *text);
void repair_motion_defaults(void);

// General settings and retention.
void on_get_general_info(char *data);
void on_set_general_info(char *data);
void on_get_auto_maintenance(char *data);
void on_set_auto_maintenance(char *data);
int check_general_info(json_object *obj);
int check_auto_maintenance(json_object *obj);

// Firmware upgrades.
void on_upgrade_system(char *data);
void on_clean_upgrade_files(char *data);
void on_upgrade_camera(char *data);
void on_start_upgrade_camera(char *data);
void on_stop_upgrade_camera(char *data);
void on_get_online_upgrade(char *data);
void on_del_online_upgrade(char *data);
void on_check_nvr_online_upgrade(char *data);
void on_nvr_online_upgrade(char *data);
void on_check_ipc_online_upgrade(char *data);
void on_cgi_upgrade_system_init(char *data);
void on_check_nvr_online_upgrade_cb(int count, const void *payload);
void on_get_online_upgrade_cb(int count, const void *payload);
void on_del_online_upgrade_cb(int count, const void *payload);
void on_start_upgrade_camera_cb(int count, const void *payload);
void on_check_ipc_online_upgrade_cb(int count, const void *payload);
// 0 when url may go to the core service: http:// or https://, printable, no blanks, <= 127.
int upgrade_url_valid(const char *url);

// UPnP, maintenance flags, automatic reboot.
void on_get_upnp_port_info(char *data);
void on_set_upnp_port_info(char *data);
void on_clear_fs_dbup_flag(char *data);
void on_clear_permission_update_flag(char *data);
void on_get_auto_reboot(char *data);
void on_set_auto_reboot(char *data);

// A host name holds only letters, digits, "." and "-" (it reaches DHCP and the core's
// configuration files as it stands).
bool maint_host_name_ok(const char *name);
// A "0"/"1" text as a channel mask: bit n for "1" at n; the first other character ends it.
uint64_t maint_mask_from_bits(const char *text);

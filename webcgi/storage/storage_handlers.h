#pragma once
// Handlers, checks and decoders of the storage module.

#include <json-c/json.h>

// Disk list, properties, format and RAID.
void on_get_disk_info(char *data);
void on_set_disk_info(char *data);
void on_format_disk(char *data);
void on_get_format_progress(char *data);
void on_create_raid(char *data);
void on_remove_raid(char *data);
void on_set_hot_space(char *data);
void on_get_raid_mode(char *data);
void on_set_raid_mode(char *data);
// 0 when the input passes, else -1.
int check_disk_info(json_object *obj);
int check_raid_info(json_object *obj);

// Decoders.
void on_get_storage_info_cb(int count, const void *payload);
void on_format_disk_cb(int count, const void *payload);
void on_create_raid_cb(int count, const void *payload);
// Also the decoder of a network disk's removal (answer 8496).
void on_remove_raid_cb(int count, const void *payload);
void on_create_space_cb(int count, const void *payload);
void on_remove_space_cb(int count, const void *payload);
void on_rebuild_raid_cb(int count, const void *payload);

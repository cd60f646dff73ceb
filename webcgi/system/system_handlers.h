#pragma once
// Handlers and decoders of the system module's tables.

#include <json-c/json.h>

#include <cstdint>

// Users and PoE camera passwords.
void on_get_user_list(char *data);
void on_add_new_user(char *data);
void on_set_user_info(char *data);
void on_del_user_info(char *data);
void on_cgi_set_user_info(char *data);
void on_modify_poe_camera_pwd(char *data);
void on_notify_poe_camera_pwd(char *data);
void on_modify_poe_camera_pwd_cb(int count, const void *payload);
int check_add_new_user(json_object *obj);
int check_del_user_info(json_object *obj);
// Adds ten right words under their keys to an answer.
void user_put_rights(json_object *obj, const char *const keys[10], const int32_t words[10]);

// Login, logout and the mail-link login.
void on_user_login(char *data);
void on_user_logout(char *data);
void on_user_login_from_mail(char *data);
void on_user_login_from_mail_cb(int count, const void *payload);
int config_ssl_params(void);

// The recorder-upgrade status becomes the flag: 0 (and 1) read as success.
void on_recorder_upgrade_status_cb(int count, const void *payload);

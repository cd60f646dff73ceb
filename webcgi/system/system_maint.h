#pragma once
// Handlers and decoders of the system module's maintenance resources: language files,
// "/vb.htm" options, OEM package and users, download stub, camera address assignment,
// access filter, diagnostic package and alarm audio files.

#include <json-c/json.h>

#include <cstddef>
#include <cstdint>

// Language files.
void on_get_lang_json(char *data);
void on_change_language(char *data);
void on_upload_temp_file(char *data);
int check_language_list(const char *text);
// The value after "name=" in a query, up to "&" or the end, cut to size less one; "" when
// the name does not occur.
void lang_query_value(const char *text, const char *name, char *out, size_t size);

// "/vb.htm".
void on_http_option(char *data);

// OEM package, OEM users, download stub, camera addresses.
void on_upload_oem(char *data);
void on_get_oem_user_list(char *data);
void on_download_stub(char *data);
void on_set_camera_ip_batch(char *data);

// Access filter and diagnostics.
void on_get_access_filter(char *data);
void on_set_access_filter(char *data);
void on_export_diagnosis(char *data);
void on_export_diagnosis_cb(int count, const void *payload);
void on_download_diagnosis(char *data);

// Alarm audio files.
void on_get_audio_file_list(char *data);
void on_get_audio_file_list_cb(int count, const void *payload);
void on_upload_audio_file(char *data);
void on_add_audio_file(char *data);
void on_del_audio_file(char *data);
void on_edit_audio_file(char *data);
void on_audio_file_action(char *data);

// Text checks of names that reach paths and headers: a control byte anywhere; a non-empty
// text of only letters, digits and the bytes of extra.
bool maint_has_control(const char *s);
bool maint_name_of(const char *s, const char *extra);


#pragma once
// Handlers and decoders of the video analytics pages and the smart-event action pages.

// Camera analytics settings through the core service.
void on_get_vca_region(char *data);
void on_set_vca_region(char *data);
void on_get_vca_motion(char *data);
void on_set_vca_motion(char *data);
void on_get_vca_tamper(char *data);
void on_set_vca_tamper(char *data);
void on_get_vca_line(char *data);
void on_set_vca_line(char *data);
void on_get_vca_loitering(char *data);
void on_set_vca_loitering(char *data);
void on_get_vca_human(char *data);
void on_set_vca_human(char *data);
void on_get_vca_people(char *data);
void on_set_vca_people(char *data);
void on_get_vca_settings(char *data);
void on_set_vca_settings(char *data);
void on_vca_clear_people_count(char *data);
void on_get_vca_support(char *data);
void on_get_vca_leftremove(char *data);
void on_set_vca_leftremove(char *data);

void on_get_vca_region_cb(int count, const void *payload);
void on_get_vca_motion_cb(int count, const void *payload);
void on_get_vca_tamper_cb(int count, const void *payload);
void on_get_vca_line_cb(int count, const void *payload);
void on_get_vca_loitering_cb(int count, const void *payload);
void on_get_vca_human_cb(int count, const void *payload);
void on_get_vca_people_cb(int count, const void *payload);
void on_get_vca_settings_cb(int count, const void *payload);
void on_get_vca_support_cb(int count, const void *payload);
void on_get_vca_leftremove_cb(int count, const void *payload);
void on_vca_set_result_cb(int count, const void *payload);

// Actions of one analytics kind of one channel, straight in the database.
void on_get_smart_event_schedule(char *data);
void on_set_smart_event_schedule(char *data);
void on_set_vca_allrtm_others(char *data);
void on_get_vca_common_para(char *data);

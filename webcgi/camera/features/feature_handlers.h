#pragma once
// Relays of single camera features: field maps of the record inputs, the handlers whose
// channel mask comes from a channel text, and the decoders.

#include "webcgi/camera/events/camera_events.h"
#include "webcgi/camera/features/feature_records.h"
#include "webcgi/frontend/handler.h"

extern const cgi_field_map kEventStreamReqFields;
extern const cgi_field_map kEventStreamSetFields;
extern const cgi_field_map kCustomParamFields;

void on_cgi_set_auto_tracking_status(char *data);
void on_cgi_set_watermark(char *data);
void on_cgi_set_ipc_audio_info(char *data);

// Request readers, exposed for the fuzz target: a length, or CAM_REFUSED.
int cam_build_auto_tracking(json_object *req, void *payload);
int cam_build_watermark(json_object *req, void *payload);
int cam_build_audio_set(json_object *req, void *payload);

void on_cgi_get_auto_tracking_status_cb(int count, const void *payload);
// {"res"} of the PTZ support query is the same answer.
void on_cgi_get_ipc_type_cb(int count, const void *payload);
void on_cgi_get_watermark_cb(int count, const void *payload);
void on_cgi_get_ipc_event_stream_cb(int count, const void *payload);
void on_cgi_get_ipc_lpr_night_mode_cb(int count, const void *payload);
void on_cgi_get_ipc_audio_info_cb(int count, const void *payload);
void on_cgi_set_ipc_audio_info_cb(int count, const void *payload);
void on_cgi_get_ipc_system_info_cb(int count, const void *payload);
void on_cgi_get_ipc_custom_param_cb(int count, const void *payload);

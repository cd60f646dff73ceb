/*
 * Sends an object as JSON text, and reads a channel number, storing it only when it lies within 0
 * to QV_CAMERA_CHANNELS - 1.
 */
#include "webcgi/camera/camera.h"
#include "webcgi/camera/camera_json.h"

void cam_answer_json(json_object *obj)
{
    cgi_writeback_webserver(CGI_ANSWER_JSON, json_object_to_json_string(obj));
}

int cam_json_channel(const char *data, const char *key, int *chn)
{
    int v = -1;
    if (!data || on_cgi_get_value_by_json(data, key, &v) != 0 || v < 0 || v >= QV_CAMERA_CHANNELS)
        return -1;
    *chn = v;
    return 0;
}

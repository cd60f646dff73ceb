// Day/night templates and their schedule, and the image areas of a channel's camera
// ("/2037" to "/2040", "/2047", "/2050").

#include <cstring>

#include "webcgi/camera/params/cam_param_handlers.h"

// Ties members of a template to their JSON keys. The same rows read a request in fill_template and
// write the answer in on_get_ipc_image_day_night_cb, so a renamed key changes both directions. The
// member "used" has no row: it is set by fill_template and not taken from the page.
constexpr cgi_field kDayNightTemplateList[] = {
    CAM_INT(ipc_day_night_template, enable, "enable", 0),
    CAM_INT(ipc_day_night_template, startHour, "startHour", 0),
    CAM_INT(ipc_day_night_template, startMinute, "startMinute", 0),
    CAM_INT(ipc_day_night_template, endHour, "endHour", 0),
    CAM_INT(ipc_day_night_template, endMinute, "endMinute", 0),
    CAM_INT(ipc_day_night_template, exposureLevel, "exposureLevel", 0),
    CAM_INT(ipc_day_night_template, maxShutter, "maxShutter", 0),
    CAM_INT(ipc_day_night_template, minShutter, "minShutter", 0),
    CAM_INT(ipc_day_night_template, gainLevel, "gainLevel", 0),
    CAM_INT(ipc_day_night_template, irCutLatency, "irCutLatency", 0),
    CAM_INT(ipc_day_night_template, irCutState, "irCutState", 0),
    CAM_INT(ipc_day_night_template, irLedState, "irLedState", 0),
    CAM_INT(ipc_day_night_template, colorMode, "colorMode", 0),
};
const cgi_field_map kDayNightTemplateFields =
    cgi_fields(kDayNightTemplateList, sizeof(ipc_day_night_template));

constexpr cgi_field kDayNightSlotList[] = {
    CGI_TEXT(ipc_day_night_slot, startTime, "startTime", 0),
    CGI_TEXT(ipc_day_night_slot, endTime, "endTime", 0),
    CAM_INT(ipc_day_night_slot, templateId, "templateId", 0),
};
const cgi_field_map kDayNightSlotFields = cgi_fields(kDayNightSlotList, sizeof(ipc_day_night_slot));

// Serves both the set request and the answer. An area's number is not a row, because its place in
// the "area" array decides the slot; the answer adds it as "id".
constexpr cgi_field kAreaList[] = {
    CAM_INT(ipc_area, enable, "enable", 0), CAM_INT(ipc_area, left, "left", 0),
    CAM_INT(ipc_area, top, "top", 0),       CAM_INT(ipc_area, right, "right", 0),
    CAM_INT(ipc_area, bottom, "bottom", 0),
};
const cgi_field_map kAreaFields = cgi_fields(kAreaList, sizeof(ipc_area));

constexpr cgi_field kAreaDeleteList[] = {
    CGI_FIELD(ipc_area_delete, chan_id, "chan_id", 0, 0, 63),
    // 16 is passed on as the page sends it: the camera's own check decides.
    CGI_FIELD(ipc_area_delete, area_id, "area_id", 0, 0, CAM_AREAS),
};
const cgi_field_map kAreaDeleteFields = cgi_fields(kAreaDeleteList, sizeof(ipc_area_delete));

namespace {

// One scene of the scene form, before it is spread over the pairs.
struct scene_in {
    // The payload keeps an array per setting, indexed by scene, so a member's offset differs
    // between scene 0 and scene 1. Reading into this flat struct first lets one map serve both.
    int32_t minShutter, maxShutter, limitGain, irCutInterval, irCutStatus, irLedStatus, colorMode;
};
constexpr cgi_field kSceneList[] = {
    CAM_INT(scene_in, minShutter, "minShutter", 0),       CAM_INT(scene_in, maxShutter, "maxShutter", 0),
    CAM_INT(scene_in, limitGain, "limitGain", 0),         CAM_INT(scene_in, irCutInterval, "irCutInterval", 0),
    CAM_INT(scene_in, irCutStatus, "irCutStatus", 0),     CAM_INT(scene_in, irLedStatus, "irLedStatus", 0),
    CAM_INT(scene_in, colorMode, "colorMode", 0),
};
constexpr cgi_field_map kSceneFields = cgi_fields(kSceneList, sizeof(scene_in));

// The supplement light: top-level flags, then the members of "supplementLight" by branch.
constexpr cgi_field kSupplementFlagList[] = {
    CAM_INT(ipc_day_night_scene, isSupportSupplement, "isSupportSupplement", 0),
};
// These two flags are read from the top level of the request, not from "supplementLight", and they
// choose which of the brightness lists below is applied.
constexpr cgi_field kSupplementSupportList[] = {
    CAM_INT(ipc_day_night_scene, isSupportSupplementIrNearAndFar, "isSupportSupplementIrNearAndFar", 0),
    CAM_INT(ipc_day_night_scene, isSupportSupplementWhiteNearAndFar, "isSupportSupplementWhiteNearAndFar", 0),
};
// "type" here is the one inside "supplementLight" and sets lightType. It is separate from the
// top-level "type" that chooses between the template form and the scene form.
constexpr cgi_field kLightCommonList[] = {
    CAM_INT(ipc_day_night_scene, lightType, "type", 0),
    CAM_INT(ipc_day_night_scene, whiteLatency, "whiteLatency", 0),
    CAM_INT(ipc_day_night_scene, whiteMode, "whiteMode", 0),
    CAM_INT(ipc_day_night_scene, irMode, "irMode", 0),
};
constexpr cgi_field kWhiteNearFarList[] = {
    CAM_INT(ipc_day_night_scene, smartWhiteFarMaxBrightness, "smartWhiteFarMaxBrightness", 0),
    CAM_INT(ipc_day_night_scene, smartWhiteNearMaxBrightness, "smartWhiteNearMaxBrightness", 0),
    CAM_INT(ipc_day_night_scene, whiteFarMaxBrightness, "whiteFarMaxBrightness", 0),
    CAM_INT(ipc_day_night_scene, whiteNearMaxBrightness, "whiteNearMaxBrightness", 0),
    CAM_INT(ipc_day_night_scene, whiteFarCustomBrightness, "whiteFarCustomBrightness", 0),
    CAM_INT(ipc_day_night_scene, whiteNearCustomBrightness, "whiteNearCustomBrightness", 0),
};
// For a light without near and far parts the page sends one value under a shorter key, which goes
// into the far member. With "whiteMaxBrightness": 80, whiteFarMaxBrightness becomes 80 and
// whiteNearMaxBrightness keeps what it had.
constexpr cgi_field kWhiteSingleList[] = {
    CAM_INT(ipc_day_night_scene, smartWhiteFarMaxBrightness, "smartWhiteMaxBrightness", 0),
    CAM_INT(ipc_day_night_scene, whiteFarMaxBrightness, "whiteMaxBrightness", 0),
    CAM_INT(ipc_day_night_scene, whiteFarCustomBrightness, "whiteCustomBrightness", 0),
};
constexpr cgi_field kIrNearFarList[] = {
    CAM_INT(ipc_day_night_scene, irFarCustomBrightness, "irFarCustomBrightness", 0),
    CAM_INT(ipc_day_night_scene, irNearCustomBrightness, "irNearCustomBrightness", 0),
    CAM_INT(ipc_day_night_scene, irFarMaxBrightness, "irFarMaxBrightness", 0),
    CAM_INT(ipc_day_night_scene, irNearMaxBrightness, "irNearMaxBrightness", 0),
};
// The single infrared light takes just the custom brightness; the two maximum members are read in
// the near and far form alone.
constexpr cgi_field kIrSingleList[] = {
    CAM_INT(ipc_day_night_scene, irFarCustomBrightness, "irCustomBrightness", 0),
};
// The record size is fixed here, so a list passed in must describe members of ipc_day_night_scene.
#define SCENE_MAP(list) cgi_fields(list, sizeof(ipc_day_night_scene))

int fill_template(json_object *obj, ipc_day_night_template *t)
{
    if (cam_json_record(kDayNightTemplateFields, obj, t) != 0)
        return -1;
    // Set after the values have passed, to tell a filled template from one the request did not
    // give. Keys that are absent leave their members as they were.
    t->used = 1;
    return 0;
}

int fill_templates(json_object *req, ipc_day_night_param *p)
{
    json_object *images = qv_json_get(req, "image");
    // The place in "image" is the template number, so a null entry is skipped and those after it
    // keep their index. Entries past CAM_DAY_NIGHT_TEMPLATES are ignored, as is a missing array.
    for (size_t t = 0; t < CAM_DAY_NIGHT_TEMPLATES && t < qv_json_array_len(images); t++) {
        json_object *img = qv_json_array_get(images, t);
        if (img && fill_template(img, &p->tmpl[t]) != 0)
            return -1;
    }
    if (cam_json_int(qv_json_get(req, "hasSche"), &p->hasSche) != 0)
        return -1;
    json_object *eff = qv_json_get(req, "effective");
    for (size_t k = 0; k < CAM_DAY_NIGHT_SLOTS && k < qv_json_array_len(eff); k++) {
        json_object *slot = qv_json_array_get(eff, k);
        // Unlike the templates above, the slots end at the first null entry, and what follows it
        // is not read.
        if (!slot)
            break;
        if (cam_json_record(kDayNightSlotFields, slot, &p->effective[k]) != 0)
            return -1;
    }
    return 0;
}

// The scene form; CAM_SILENT without a usable "scenes".
int fill_scenes(json_object *req, ipc_day_night_scene *s)
{
    // The scene form is nested: "scenes": [[{...}, {...}]]. The first element must itself be a
    // non-empty array, and its elements 0 and 1 are the two scenes.
    json_object *scenes = qv_json_array_get(qv_json_get(req, "scenes"), 0);
    if (!scenes || !json_object_is_type(scenes, json_type_array) || qv_json_array_len(scenes) == 0)
        return CAM_SILENT;
    for (size_t i = 0; i < 2; i++) {
        // Zeroed on each pass, so a key missing from scene 1 becomes 0 instead of repeating the
        // value of scene 0. A missing second scene goes out as zeros too.
        scene_in in{};
        if (cam_json_record(kSceneFields, qv_json_array_get(scenes, i), &in) != 0)
            return CAM_REFUSED;
        s->used[i] = 1;
        s->minShutter[i] = in.minShutter;
        s->maxShutter[i] = in.maxShutter;
        s->limitGain[i] = in.limitGain;
        s->irCutInterval[i] = in.irCutInterval;
        s->irCutStatus[i] = in.irCutStatus;
        s->irLedStatus[i] = in.irLedStatus;
        s->colorMode[i] = in.colorMode;
    }
    if (cgi_fields_from_json(SCENE_MAP(kSupplementFlagList), req, s) != 0)
        return CAM_REFUSED;
    // Any value other than 1 ends the form successfully here, with the light members left
    // untouched and "supplementLight" not looked at.
    if (s->isSupportSupplement != 1)
        return 0;
    json_object *light = qv_json_get(req, "supplementLight");
    if (cgi_fields_from_json(SCENE_MAP(kSupplementSupportList), req, s) != 0 ||
        cam_json_record(SCENE_MAP(kLightCommonList), light, s) != 0)
        return CAM_REFUSED;
    // White and infrared choose their list separately, so a camera may send near and far values
    // for one and a single value for the other. A missing "supplementLight" changes nothing and is
    // no error.
    int rc = s->isSupportSupplementWhiteNearAndFar == 1 ? cam_json_record(SCENE_MAP(kWhiteNearFarList), light, s)
                                                         : cam_json_record(SCENE_MAP(kWhiteSingleList), light, s);
    if (rc == 0)
        rc = s->isSupportSupplementIrNearAndFar == 1 ? cam_json_record(SCENE_MAP(kIrNearFarList), light, s)
                                                      : cam_json_record(SCENE_MAP(kIrSingleList), light, s);
    // A reader fails with a plain -1, while the callers tell refusal from silence by the named
    // codes, so the failure is translated here.
    return rc == 0 ? 0 : CAM_REFUSED;
}

} // namespace

int cam_build_day_night_template(json_object *req, void *payload)
{
    // Fills one template of one channel. The payload has room for all templates, but just the slot
    // named by "id" is written and marked used.
    auto *p = static_cast<ipc_day_night_param *>(payload);
    int32_t t = 0;
    // Both numbers are checked before use, since t indexes p->tmpl. An absent "id" leaves t at 0
    // and so selects the first template.
    if (cam_json_int(qv_json_get(req, "channel"), &p->channel) != 0 || p->channel < 0 || p->channel > 63 ||
        cam_json_int(qv_json_get(req, "id"), &t) != 0 || t < 0 || t >= CAM_DAY_NIGHT_TEMPLATES)
        return CAM_REFUSED;
    if (fill_template(req, &p->tmpl[t]) != 0)
        return CAM_REFUSED;
    return sizeof *p;
}

int cam_build_day_night(json_object *req, void *payload)
{
    // Builds either form into the same buffer and returns the same length for both, so "type" is
    // what tells the forms apart. A type other than 0 or 1 goes out without form data.
    auto *p = static_cast<ipc_day_night_param *>(payload);
    if (cam_json_int(qv_json_get(req, "type"), &p->type) != 0)
        return CAM_REFUSED;
    if (p->type == 0)
        return fill_templates(req, p) == 0 ? static_cast<int>(sizeof *p) : CAM_REFUSED;
    if (p->type == 1) {
        ipc_day_night_scene s;
        // The buffer is copied out and back because the scene form has its own layout over the
        // same bytes. The first copy carries along the type already stored. The scene record must
        // not grow beyond ipc_day_night_param, or the copies would run past the payload.
        std::memcpy(&s, p, sizeof s);
        int rc = fill_scenes(req, &s);
        // Refusal and silence both leave before the copy back, so a half-read scene does not reach
        // the payload.
        if (rc < 0)
            return rc;
        std::memcpy(p, &s, sizeof s);
    }
    return sizeof *p;
}

void on_set_ipc_image_day_night_template(char *data)
{
    // No core answer is awaited, so "OK" tells the page that the request was sent, not that the
    // camera applied it.
    static constexpr cgi_relay relay = {
        .dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_DAY_NIGHT_SET, .input = relay_input::built,
        .wait = relay_wait::nowait, .builder = cam_build_day_night_template, .size = sizeof(ipc_day_night_param),
        .refusal = CGI_ANSWER_JSON, .sent = "OK"};
    cgi_relay_run(relay, data);
}

void on_set_ipc_image_day_night(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    ipc_day_night_param p;
    // The readers leave absent keys untouched, so the zeroes set here are what is sent for them.
    // This also clears any padding in the record.
    std::memset(&p, 0, sizeof p);
    int32_t chn[CAM_CHANNEL_LIST];
    // Entries outside 0 to 63 are dropped: "cnt" 3 with "chnid" [3, 70, 5] gives 3 and 5, so n is
    // 2. With n at 0 no request is sent, yet "OK" is still written.
    int n = cam_pick_channels(req.get(), chn);
    int len = n < 0 ? CAM_REFUSED : cam_build_day_night(req.get(), &p);
    if (len == CAM_REFUSED) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The remaining negative code is CAM_SILENT, for which this handler writes nothing.
    if (len < 0)
        return;
    // One request per channel, same record: each is answered "OK" only once.
    for (int i = 0; i < n; i++) {
        // Written after the build, when p may hold the scene form, so the channel must lie at the
        // same offset in both layouts.
        p.channel = chn[i];
        cgi_core_notify(on_camera_ipc_callback, REQ_CAMERA_DAY_NIGHT_SET, &p, len);
    }
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

int cam_build_area_set(json_object *req, void *payload)
{
    auto *s = static_cast<ipc_area_set *>(payload);
    if (cam_json_int(qv_json_get(req, "enable"), &s->enable) != 0)
        return CAM_REFUSED;
    json_object *areas = qv_json_get(req, "area");
    // The array index picks the slot, and a shorter list leaves the remaining areas as they were.
    // One bad value refuses the whole request.
    for (size_t a = 0; a < CAM_AREAS && a < qv_json_array_len(areas); a++)
        if (cam_json_record(kAreaFields, qv_json_array_get(areas, a), &s->area[a]) != 0)
            return CAM_REFUSED;
    int n = cam_pick_channels(req, s->channel);
    if (n < 0)
        return CAM_REFUSED;
    // Tells how many entries at the front of channel were filled. The list travels inside the
    // record, so one request covers all the channels, unlike the day/night set.
    s->count = n;
    return sizeof *s;
}

void on_set_ipc_areas(char *data)
{
    static constexpr cgi_relay relay = {
        .dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_AREA_SET, .input = relay_input::built,
        .wait = relay_wait::nowait, .builder = cam_build_area_set, .size = sizeof(ipc_area_set),
        .refusal = CGI_ANSWER_JSON, .sent = "OK"};
    cgi_relay_run(relay, data);
}

void on_get_ipc_image_day_night_cb(int count, const void *payload)
{
    ipc_day_night_param p;
    if (!cgi_first_record(count, payload, &p))
        return;
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    // Lists every slot, whether or not it is marked used. "id" is the slot index, the same number
    // that cam_build_day_night_template expects back.
    for (int t = 0; list && t < CAM_DAY_NIGHT_TEMPLATES; t++) {
        json_object *o = json_object_new_object();
        if (!o)
            break;
        cgi_put_int(o, "id", t);
        cgi_fields_to_json(kDayNightTemplateFields, &p.tmpl[t], o);
        json_object_array_add(list, o);
    }
    // The list now belongs to obj, as each o came to belong to the list, so releasing obj frees
    // the whole tree.
    json_object_object_add(obj.get(), "image", list);
    cgi_answer_json_done(obj.get(), 1);
}

void on_get_ipc_areas_cb(int count, const void *payload)
{
    ipc_area_info info;
    if (!cgi_first_record(count, payload, &info))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "enable", info.enable);
    cgi_put_text(obj.get(), "sdkversion", info.sdkversion);
    json_object *list = json_object_new_array();
    // Unused areas are listed as well, so "id" matches the index that cam_build_area_set uses for
    // the same area.
    for (int a = 0; list && a < CAM_AREAS; a++) {
        json_object *o = json_object_new_object();
        if (!o)
            break;
        cgi_put_int(o, "id", a);
        cgi_fields_to_json(kAreaFields, &info.area[a], o);
        json_object_array_add(list, o);
    }
    json_object_object_add(obj.get(), "area", list);
    cgi_answer_json_done(obj.get(), 1);
}

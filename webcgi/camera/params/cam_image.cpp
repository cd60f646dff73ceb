// Image enhancement and display of a channel's camera ("/2019" to "/2022"). A field whose
// read key and set key differ has one row of each in its record's map.

#include <cstring>

#include "webcgi/camera/params/cam_param_handlers.h"

// Direction flags for the tables below: an OUT_ONLY row appears in the answer and is ignored in a
// set request, an IN_ONLY row is the reverse, and 0 works both ways.
#define OUT_ONLY CGI_FIELD_OUT
#define IN_ONLY CGI_FIELD_IN

// One table serves the type 0 set request and the answer. Since aflevel is answered as
// "wdraflevel" but set as "aflevel", a page that sends an answer back unchanged does not set it.
// Rows marked OUT_ONLY, such as dismode and exposurectrl, cannot be changed through this form even
// when their keys are present.
constexpr cgi_field kEnhancementList[] = {
    CAM_INT(ipc_image_enhancement, smartir, "smartir", 0),
    CAM_INT(ipc_image_enhancement, whiteblance, "whiteblance", 0),
    CAM_INT(ipc_image_enhancement, focusmode, "focusmode", 0),
    CAM_INT(ipc_image_enhancement, antiblurry, "antiblurry", 0),
    CAM_INT(ipc_image_enhancement, wdrenable, "wdrenable", 0),
    CAM_INT(ipc_image_enhancement, wdrlevel, "wdrlevel", 0),
    CAM_INT(ipc_image_enhancement, wdrstarthour, "wdrstarthour", 0),
    CAM_INT(ipc_image_enhancement, wdrstartminute, "wdrstartminute", 0),
    CAM_INT(ipc_image_enhancement, wdrstophour, "wdrstophour", 0),
    CAM_INT(ipc_image_enhancement, wdrstopminute, "wdrstopminute", 0),
    CAM_INT(ipc_image_enhancement, regiontype, "regiontype", 0),
    CAM_INT(ipc_image_enhancement, hlcmode, "hlcmode", 0),
    CAM_INT(ipc_image_enhancement, exclude, "exclude", 0),
    CAM_INT(ipc_image_enhancement, exposemode, "exposemode", 0),
    CGI_TEXT(ipc_image_enhancement, exposeregion, "exposeregion", 0),
    CAM_INT(ipc_image_enhancement, modelType, "modelType", IN_ONLY),
    CAM_INT(ipc_image_enhancement, imageschemode, "imageschemode", 0),
    CAM_INT(ipc_image_enhancement, hlcday, "hlcday", 0),
    CAM_INT(ipc_image_enhancement, hlcnight, "hlcnight", 0),
    CAM_INT(ipc_image_enhancement, redgain, "redgain", 0),
    CAM_INT(ipc_image_enhancement, bluegain, "bluegain", 0),
    CAM_INT(ipc_image_enhancement, defogmode, "defogmode", 0),
    CAM_INT(ipc_image_enhancement, defoglevel, "defoglevel", 0),
    CAM_INT(ipc_image_enhancement, dismode, "dismode", OUT_ONLY),
    CAM_INT(ipc_image_enhancement, exposetime, "exposetime", 0),
    CAM_INT(ipc_image_enhancement, exposegain, "exposegain", 0),
    CAM_INT(ipc_image_enhancement, aflevel, "wdraflevel", OUT_ONLY),
    CAM_INT(ipc_image_enhancement, aflevel, "aflevel", IN_ONLY),
    CAM_INT(ipc_image_enhancement, hlclevel, "hlclevel", 0),
    CAM_INT(ipc_image_enhancement, exposurectrl, "exposurectrl", OUT_ONLY),
    CAM_INT(ipc_image_enhancement, enblur, "enblur", 0),
    CAM_INT(ipc_image_enhancement, deblur, "deblur", 0),
    CGI_TEXT(ipc_image_enhancement, sdkversion, "sdkversion", OUT_ONLY),
    CAM_INT(ipc_image_enhancement, lensType, "lensType", 0),
    CAM_INT(ipc_image_enhancement, reduceVideoStuttering, "reduceVideoStuttering", 0),
};
const cgi_field_map kEnhancementFields = cgi_fields(kEnhancementList, sizeof(ipc_image_enhancement));

// Rows for the scene form of the enhancement set. Its keys differ from the flat form, as "wdrMode"
// against "wdrenable", and its members follow another layout over the same block, so the two maps
// are not interchangeable.
constexpr cgi_field kEnhancementSceneList[] = {
    CAM_INT(ipc_enhancement_scene, irBalanceMode, "irBalanceMode", 0),
    CAM_INT(ipc_enhancement_scene, reduceMotionBlur, "reduceMotionBlur", 0),
    CAM_INT(ipc_enhancement_scene, deblur, "deblur", 0),
    CAM_INT(ipc_enhancement_scene, defogMode, "defogMode", 0),
    CAM_INT(ipc_enhancement_scene, antiFogIntensity, "antiFogIntensity", 0),
    CAM_INT(ipc_enhancement_scene, whitebalanceMode, "whitebalanceMode", 0),
    CAM_INT(ipc_enhancement_scene, whitebalanceRedGain, "whitebalanceRedGain", 0),
    CAM_INT(ipc_enhancement_scene, whitebalanceBlueGain, "whitebalanceBlueGain", 0),
    CAM_INT(ipc_enhancement_scene, exposureMode, "exposureMode", 0),
    CAM_INT(ipc_enhancement_scene, exposureTime, "exposureTime", 0),
    CAM_INT(ipc_enhancement_scene, exposureGain, "exposureGain", 0),
    CAM_INT(ipc_enhancement_scene, blcRegion, "blcRegion", 0),
    CAM_INT(ipc_enhancement_scene, blcRegionRange, "blcRegionRange", 0),
    CGI_TEXT(ipc_enhancement_scene, blcRegionArea, "blcRegionArea", 0),
    CAM_INT(ipc_enhancement_scene, wdrMode, "wdrMode", 0),
    CAM_INT(ipc_enhancement_scene, wdrStartHour, "wdrStartHour", 0),
    CAM_INT(ipc_enhancement_scene, wdrStartMin, "wdrStartMin", 0),
    CAM_INT(ipc_enhancement_scene, wdrEndHour, "wdrEndHour", 0),
    CAM_INT(ipc_enhancement_scene, wdrEndMin, "wdrEndMin", 0),
    CAM_INT(ipc_enhancement_scene, wdrLevel, "wdrLevel", 0),
    CAM_INT(ipc_enhancement_scene, hlcMode, "hlcMode", 0),
    CAM_INT(ipc_enhancement_scene, hlcLevel, "hlcLevel", 0),
};
const cgi_field_map kEnhancementSceneFields =
    cgi_fields(kEnhancementSceneList, sizeof(ipc_enhancement_scene));

// Display settings of the flat form, for set and answer. whiteLedLevel is answered as
// "smartwhitestrength" and set under its own name. The whiteled rows near the end are accepted in
// a set request but not reported, while details such as sensortype and softversion are reported
// but not accepted.
constexpr cgi_field kDisplayList[] = {
    CAM_INT(ipc_image_display, colorkiller, "colorkiller", 0),
    CAM_INT(ipc_image_display, modestarthour, "modestarthour", 0),
    CAM_INT(ipc_image_display, modestartminute, "modestartminute", 0),
    CAM_INT(ipc_image_display, modestophour, "modestophour", 0),
    CAM_INT(ipc_image_display, modestopminute, "modestopminute", 0),
    CAM_INT(ipc_image_display, exposurectrl, "exposurectrl", 0),
    CAM_INT(ipc_image_display, lighttype, "lighttype", 0),
    CAM_INT(ipc_image_display, mirctrl, "mirctrl", 0),
    CAM_INT(ipc_image_display, localdisplay, "localdisplay", 0),
    CAM_INT(ipc_image_display, ircutaddaytonight, "ircutaddaytonight", 0),
    CAM_INT(ipc_image_display, ircutadnighttoday, "ircutadnighttoday", 0),
    CAM_INT(ipc_image_display, corridormode, "corridormode", 0),
    CAM_INT(ipc_image_display, imagerotation, "imagerotation", 0),
    CAM_INT(ipc_image_display, saveCorridor, "saveCorridor", IN_ONLY),
    CAM_INT(ipc_image_display, smartIRType, "smartIRType", 0),
    CAM_INT(ipc_image_display, nearIRLevel, "nearIRLevel", 0),
    CAM_INT(ipc_image_display, farIRLevel, "farIRLevel", 0),
    CAM_INT(ipc_image_display, midIRLevel, "midIRLevel", 0),
    CAM_INT(ipc_image_display, lencorrect, "lencorrect", 0),
    CAM_INT(ipc_image_display, smartIrMath, "smartIrMath", OUT_ONLY),
    CAM_INT(ipc_image_display, smartIrLimit, "smartIrLimit", OUT_ONLY),
    CGI_TEXT(ipc_image_display, chipninterface, "chipninterface", OUT_ONLY),
    CAM_INT(ipc_image_display, nearSmartirValue, "nearSmartirValue", OUT_ONLY),
    CAM_INT(ipc_image_display, farSmartirValue, "farSmartirValue", OUT_ONLY),
    CAM_INT(ipc_image_display, midSmartirValue, "midSmartirValue", OUT_ONLY),
    CAM_INT(ipc_image_display, lenCorrectType, "lenCorrectType", OUT_ONLY),
    CAM_INT(ipc_image_display, fovadjust, "fovadjust", 0),
    CGI_TEXT(ipc_image_display, sensortype, "sensortype", OUT_ONLY),
    CGI_TEXT(ipc_image_display, productmodel, "productmodel", OUT_ONLY),
    CGI_TEXT(ipc_image_display, softversion, "softversion", OUT_ONLY),
    CAM_INT(ipc_image_display, smokeddomecover, "smokeddomecover", 0),
    CAM_INT(ipc_image_display, whiteLedLevel, "smartwhitestrength", OUT_ONLY),
    CAM_INT(ipc_image_display, whiteLedLevel, "whiteLedLevel", IN_ONLY),
    CAM_INT(ipc_image_display, dnRefocus, "dnRefocus", 0),
    CGI_TEXT(ipc_image_display, sdkversion, "sdkversion", OUT_ONLY),
    CAM_INT(ipc_image_display, structuretype, "structuretype", OUT_ONLY),
    CAM_INT(ipc_image_display, keepCorrectAspectRatio, "keepCorrectAspectRatio", 0),
    CAM_INT(ipc_image_display, dayNightSens, "dayNightSens", 0),
    CAM_INT(ipc_image_display, nightDaySens, "nightDaySens", 0),
    CAM_INT(ipc_image_display, zoomLimit, "zoomLimit", 0),
    CAM_INT(ipc_image_display, whiteledLightCtrl, "whiteledLightCtrl", IN_ONLY),
    CAM_INT(ipc_image_display, whiteledSensitivity, "whiteledSensitivity", IN_ONLY),
    CAM_INT(ipc_image_display, whiteledDelay, "whiteledDelay", IN_ONLY),
    CAM_INT(ipc_image_display, whiteledStart, "whiteledStart", IN_ONLY),
    CAM_INT(ipc_image_display, whiteledStop, "whiteledStop", IN_ONLY),
    CAM_INT(ipc_image_display, whiteledBrightnessCtrl, "whiteledBrightnessCtrl", IN_ONLY),
    CAM_INT(ipc_image_display, whiteledBrightness, "whiteledBrightness", IN_ONLY),
};
const cgi_field_map kDisplayFields = cgi_fields(kDisplayList, sizeof(ipc_image_display));

// Rows for the scene form of the display set. Start and end of the night are separate hour and
// minute integers, and no row checks them against one another.
constexpr cgi_field kDisplaySceneList[] = {
    CAM_INT(ipc_display_scene, powerlineFreq, "powerlineFreq", 0),
    CAM_INT(ipc_display_scene, dnMode, "dnMode", 0),
    CAM_INT(ipc_display_scene, d2nSensitivity, "d2nSensitivity", 0),
    CAM_INT(ipc_display_scene, n2dSensitivity, "n2dSensitivity", 0),
    CAM_INT(ipc_display_scene, nightStartHour, "nightStartHour", 0),
    CAM_INT(ipc_display_scene, nightStartMinute, "nightStartMinute", 0),
    CAM_INT(ipc_display_scene, nightEndHour, "nightEndHour", 0),
    CAM_INT(ipc_display_scene, nightEndMinute, "nightEndMinute", 0),
    CAM_INT(ipc_display_scene, smartIrMode, "smartIrMode", 0),
    CAM_INT(ipc_display_scene, irLedLevel, "irLedLevel", 0),
    CAM_INT(ipc_display_scene, imageRotation, "imageRotation", 0),
};
const cgi_field_map kDisplaySceneFields = cgi_fields(kDisplaySceneList, sizeof(ipc_display_scene));

namespace {

// The first element of "scenes" as an object, null when there is none.
json_object *first_scene(json_object *req)
{
    // Here "scenes" holds an object directly, as in "scenes": [{...}], whereas the day/night form
    // nests a second array. An array in first place therefore counts as no scene, and further
    // elements are not read.
    json_object *scene = qv_json_array_get(qv_json_get(req, "scenes"), 0);
    return scene && json_object_is_type(scene, json_type_object) ? scene : nullptr;
}

// A block of a set request, from obj by map; type 0 and scenes differ only in the map.
int fill_block(const cgi_field_map &map, json_object *obj, uint8_t *block)
{
    // The block is raw bytes that take their meaning from the map, so the caller must pass the map
    // that matches the type it has stored. Absent keys leave their bytes as they were, and a
    // failed value becomes CAM_REFUSED.
    return cgi_fields_from_json(map, obj, block) == 0 ? 0 : CAM_REFUSED;
}

} // namespace

int cam_build_enhancement_set(json_object *req, void *payload)
{
    // Reads the channel list and the type, then fills the block from the top level of the request
    // for type 0 or from its first scene otherwise. The length returned is the same for both
    // forms, so the stored type is what tells the block's layout.
    auto *s = static_cast<ipc_image_enhancement_set *>(payload);
    // Marks every slot as empty before the list is read. 0 cannot serve for this because it is a
    // valid channel: "channel": [4, 0] becomes 4, 0, -1 and so on to the end.
    for (int32_t &c : s->channel)
        c = -1;
    // The list limit matches the size of s->channel. The entries are checked for being integers,
    // but their range is not checked at this point.
    if (cam_json_channels(qv_json_get(req, "channel"), s->channel, CAM_CHANNEL_LIST) != 0 ||
        cam_json_int(qv_json_get(req, "type"), &s->type) != 0)
        return CAM_REFUSED;
    // An absent "type" leaves s->type as the buffer holds it, so what the buffer contains
    // beforehand matters to this choice.
    if (s->type == 0)
        return fill_block(kEnhancementFields, req, s->block) == 0 ? static_cast<int>(sizeof *s) : CAM_REFUSED;
    json_object *scene = first_scene(req);
    // Without a scene object there is nothing to send, and the page gets no answer. A scene that
    // exists but holds a bad value is refused with an answer instead.
    if (!scene)
        return CAM_SILENT;
    // Any type other than 0 arrives here, not just 1. The display builder below differs, as it
    // reads a scene for type 1 alone.
    return fill_block(kEnhancementSceneFields, scene, s->block) == 0 ? static_cast<int>(sizeof *s) : CAM_REFUSED;
}

int cam_build_display_set(json_object *req, void *payload)
{
    // Takes one camera by "id", not a list of channels as the enhancement set does. Both numbers
    // are stored ahead of the block, because the type decides which map fills it.
    auto *s = static_cast<ipc_image_display_set *>(payload);
    if (cam_json_int(qv_json_get(req, "id"), &s->id) != 0 || cam_json_int(qv_json_get(req, "type"), &s->type) != 0)
        return CAM_REFUSED;
    // Stays 0 for a type that is neither 0 nor 1, so such a request is sent with its id and type
    // and a block that was not written here.
    int rc = 0;
    if (s->type == 0) {
        rc = fill_block(kDisplayFields, req, s->block);
    } else if (s->type == 1) {
        json_object *scene = first_scene(req);
        // Leaves directly with CAM_SILENT, because the return at the end would turn any nonzero rc
        // into a refusal.
        if (!scene)
            return CAM_SILENT;
        rc = fill_block(kDisplaySceneFields, scene, s->block);
    }
    return rc == 0 ? static_cast<int>(sizeof *s) : CAM_REFUSED;
}

void on_set_ipc_ipcimage_enhancement(char *data)
{
    // The core's answer is not awaited, so "OK" confirms sending alone. The size given here is
    // that of the record the builder casts its payload to, and the two have to name the same type.
    static constexpr cgi_relay relay = {
        .dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_IMAGE_ENHANCEMENT_SET, .input = relay_input::built,
        .wait = relay_wait::nowait, .builder = cam_build_enhancement_set, .size = sizeof(ipc_image_enhancement_set),
        .refusal = CGI_ANSWER_TEXT, .sent = "OK"};
    cgi_relay_run(relay, data);
}

void on_set_ipc_ipcimage_display(char *data)
{
    // Neither a wait mode nor a "sent" text is named, so both take the relay's defaults, unlike
    // the enhancement set above. A refusal is answered as text in both.
    static constexpr cgi_relay relay = {.dispatcher = on_camera_ipc_callback, .code = REQ_CAMERA_IMAGE_DISPLAY_SET,
                                        .input = relay_input::built, .builder = cam_build_display_set,
                                        .size = sizeof(ipc_image_display_set), .refusal = CGI_ANSWER_TEXT};
    cgi_relay_run(relay, data);
}

namespace {

// {"id", the read keys of the block at byte 8}.
template <class Answer>
void answer_block(int count, const void *payload, const cgi_field_map &map)
{
    // Works for answer types that have an id and a block. The record is copied into a local of the
    // requested type, and when there is none the function returns before building any JSON.
    Answer a;
    if (!cgi_first_record(count, payload, &a))
        return;
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "id", a.id);
    // Offsets in the map count from the start of the block, so the block's address is passed and
    // not that of the whole answer. Rows marked IN_ONLY are left out of the object.
    cgi_fields_to_json(map, &a.block, obj.get());
    cgi_answer_json_done(obj.get(), 1);
}

} // namespace

void on_get_ipc_ipcimage_enhancement_cb(int count, const void *payload)
{
    // The answer type and the map must describe the same block; the compiler does not check that
    // they match. The flat map is used here, so the scene keys do not appear in the answer.
    answer_block<ipc_image_enhancement_answer>(count, payload, kEnhancementFields);
}

void on_get_ipc_ipcimage_display_cb(int count, const void *payload)
{
    // As with the enhancement answer, the block is read by the flat map, and the page receives its
    // keys beside "id" at the top level, not inside "scenes".
    answer_block<ipc_image_display_answer>(count, payload, kDisplayFields);
}

// Fisheye settings and privacy-mask edit: the request records and the answer decoders.

#include "webcgi/video/fisheye.h"

#include <climits>

#include "webcgi/video/video_records.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/handler.h"

namespace {

// Ties the fisheye pages' JSON keys to fixed request records and turns the camera's replies back
// into JSON. The tables are data only: each exported map pairs a field list with the size of its
// record, so a request can be read into that record without code of its own. The two callbacks
// copy the first record out of a reply, write the page's answer and report it done.
constexpr uint8_t kIn = CGI_FIELD_IN;

// The camera's own values pass unchanged; only their type is checked.
const cgi_field kModeFields[] = {
    CGI_FIELD(fisheye_mode, chnid, "chnid", kIn, INT32_MIN, INT32_MAX),
    CGI_FIELD(fisheye_mode, fishmount, "fishmount", kIn, INT32_MIN, INT32_MAX),
    CGI_FIELD(fisheye_mode, fishdisplay, "fishdisplay", kIn, INT32_MIN, INT32_MAX),
    CGI_FIELD(fisheye_mode, fishcorrect, "fishcorrect", kIn, INT32_MIN, INT32_MAX),
};

// P is the path from R to the probe part: empty when R is the probe itself, "probe." when it is
// nested, so port resolves to probe.port there. Both requests thus share one set of keys.
#define PROBE_FIELDS(R, P)                                                                                           \
    CGI_TEXT(R, P ddns, "ddns", kIn), CGI_TEXT(R, P ipaddr, "ipaddr", kIn),                                          \
        CGI_TEXT(R, P username, "username", kIn), CGI_TEXT(R, P password, "password", kIn),                          \
        CGI_FIELD(R, P port, "port", kIn, INT32_MIN, INT32_MAX)

const cgi_field kProbeFields[] = {PROBE_FIELDS(fisheye_probe, )};
const cgi_field kProbeSetFields[] = {
    PROBE_FIELDS(fisheye_probe_set, probe.),
    CGI_FIELD(fisheye_probe_set, transfer, "transfer", kIn, INT32_MIN, INT32_MAX),
    CGI_FIELD(fisheye_probe_set, install, "install", kIn, INT32_MIN, INT32_MAX),
    CGI_FIELD(fisheye_probe_set, display, "display", kIn, INT32_MIN, INT32_MAX),
};
const cgi_field kEditFields[] = {
    CGI_FIELD(privacy_edit, chnid, "chnid", kIn, INT32_MIN, INT32_MAX),
    CGI_FIELD(privacy_edit, maskid, "maskid", kIn, INT32_MIN, INT32_MAX),
};

} // namespace

// A namespace-scope const is local to its source file unless declared extern first, so these maps
// need the declarations in fisheye.h to be usable elsewhere.
const cgi_field_map kFisheyeModeFields = cgi_fields(kModeFields, sizeof(fisheye_mode));
const cgi_field_map kFisheyeProbeFields = cgi_fields(kProbeFields, sizeof(fisheye_probe));
const cgi_field_map kFisheyeProbeSetFields = cgi_fields(kProbeSetFields, sizeof(fisheye_probe_set));
const cgi_field_map kPrivacyEditFields = cgi_fields(kEditFields, sizeof(privacy_edit));

void on_cgi_check_fisheye_info_cb(int count, const void *payload)
{
    fisheye_support rec;
    // When no record can be taken from the reply, nothing is written and the wait is not ended
    // here.
    if (!cgi_first_record(count, payload, &rec))
        return;
    JsonPtr owner(json_object_new_object());
    json_object *obj = owner.get();
    // Only 1 counts as support; 2 or -1 is answered as 0. The other words go out as received.
    cgi_put_int(obj, "support", rec.support == 1 ? 1 : 0);
    cgi_put_int(obj, "transfer", rec.transfer);
    cgi_put_int(obj, "install", rec.install);
    cgi_put_int(obj, "display", rec.display);
    cgi_put_int(obj, "streamCnt", rec.stream_cnt);
    cgi_answer_json_done(obj, 1);
}

void on_video_res_json_cb(int count, const void *payload)
{
    int32_t result;
    if (!cgi_first_record(count, payload, &result))
        return;
    JsonPtr owner(json_object_new_object());
    json_object *obj = owner.get();
    cgi_put_int(obj, "res", result);
    cgi_answer_json_done(obj, 1);
}

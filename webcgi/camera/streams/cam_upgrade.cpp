// Batch camera firmware upgrade: the core service upgrades the cameras from an uploaded
// image or from an address; these handlers start it, report per-channel state and stop it.

#include <cinttypes>
#include <cstring>
#include <string>

#include "webcgi/camera/params/cam_param_handlers.h"
#include "webcgi/camera/streams/stream_handlers.h"

namespace {

// Bit n set for each "1" at position n of a channel text (at most 64 characters).
uint64_t mask_from_text(const char *text)
{
    uint64_t mask = 0;
    // Stops at the terminator or at CAM_CHANNEL_LIST, and a null text gives 0. "101" becomes 5.
    for (int n = 0; text && n < CAM_CHANNEL_LIST && text[n]; n++)
        if (text[n] == '1')
            mask |= uint64_t{1} << n;
    return mask;
}

} // namespace

void cam_mask_text(uint64_t mask, char (&text)[CAM_CHANNEL_LIST + 1])
{
    // Bit 0 becomes the leftmost character, the reverse of how binary numbers are written, and
    // matches mask_from_text.
    for (int n = 0; n < CAM_CHANNEL_LIST; n++)
        text[n] = (mask >> n) & 1u ? '1' : '0';
    text[CAM_CHANNEL_LIST] = '\0';
}

bool cam_upgrade_url_ok(const char *url)
{
    if (!url)
        return false;
    size_t n = std::strlen(url);
    // 127 characters and the terminator exactly fill url[128] of the upgrade record.
    if (n > 127)
        return false;
    if (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0)
        return false;
    for (size_t i = 0; i < n; i++) {
        // As unsigned, bytes from 0x80 up are caught by the second test, along with DEL; the first
        // refuses blanks and control characters.
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (c <= ' ' || c >= 0x7f)
            return false;
    }
    return true;
}

// For an image that was uploaded: url and path stay empty from the memset.
int cam_build_upgrade(json_object *req, camera_batch_upgrade_req *rec)
{
    std::memset(rec, 0, sizeof *rec);
    int32_t size = 0;
    if (cam_json_int(qv_json_get(req, "fileSize"), &size) != 0)
        return -1;
    rec->chn_mask = mask_from_text(qv_json_get_string(req, "chnMask"));
    // Inverted: a "1" in resetMask clears that channel's bit. "1" alone gives every bit set except
    // bit 0, and a null text gives all 64 bits set.
    rec->reset = ~mask_from_text(qv_json_get_string(req, "resetMask"));
    rec->file_size = size;
    return 0;
}

// For an image fetched from an address. "chnAry" lists channel numbers, so [0,2] gives mask 5, and
// file_size stays 0.
int cam_build_online_upgrade(json_object *req, camera_batch_upgrade_req *rec)
{
    std::memset(rec, 0, sizeof *rec);
    json_object *arr = qv_json_get(req, "chnAry");
    size_t len = qv_json_array_len(arr);
    for (size_t i = 0; i < len; i++) {
        int32_t v = -1;
        if (cam_json_int(qv_json_array_get(arr, i), &v) != 0)
            return -1;
        // Numbers out of range are skipped, while an entry that fails to read as an integer
        // refuses the whole request. Repeated numbers have no further effect.
        if (v >= 0 && v < CAM_CHANNEL_LIST)
            rec->chn_mask |= uint64_t{1} << v;
    }
    int32_t reset = 0;
    if (cam_json_int(qv_json_get(req, "reset"), &reset) != 0)
        return -1;
    // Widened with its sign, so -1 sets all 64 bits and 0 sets none.
    rec->reset = static_cast<uint64_t>(static_cast<int64_t>(reset));
    const char *url = qv_json_get_string(req, "url");
    // Checked before the copy, so url is neither null nor too long for the field.
    if (!cam_upgrade_url_ok(url))
        return -1;
    qv_copy_text(rec->url, url);
    qv_copy_text(rec->path, CAM_UPGRADE_IMAGE_PATH);
    return 0;
}

void on_start_ipc_upgrade_batch(char *data)
{
    JsonPtr req = cgi_web_json(data);
    camera_batch_upgrade_req rec;
    if (!req || cam_build_upgrade(req.get(), &rec) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The record holds plain numbers, so the JSON is no longer needed during the call.
    req.reset();
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_UPGRADE_START, &rec, sizeof rec, CGI_ANSWER_JSON);
}

void on_ipc_upgrade_batch_upload(char *)
{
    // The posted image is the web server's: the front end stored it and removes it.
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_UPGRADE_STATUS_GET, nullptr, 0, CGI_ANSWER_JSON);
}

void on_start_ipc_online_upgrade_batch(char *data)
{
    JsonPtr req = cgi_web_json(data);
    camera_batch_upgrade_req rec;
    if (!req || cam_build_online_upgrade(req.get(), &rec) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // The address has been copied into the record, so releasing the JSON leaves nothing dangling.
    req.reset();
    cgi_core_call(on_camera_ipc_callback, REQ_CAMERA_ONLINE_UPGRADE_START, &rec, sizeof rec, CGI_ANSWER_JSON);
}

void on_stop_ipc_upgrade_batch(char *data)
{
    // An absent "stop" reads as 0, which stops: a bare value must not.
    JsonPtr req = cgi_web_object(data);
    int32_t stop = 0;
    if (!req || cam_json_int(qv_json_get(req.get(), "stop"), &stop) != 0)
        return;
    req.reset();
    cgi_core_notify(on_camera_ipc_callback, REQ_CAMERA_UPGRADE_STOP, &stop, sizeof stop);
}

void on_ipc_upgrade_upload_done(char *data)
{
    // Only tests that some text arrived; its content is not read.
    if (data && *data)
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "CGI SUCCESS");
    else
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
}

// Answers with text lines ending in CR LF. A mask of 5 gives chnid=5, then status0 and status2,
// then chnMask.
void on_ipc_upgrade_batch_upload_cb(int count, const void *payload)
{
    camera_batch_upgrade_status a;
    if (!cgi_first_record(count, payload, &a)) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        cgi_callback_done(1);
        return;
    }
    std::string out;
    char line[96];
    // Printed as a signed number, so a mask with bit 63 set appears negative.
    std::snprintf(line, sizeof line, "chnid=%lld\r\n", static_cast<long long>(static_cast<int64_t>(a.chn_mask)));
    out += line;
    for (int n = 0; n < CAM_CHANNEL_LIST; n++)
        if ((a.chn_mask >> n) & 1u) {
            std::snprintf(line, sizeof line, "status%d=%d\r\n", n, static_cast<int>(a.status[n]));
            out += line;
        }
    char text[CAM_CHANNEL_LIST + 1];
    cam_mask_text(a.chn_mask, text);
    out += "chnMask=";
    out += text;
    out += "\r\n";
    cgi_writeback_webserver(CGI_ANSWER_TEXT, out.c_str());
    cgi_callback_done(1);
}

void on_start_ipc_online_upgrade_batch_cb(int count, const void *payload)
{
    camera_batch_upgrade_status a;
    JsonPtr obj;
    if (cgi_first_record(count, payload, &a))
        obj.reset(json_object_new_object());
    json_object *list = obj ? json_object_new_array() : nullptr;
    if (!obj || !list) {
        // Covers the case where only one of the two objects was created; json_object_put accepts
        // null.
        json_object_put(list);
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        cgi_callback_done(1);
        return;
    }
    // Holds the low 32 bits only: a mask with just bit 32 set gives 0 here. chnMask carries all
    // channels.
    cgi_put_int(obj.get(), "chnid", static_cast<int32_t>(static_cast<uint32_t>(a.chn_mask)));
    // The list is packed: mask 5 gives two entries, for channels 0 and 2, to be paired with the
    // "1" positions of chnMask.
    for (int n = 0; n < CAM_CHANNEL_LIST; n++)
        if ((a.chn_mask >> n) & 1u)
            json_object_array_add(list, json_object_new_int(a.status[n]));
    // The list belongs to obj from here on and must not be released separately.
    json_object_object_add(obj.get(), "status", list);
    char text[CAM_CHANNEL_LIST + 1];
    cam_mask_text(a.chn_mask, text);
    cgi_put_str(obj.get(), "chnMask", text);
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    cgi_callback_done(1);
}

// Plate lists (black, white, visitor; shared by all channels) in their own database file,
// and the camera's plate-recognition support.

#include <cstring>
#include <memory>

#include "common/alloc.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb_anpr.h"
#include "platform/qvstd/qvstd_url.h"
#include "webcgi/event/OnVideo.h"
#include "webcgi/event/lpr/LprCall.h"
#include "webcgi/event/lpr/LprHandlers.h"
#include "webcgi/frontend/handler.h"

namespace {

const char *const kListDb = qvpath::kAnprDatabase;
constexpr int kBatchMax = 10000;

// The plate list request: its "cnt" (1..10000) and up to that many elements of "plate",
// the first missing one ending the batch.
struct plate_batch {
    JsonPtr req;
    json_object *plates = nullptr;
    int n = 0;
};

enum class batch_check { ok, unparsed, count };

batch_check read_batch(char *data, plate_batch *b)
{
    b->req = cgi_web_json(data);
    if (!b->req)
        return batch_check::unparsed;
    json_object *cnt = qv_json_get(b->req.get(), "cnt");
    int32_t count = 0;
    if (!cnt || cgi_json_int_in(cnt, 1, kBatchMax, &count) != 0)
        return batch_check::count;
    b->plates = qv_json_get(b->req.get(), "plate");
    size_t have = qv_json_array_len(b->plates);
    b->n = static_cast<int>(have < static_cast<size_t>(count) ? have : static_cast<size_t>(count));
    for (int i = 0; i < b->n; i++)
        if (!qv_json_array_get(b->plates, static_cast<size_t>(i))) {
            b->n = i;
            break;
        }
    return batch_check::ok;
}

// A text element (an element of another type reads as ""), cut to the field and then
// decoded: a plate travels URL-encoded.
template <size_t N>
void element_text(json_object *el, char (&field)[N], bool url)
{
    const char *text = el && json_object_is_type(el, json_type_string) ? json_object_get_string(el) : "";
    qv_copy_text(field, text);
    if (url)
        get_url_decode(field);
}

struct item_free {
    void operator()(anpr_list_item *p) const { QV_FREE(p); }
};
using item_block = std::unique_ptr<anpr_list_item[], item_free>;

// The batch's items live in one cleared block; null when it cannot be had.
item_block new_items(int n)
{
    size_t size = sizeof(anpr_list_item) * static_cast<size_t>(n);
    item_block items(static_cast<anpr_list_item *>(QV_MALLOC(size)));
    if (items)
        std::memset(items.get(), 0, size);
    return items;
}

} // namespace

void on_set_anpr_del_lpr_plate(char *data)
{
    plate_batch b;
    batch_check c = read_batch(data, &b);
    if (c == batch_check::unparsed) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    auto items = c == batch_check::ok && b.n > 0 ? new_items(b.n) : item_block();
    if (!items) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    for (int i = 0; i < b.n; i++)
        element_text(qv_json_array_get(b.plates, static_cast<size_t>(i)), items[i].plate, true);
    cgi_answer_stored(delete_anpr_lists(kListDb, items.get(), b.n));
}

void on_set_anpr_add_lpr_plate(char *data)
{
    plate_batch b;
    auto items = read_batch(data, &b) == batch_check::ok && b.n > 0 ? new_items(b.n) : item_block();
    if (!items) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    // A plate that decodes to nothing cannot be a key: its element is left out.
    int kept = 0;
    for (int i = 0; i < b.n; i++) {
        json_object *el = qv_json_array_get(b.plates, static_cast<size_t>(i));
        anpr_list_item &it = items[kept];
        element_text(qv_json_array_get(el, 0), it.type, false);
        element_text(qv_json_array_get(el, 1), it.plate, true);
        if (it.plate[0])
            kept++;
        else
            std::memset(&it, 0, sizeof it);
    }
    if (write_anpr_list_replace_batch(kListDb, items.get(), kept) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    json_object *obj = json_object_new_object();
    cgi_put_int(obj, "count", kept);
    if (cgi_answer_json(obj) != 0)
        cgi_error_to_webserver(CGI_ANSWER_JSON);
    json_object_put(obj);
}

void on_set_anpr_update_lpr_plate(char *data)
{
    if (!data || !data[0]) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    plate_batch b;
    if (read_batch(data, &b) != batch_check::ok) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // Each change lands whole or not at all: a change that cannot store its new plate
    // keeps the old one, and the page is told.
    int failed = 0;
    for (int i = 0; i < b.n; i++) {
        json_object *el = qv_json_array_get(b.plates, static_cast<size_t>(i));
        char old_plate[64];
        anpr_list_item item;
        std::memset(&item, 0, sizeof item);
        element_text(qv_json_array_get(el, 0), old_plate, true);
        element_text(qv_json_array_get(el, 1), item.type, false);
        element_text(qv_json_array_get(el, 2), item.plate, true);
        if (change_anpr_list(kListDb, old_plate, &item) != 0)
            failed++;
    }
    cgi_answer_stored(failed ? -1 : 0);
}

void on_get_anpr_support_anpr(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t chn = req ? lpr_channel(req.get(), "chnid") : -1;
    if (chn < 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    lpr_call(REQ_ANPR_SUPPORT_GET, &chn, static_cast<int>(sizeof chn), CGI_ANSWER_JSON);
}

void on_get_anpr_support_cb(int count, const void *payload)
{
    anpr_support_info s;
    if (!lpr_awaited(REQ_ANPR_SUPPORT_GET + 5000, lpr_answer_use::write) || !cgi_first_record(count, payload, &s))
        return;
    json_object *obj = json_object_new_object();
    cgi_put_int(obj, "chnid", s.chnid);
    cgi_put_int(obj, "vca_support", s.support);
    cgi_put_int(obj, "vca_version", s.version);
    cgi_answer_json_done(obj, 1);
}

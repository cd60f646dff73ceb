// Plate lists (black, white, visitor; shared by all channels) in their own database file,
// and the camera's plate-recognition support.

#include <cstring>
#include <memory>

#include "common/alloc.h"
#include "common/paths.h"
#include "platform/qvdb/qvdb_anpr.h"
#include "platform/qvstd/qvstd_url.h"
#include "webcgi/video/video.h"
#include "webcgi/video/plates/lpr_call.h"
#include "webcgi/video/plates/lpr_handlers.h"
#include "webcgi/frontend/handler.h"

namespace {

const char *const kListDb = qvpath::kAnprDatabase;
constexpr int kBatchMax = 10000;

enum class batch_check { ok, unparsed, count };

// The plate list request and its batch.
struct plate_batch {
    JsonPtr req;
    json_object *plates = nullptr;
    int n = 0;
};

batch_check read_batch(char *data, plate_batch *b)
{
    b->req = cgi_web_json(data);
    if (!b->req)
        return batch_check::unparsed;
    b->n = anpr_plate_batch(b->req.get(), &b->plates);
    return b->n < 0 ? batch_check::count : batch_check::ok;
}

json_object *element(const plate_batch &b, int i) { return qv_json_array_get(b.plates, static_cast<size_t>(i)); }

// A text element (an element of another type reads as ""), cut to the field and then
// decoded: a plate travels URL-encoded. The decoding is done aside and copied in whole,
// so the stored field holds zeros after the text, not the tail of its encoded form.
template <size_t N>
void element_text(json_object *el, char (&field)[N], bool url)
{
    const char *text = qv_json_is_text(el) ? qv_json_text(el) : "";
    char cut[N];
    qv_copy_text(cut, text);
    if (url)
        get_url_decode(cut);
    qv_copy_text(field, cut);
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

int anpr_plate_batch(json_object *req, json_object **plates)
{
    json_object *cnt = qv_json_get(req, "cnt");
    int32_t count = 0;
    *plates = nullptr;
    if (!cnt || cgi_json_int_in(cnt, 1, kBatchMax, &count) != 0)
        return -1;
    *plates = qv_json_get(req, "plate");
    size_t have = qv_json_array_len(*plates);
    int n = static_cast<int>(have < static_cast<size_t>(count) ? have : static_cast<size_t>(count));
    for (int i = 0; i < n; i++)
        if (!qv_json_array_get(*plates, static_cast<size_t>(i)))
            return i;
    return n;
}

void anpr_plate_from_json(json_object *el, plate_form form, anpr_list_item *item, char (&old_plate)[64])
{
    std::memset(item, 0, sizeof *item);
    old_plate[0] = '\0';
    switch (form) {
    case plate_form::plate:
        element_text(el, item->plate, true);
        break;
    case plate_form::type_plate:
        element_text(qv_json_array_get(el, 0), item->type, false);
        element_text(qv_json_array_get(el, 1), item->plate, true);
        break;
    case plate_form::old_type_plate:
        element_text(qv_json_array_get(el, 0), old_plate, true);
        element_text(qv_json_array_get(el, 1), item->type, false);
        element_text(qv_json_array_get(el, 2), item->plate, true);
        break;
    }
}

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
    char unused[64];
    for (int i = 0; i < b.n; i++)
        anpr_plate_from_json(element(b, i), plate_form::plate, &items[i], unused);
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
    char unused[64];
    for (int i = 0; i < b.n; i++) {
        anpr_list_item &it = items[kept];
        anpr_plate_from_json(element(b, i), plate_form::type_plate, &it, unused);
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
        char old_plate[64];
        anpr_list_item item;
        anpr_plate_from_json(element(b, i), plate_form::old_type_plate, &item, old_plate);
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
    JsonPtr obj(json_object_new_object());
    cgi_put_int(obj.get(), "chnid", s.chnid);
    cgi_put_int(obj.get(), "vca_support", s.support);
    cgi_put_int(obj.get(), "vca_version", s.version);
    cgi_answer_json_done(obj.get(), 1);
}

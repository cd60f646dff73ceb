// Single PTZ action rows: the store operations and the five pages that add, list, update and
// delete them. These pages notify nobody: the core service reads the rows when an event fires.

#include "webcgi/video/events/ptz_action_rows.h"

#include <cstring>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "webcgi/video/events/event_pages.h"
#include "webcgi/frontend/action_rows_db.h"
#include "webcgi/frontend/handler.h"

namespace {

const char *const kDb = qvpath::kDatabase;

// The set of rows a type and source name.
struct PtzSet {
    // kind names the stored set, k1 and k2 are the keys that select one source's rows within it.
    const char *kind;
    int32_t k1;
    int32_t k2;
};

// People-counting rows have a set of their own, keyed by source alone with k2 fixed at 0; for the
// others the type is the second key, so one source holds separate rows for each type.
PtzSet set_of(int type, int chn_id)
{
    if (type == EVENT_PTZ_PEOPLECNT)
        return {"peoplecnt_ptz_param", chn_id, 0};
    return {"event_ptz_param", chn_id, type};
}

enum class ptz_op { add, remove, update };

struct PtzChange {
    const char *db;
    PtzSet set;
    ptz_op op;
    // add and update store this row; remove does not read it, but run still refuses null.
    const event_ptz_param *row;
    int32_t old_channel;   // update: the PTZ channel of the row replaced
    const int32_t *remove; // remove: the PTZ channels of the rows removed
    size_t n_remove;
};

// Gives the slot index, or -1. A channel of 0 or less never matches, because unused slots hold 0
// and would otherwise be taken for a row.
int find_channel(const event_ptz_param *rows, int32_t channel)
{
    for (int i = 0; channel > 0 && i < MAX_EVENT_ROWS; i++)
        if (rows[i].acto_ptz_channel == channel)
            return i;
    return -1;
}

// Transaction body for all three operations: reads the whole set, changes it in memory and writes
// the whole set back. Reading inside the transaction keeps the change and the rows it is based on
// together.
int ptz_change(void *ctx)
{
    const PtzChange &c = *static_cast<const PtzChange *>(ctx);
    event_ptz_param rows[MAX_EVENT_ROWS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    if (qvdb_read_set(c.db, c.set.kind, rows, sizeof rows[0], MAX_EVENT_ROWS, &count, c.set.k1, c.set.k2) != 0)
        return -1;
    if (c.op == ptz_op::remove) {
        // A channel without a row is passed over and is no error, so repeating a removal, or
        // naming a channel twice, does no harm. Removed slots are zeroed in place, not closed up,
        // and count as free for a later add.
        for (size_t j = 0; j < c.n_remove; j++) {
            int i = find_channel(rows, c.remove[j]);
            if (i >= 0)
                std::memset(&rows[i], 0, sizeof rows[i]);
        }
    } else {
        // The slot is chosen in three steps: the row being replaced (update only), then a row with
        // the new PTZ channel, then the first free slot. With channels 4 and 7 in slots 0 and 1,
        // updating 4 to 9 rewrites slot 0, adding 7 overwrites slot 1, and adding 9 takes slot 2.
        int i = c.op == ptz_op::update ? find_channel(rows, c.old_channel) : -1;
        if (i < 0)
            i = find_channel(rows, c.row->acto_ptz_channel);
        for (int k = 0; i < 0 && k < MAX_EVENT_ROWS; k++)
            if (rows[k].acto_ptz_channel <= 0)
                i = k;
        // All slots are taken by other channels: fail here, before anything is written.
        if (i < 0)
            return -1;
        rows[i] = *c.row;
    }
    return qvdb_replace_set(c.db, c.set.kind, rows, sizeof rows[0], MAX_EVENT_ROWS, c.set.k1, c.set.k2);
}

// Works on a copy because c is const, and sets its db so that the body uses the same database the
// transaction was opened on.
int run(const char *db, const PtzChange &c)
{
    if (!c.row)
        return -1;
    PtzChange copy = c;
    copy.db = db;
    return qvdb_transaction(db, ptz_change, &copy);
}

// Removes all the channels in a single transaction. The zeroed row only satisfies run's null
// check.
int remove_channels(int type, int chn_id, const int32_t *channels, size_t n)
{
    event_ptz_param none;
    std::memset(&none, 0, sizeof none);
    return run(kDb, {kDb, set_of(type, chn_id), ptz_op::remove, &none, 0, channels, n});
}

void answer_ok() { cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK"); }

void answer_stored(int result)
{
    if (result == 0)
        answer_ok();
    else
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
}

// "type" and "chn_id" of a request: 0 when both are integers and chn_id is not negative.
int read_source(json_object *req, int32_t *type, int32_t *chn_id)
{
    if (cgi_json_opt_int(req, "type", type) != 0 || cgi_json_opt_int(req, "chn_id", chn_id) != 0 || *chn_id < 0)
        return -1;
    return 0;
}

// The row of "/6160" and "/6163": only the number of its action type is read.
int read_row(json_object *req, int32_t chn_id, event_ptz_param *row)
{
    std::memset(row, 0, sizeof *row);
    row->chn_id = chn_id;
    if (cgi_json_opt_int(req, "acto_ptz_channel", &row->acto_ptz_channel) != 0 ||
        cgi_json_opt_int(req, "acto_ptz_type", &row->acto_ptz_type) != 0)
        return -1;
    // Only the number belonging to the action type is read and the others stay 0: type 2 with a
    // preset and a patrol in the request stores just the patrol. Any other type is accepted with
    // all three at 0.
    switch (row->acto_ptz_type) {
    case 1:
        return cgi_json_opt_int(req, "acto_ptz_preset", &row->acto_ptz_preset);
    case 2:
        return cgi_json_opt_int(req, "acto_ptz_patrol", &row->acto_ptz_patrol);
    case 3:
        return cgi_json_opt_int(req, "acto_ptz_pattern", &row->acto_ptz_pattern);
    default:
        return 0;
    }
}

} // namespace

// The null test must come first, since row->chn_id is needed to pick the set before run can check
// anything.
int write_ptz_params(const char *db, const event_ptz_param *row, int type)
{
    return row ? run(db, {db, set_of(type, row->chn_id), ptz_op::add, row, 0, nullptr, 0}) : -1;
}

// Only the source and PTZ channel of row matter here; the channel is passed as a list of one,
// pointing into the caller's row.
int delete_ptz_params(const char *db, const event_ptz_param *row, int type)
{
    return row ? run(db, {db, set_of(type, row->chn_id), ptz_op::remove, row, 0, &row->acto_ptz_channel, 1}) : -1;
}

// old_chn_id is the PTZ channel of the row to replace, not a source; the source is row->chn_id. If
// no row has that channel, the update ends up storing the row as an add would.
int update_ptz_params(const char *db, const event_ptz_param *row, int type, int old_chn_id)
{
    return row ? run(db, {db, set_of(type, row->chn_id), ptz_op::update, row, old_chn_id, nullptr, 0}) : -1;
}

// The three people-counting variants only fix the type, which makes set_of choose the separate
// set.
int write_peoplecnt_ptz_params(const char *db, const event_ptz_param *row)
{
    return write_ptz_params(db, row, EVENT_PTZ_PEOPLECNT);
}

int delete_peoplecnt_ptz_params(const char *db, const event_ptz_param *row)
{
    return delete_ptz_params(db, row, EVENT_PTZ_PEOPLECNT);
}

int update_peoplecnt_ptz_params(const char *db, const event_ptz_param *row, int old_chn_id)
{
    return update_ptz_params(db, row, EVENT_PTZ_PEOPLECNT, old_chn_id);
}

namespace {

// "/6160", "/6163" and "/6162": one row of the source the request names, stored by op.
void change_row(char *data, ptz_op op)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    int32_t type = 0, chn_id = 0, old = 0;
    event_ptz_param row;
    std::memset(&row, 0, sizeof row);
    // From here on bad gathers every parse failure, so all of them share one error answer and
    // nothing reaches the store.
    int bad = read_source(req.get(), &type, &chn_id);
    if (bad == 0 && op == ptz_op::remove) {
        row.chn_id = chn_id;
        // A removal needs just the PTZ channel. 0 is let through but matches no slot.
        bad = cgi_json_opt_int(req.get(), "acto_ptz_channel", &row.acto_ptz_channel) != 0 || row.acto_ptz_channel < 0;
    } else if (bad == 0) {
        bad = (op == ptz_op::update && cgi_json_opt_int(req.get(), "old_chn_id", &old) != 0) ||
              read_row(req.get(), chn_id, &row) != 0;
    }
    if (bad) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    // Both routes lead to the same set, as set_of tests for the same type again.
    const bool group = type == EVENT_PTZ_PEOPLECNT;
    int result = -1;
    switch (op) {
    case ptz_op::add:
        result = group ? write_peoplecnt_ptz_params(kDb, &row) : write_ptz_params(kDb, &row, type);
        break;
    case ptz_op::update:
        result = group ? update_peoplecnt_ptz_params(kDb, &row, old) : update_ptz_params(kDb, &row, type, old);
        break;
    case ptz_op::remove:
        result = group ? delete_peoplecnt_ptz_params(kDb, &row) : delete_ptz_params(kDb, &row, type);
        break;
    }
    answer_stored(result);
}

// The request of "/6161" and "/6164" with its source; null when it got no answer (text that
// does not parse) or the error answer (a source that is not one).
JsonPtr source_request(char *data, int32_t *type, int32_t *chn_id)
{
    // Dropping the request after the error answer lets callers return on null without answering a
    // second time.
    JsonPtr req = cgi_web_json(data);
    if (req && read_source(req.get(), type, chn_id) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        req.reset();
    }
    return req;
}

} // namespace

// Adding a PTZ channel the source already has overwrites that row instead of making a second one.
void on_set_ptz_params(char *data) { change_row(data, ptz_op::add); }
void on_update_ptz_params(char *data) { change_row(data, ptz_op::update); }
void on_delete_ptz_params(char *data) { change_row(data, ptz_op::remove); }

void on_delete_ptz_params_batch(char *data)
{
    int32_t type = 0, chn_id = 0;
    JsonPtr req = source_request(data, &type, &chn_id);
    if (!req)
        return;
    json_object *arr = qv_json_get(req.get(), "ptzChannel");
    int32_t channels[MAX_EVENT_ROWS];
    // n advances only past an accepted entry, so the next one reuses a rejected entry's place: [3,
    // 0, 8] gives channels 3 and 8 with n 2.
    size_t n = 0;
    // Only whole numbers name a row; more than 64 cannot all be rows of one source.
    for (size_t i = 0; i < qv_json_array_len(arr) && n < MAX_EVENT_ROWS; i++)
        if (cgi_json_int_in(qv_json_array_get(arr, i), 1, INT32_MAX, &channels[n]) == 0)
            n++;
    // With no usable channel the page answers OK without opening a transaction.
    answer_stored(n == 0 ? 0 : remove_channels(type, chn_id, channels, n));
}

void on_get_ptz_params(char *data)
{
    int32_t type = 0, chn_id = 0;
    JsonPtr req = source_request(data, &type, &chn_id);
    if (!req)
        return;
    event_ptz_param rows[MAX_EVENT_ROWS];
    std::memset(rows, 0, sizeof rows);
    int count = 0;
    // A source the store does not hold lists no rows.
    if (type == EVENT_PTZ_PEOPLECNT)
        read_peoplecnt_ptz_params(kDb, rows, chn_id, &count);
    else
        read_ptz_params(kDb, rows, type, chn_id, &count);
    JsonPtr obj(json_object_new_object());
    json_object *list = json_object_new_array();
    for (int i = 0; list && i < count && i < MAX_EVENT_ROWS; i++) {
        // Slots without a PTZ channel, such as those a removal zeroed, are not listed.
        if (rows[i].acto_ptz_channel <= 0)
            continue;
        json_object *o = json_object_new_object();
        cgi_put_int(o, "acto_ptz_channel", rows[i].acto_ptz_channel);
        cgi_put_int(o, "acto_ptz_type", rows[i].acto_ptz_type);
        cgi_put_int(o, "acto_ptz_preset", rows[i].acto_ptz_preset);
        cgi_put_int(o, "acto_ptz_patrol", rows[i].acto_ptz_patrol);
        if (o)
            json_object_array_add(list, o);
    }
    // obj takes ownership of list here, so releasing obj frees the whole answer.
    if (obj && list)
        json_object_object_add(obj.get(), "ptzInfo", list);
    if (cgi_answer_json(obj.get()) != 0)
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
}

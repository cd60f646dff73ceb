// User accounts ("/6070" to "/6073", "/6077") and the PoE camera password ("/6075",
// "/6076"). The stored digest never leaves the recorder; a change of a user's password or
// its deletion ends the user's other sessions.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/system/system.h"
#include "webcgi/system/system_handlers.h"
#include "webcgi/system/system_records.h"

// Manages the recorder's user rows and passes PoE camera password requests on to the core service.
// A request's JSON is checked whole before anything is copied, then its present fields go into a
// user_info row, which is written to the database. Once a write has succeeded, the handlers end
// sessions where needed, tell the core service, and answer the page last. The two key tables fix
// which right word a JSON key stands for; checking, taking and listing rights go through them by
// index, so their order has to match the row's.
const char *const kUserLocalRightKeys[QV_USER_RIGHTS] = {
    "localLiveView", "localPlayback", "localRetrieve", "localSmartAnalysis", "localEvent",
    "localCamera",   "localStorage",  "localSettings", "localStatus",        "localShutdown"};
const char *const kUserRemoteRightKeys[QV_USER_RIGHTS] = {
    "remoteLiveView", "remotePlayback", "remoteRetrieve", "remoteSmartAnalysis", "remoteEvent",
    "remoteCamera",   "remoteStorage",  "remoteSettings", "remoteStatus",        "remoteShutdown"};

namespace {

// Ties a JSON key to the byte offset of its text in user_info, so that checking and copying can
// loop over the channel texts. A new text has to be added to put_user as well, which names its
// fields one by one.
struct ChannelText {
    const char *key;
    size_t offset;
};
const ChannelText kChannelTexts[] = {
    {"localliveview", offsetof(user_info, localliveview)},
    {"localplayback", offsetof(user_info, localplayback)},
    {"remoteliveview", offsetof(user_info, remoteliveview)},
    {"remoteplayback", offsetof(user_info, remoteplayback)},
};

// The result is a bare pointer without a size, so the caller has to know the length of the field
// it writes to.
char *channel_text(user_info *row, const ChannelText &t) { return reinterpret_cast<char *>(row) + t.offset; }

// A present key must hold a text (one holding a NUL is none); an absent one passes.
bool text_or_absent(json_object *obj, const char *key)
{
    json_object *v = qv_json_get(obj, key);
    return !v || qv_json_is_text(v);
}

// The user fields a request may set, all checked before any is taken: a present right must
// be a JSON integer, a present channel text a text, a present "type" 0..3, a present
// "name" a text that is not empty, a present non-empty "password" 32 hex digits.
bool user_fields_valid(json_object *obj)
{
    // The bounds span all of int32, so this tests the JSON type alone. The null result pointer
    // says the value is not wanted yet.
    for (int i = 0; i < QV_USER_RIGHTS; ++i)
        for (const char *key : {kUserLocalRightKeys[i], kUserRemoteRightKeys[i]})
            if (qv_json_get(obj, key) && cgi_json_int_in(qv_json_get(obj, key), INT32_MIN, INT32_MAX, nullptr) != 0)
                return false;
    for (const ChannelText &t : kChannelTexts)
        if (!text_or_absent(obj, t.key))
            return false;
    if (qv_json_get(obj, "type") && cgi_json_int_in(qv_json_get(obj, "type"), 0, 3, nullptr) != 0)
        return false;
    if (!text_or_absent(obj, "name") || !text_or_absent(obj, "password"))
        return false;
    // The line above has turned away a name that is no text, so what is left to refuse here is the
    // empty one.
    if (qv_json_get(obj, "name") && !qv_json_get_string(obj, "name")[0])
        return false;
    // An empty password passes because take_user_fields reads it as "keep the stored digest". A
    // new row has no digest to keep, so check_add_new_user tests the password once more.
    const char *pw = qv_json_get_string(obj, "password");
    return !pw[0] || user_digest_valid(pw);
}

// Takes the present fields of a checked request into row.
void take_user_fields(json_object *obj, user_info *row)
{
    if (qv_json_get(obj, "name"))
        qv_copy_text(row->name, sizeof row->name, qv_json_get_string(obj, "name"));
    const char *pw = qv_json_get_string(obj, "password");
    // The user list answers every password as empty, so a page can send a listed row back without
    // changing the password.
    if (pw[0])
        user_digest_store(row->password, pw);
    if (qv_json_get(obj, "type"))
        row->type = qv_json_get_int(obj, "type");
    // An absent right keeps the word already in the row: the stored one when a user is changed, 0
    // from the memset when one is added.
    for (int i = 0; i < QV_USER_RIGHTS; ++i) {
        if (qv_json_get(obj, kUserLocalRightKeys[i]))
            row->local_rights[i] = qv_json_get_int(obj, kUserLocalRightKeys[i]);
        if (qv_json_get(obj, kUserRemoteRightKeys[i]))
            row->remote_rights[i] = qv_json_get_int(obj, kUserRemoteRightKeys[i]);
    }
    // The size 65 is written out because channel_text gives no array to take sizeof of. It has to
    // match the four channel text fields of user_info.
    for (const ChannelText &t : kChannelTexts)
        if (qv_json_get(obj, t.key))
            qv_copy_text(channel_text(row, t), 65, qv_json_get_string(obj, t.key));
}

// A null id sends an empty payload, for a change not tied to one user; otherwise the four bytes of
// the id are sent.
void users_changed(const int32_t *id)
{
    cgi_core_notify(on_system_ipc_callback, REQ_USERS_CHANGED, id, id ? static_cast<int>(sizeof *id) : 0);
}

// Ends the sessions of user id, but not the one this request came with.
void end_sessions_of(int32_t id)
{
    char sid[CGI_SESSION_ID_LEN + 2] = "";
    cgi_cookie_value(cgiCookie, "sessionId", sid, sizeof sid);
    cgi_session_delete_user(nullptr, id, sid);
}

// The last enabled administrator must stay one, or nobody could manage users again.
bool would_lose_last_admin(const user_info &row, int new_type, bool deleting)
{
    // Nothing can be lost when the row is disabled, is no administrator, or stays one after the
    // change. For a deletion new_type has no effect.
    if (row.enable == 0 || row.type != QV_USER_ADMIN || (!deleting && new_type == QV_USER_ADMIN))
        return false;
    // A count that cannot be read gives true as well, so the change is refused. With 2
    // administrators one may go, as 1 remains; with 1 the answer is true.
    int admins = 0;
    return read_admin_count(qvpath::kDatabase, &admins) != 0 || admins <= 1;
}

// The change of "/6072", its name test and its write in one transaction.
struct ModifyCtx {
    // Borrowed from the handler's JsonPtr, which outlives the transaction.
    json_object *req;
    int32_t id;
    // The handler starts it at kRefused, so the early returns of the transaction need not set it.
    enum { kRefused, kSameName, kStored } result;
    bool new_password;
};

// Refusals return 0 too, with the reason in ctx->result; -1 is kept for a failed write, so the
// handler can tell a database error from a request turned down. The row is read in here, so that
// the tests and the write work on the same state.
int modify_in_transaction(void *p)
{
    ModifyCtx *ctx = static_cast<ModifyCtx *>(p);
    const char *db = qvpath::kDatabase;
    user_info row;
    std::memset(&row, 0, sizeof row);
    if (read_user(db, &row, ctx->id) != 0 || row.enable == 0)
        return 0;
    // Without a type in the request the stored one counts as the new type, so an administrator who
    // only changes the name passes.
    json_object *type = qv_json_get(ctx->req, "type");
    if (would_lose_last_admin(row, type ? json_object_get_int(type) : row.type, false))
        return 0;
    if (qv_json_get(ctx->req, "name")) {
        user_info other;
        std::memset(&other, 0, sizeof other);
        // -1 stands for "nobody found", as 0 is a valid id. The user's own row may carry the name,
        // so sending the name unchanged is no clash.
        other.id = -1;
        read_user_by_name(db, &other, qv_json_get_string(ctx->req, "name"));
        if (other.id >= 0 && other.id != ctx->id) {
            ctx->result = ModifyCtx::kSameName;
            return 0;
        }
    }
    char old_digest[33];
    // Saved before take_user_fields can overwrite it: 32 hex digits and the terminator make 33
    // bytes.
    std::memcpy(old_digest, row.password, sizeof old_digest);
    take_user_fields(ctx->req, &row);
    row.enable = 1;
    if (write_user(db, &row) != 0)
        return -1;
    // Judged by the stored bytes and not by the key being present, so a password that stores to
    // the same digest ends no session.
    ctx->new_password = std::memcmp(old_digest, row.password, sizeof old_digest) != 0;
    ctx->result = ModifyCtx::kStored;
    return 0;
}

void put_user(json_object *o, const user_info &u)
{
    cgi_put_int(o, "id", u.id);
    cgi_put_int(o, "enable", u.enable);
    cgi_put_text(o, "name", u.name);
    // The key stays in the answer with an empty value; user_fields_valid accepts that value when
    // it comes back.
    cgi_put_str(o, "password", "");
    cgi_put_int(o, "type", u.type);
    cgi_put_int(o, "permission", u.permission);
    user_put_rights(o, kUserLocalRightKeys, u.local_rights);
    cgi_put_text(o, "localliveview", u.localliveview);
    cgi_put_text(o, "localplayback", u.localplayback);
    cgi_put_int(o, "remotePermission", u.remote_permission);
    user_put_rights(o, kUserRemoteRightKeys, u.remote_rights);
    cgi_put_text(o, "remoteliveview", u.remoteliveview);
    cgi_put_text(o, "remoteplayback", u.remoteplayback);
}

} // namespace

// Pairs keys[i] with words[i]. The language does not enforce the [10] of the parameters, so
// callers must pass arrays of ten.
void user_put_rights(json_object *obj, const char *const keys[10], const int32_t words[10])
{
    for (int i = 0; i < QV_USER_RIGHTS; ++i)
        cgi_put_int(obj, keys[i], words[i]);
}

int check_add_new_user(json_object *obj)
{
    // Covers the keys that user_fields_valid leaves out or lets be absent, such as the two
    // permission words, which on_add_new_user reads directly.
    static const cgi_key_rule kRules[] = {
        {"type", CGI_KEY_INT, 0, 3},
        {"permission", CGI_KEY_INT, -1, INT32_MAX},
        {"remotePermission", CGI_KEY_INT, -1, INT32_MAX},
        {"name", CGI_KEY_TEXT, 0, 0},
    };
    if (cgi_check_keys(obj, kRules) != 0 || !user_fields_valid(obj))
        return -1;
    // A new user needs a password.
    return user_digest_valid(qv_json_get_string(obj, "password")) ? 0 : -1;
}

int check_del_user_info(json_object *obj)
{
    // The type is checked here but not used further: the last-administrator test takes the type of
    // the stored row.
    static const cgi_key_rule kRules[] = {
        {"id", CGI_KEY_INT, 0, QV_MAX_USERS - 1},
        {"type", CGI_KEY_INT, 0, 3},
    };
    return cgi_check_keys(obj, kRules);
}

void on_get_user_list(char *)
{
    // read_users is given no size, so the buffer must have room for the full table.
    std::vector<user_info> rows(QV_MAX_USERS);
    int count = 0;
    if (read_users(qvpath::kDatabase, rows.data(), &count) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_JSON);
        return;
    }
    JsonPtr list(json_object_new_array());
    for (int i = 0; list && i < count; ++i) {
        // A deleted user is a zeroed row that keeps its id, so it is skipped here.
        if (rows[i].enable == 0)
            continue;
        json_object *o = json_object_new_object();
        if (!o)
            break;
        put_user(o, rows[i]);
        // The list takes ownership of o, so freeing the list frees the users in it.
        json_object_array_add(list.get(), o);
    }
    cgi_answer_json(list.get());
}

void on_add_new_user(char *data)
{
    if (!data || !*data)
        return;
    // Answers for a full table before the request is parsed. A count that fails to read goes on,
    // as add_user reports a full table itself.
    int count = 0;
    if (read_user_count(qvpath::kDatabase, &count) == 0 && count >= QV_MAX_USERS) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "FAILED_FULL");
        return;
    }
    JsonPtr req = cgi_web_json(data, check_add_new_user);
    if (!req)
        return;
    user_info row;
    std::memset(&row, 0, sizeof row);
    row.enable = 1;
    take_user_fields(req.get(), &row);
    // The permission words are taken here and not in take_user_fields, so on_set_user_info leaves
    // them as they are in the row.
    row.permission = qv_json_get_int(req.get(), "permission");
    row.remote_permission = qv_json_get_int(req.get(), "remotePermission");
    qv_copy_text(row.created, "0");
    user_fill_masks(&row);

    int rc = add_user(qvpath::kDatabase, &row);
    if (rc == QV_USER_SAME_NAME) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "SAMEUSER");
        return;
    }
    if (rc == QV_USER_FULL) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "FAILED_FULL");
        return;
    }
    if (rc != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    users_changed(nullptr);
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_USER, OP_LOG_USER_ADDED, -1);
    char text[16];
    // row.id is read after add_user, which got the row by pointer. The longest text,
    // "id=-2147483648", needs 15 bytes with its terminator and fits.
    std::snprintf(text, sizeof text, "id=%d", row.id);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
}

void on_set_user_info(char *data)
{
    JsonPtr req = cgi_web_json(data);
    int32_t id;
    if (!req || cgi_json_int_in(qv_json_get(req.get(), "id"), 0, QV_MAX_USERS - 1, &id) != 0 ||
        !user_fields_valid(req.get()))
        return;
    ModifyCtx ctx{req.get(), id, ModifyCtx::kRefused, false};
    if (qvdb_transaction(qvpath::kDatabase, modify_in_transaction, &ctx) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    if (ctx.result == ModifyCtx::kRefused)
        return;
    if (ctx.result == ModifyCtx::kSameName) {
        cgi_writeback_webserver(CGI_ANSWER_TEXT, "SAMEUSER");
        return;
    }
    // Runs after the transaction has succeeded, so a failed write logs nobody out.
    if (ctx.new_password)
        end_sessions_of(id);
    users_changed(&id);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_del_user_info(char *data)
{
    JsonPtr req = cgi_web_json(data, check_del_user_info);
    if (!req)
        return;
    int32_t id = qv_json_get_int(req.get(), "id");
    user_info row;
    std::memset(&row, 0, sizeof row);
    if (read_user(qvpath::kDatabase, &row, id) != 0 || would_lose_last_admin(row, row.type, true))
        return;
    // Deleting means overwriting: name, digest and rights become zero and enable 0 hides the row.
    // The id has to be set again, or the write would go to row 0.
    std::memset(&row, 0, sizeof row);
    row.id = id;
    if (write_user(qvpath::kDatabase, &row) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    end_sessions_of(id);
    users_changed(&id);
    cgi_send_op_log(on_system_ipc_callback, OP_LOG_SUB_USER, OP_LOG_USER_DELETED, -1);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_cgi_set_user_info(char *)
{
    // Stores nothing and leaves the request unread; the page gets its OK once the notice has been
    // handed over.
    users_changed(nullptr);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_modify_poe_camera_pwd(char *)
{
    // Writes no answer of its own; the status is answered by on_modify_poe_camera_pwd_cb.
    cgi_core_call(on_system_ipc_callback, REQ_POE_CAMERA_PWD_SET, nullptr, 0, CGI_ANSWER_JSON);
}

void on_modify_poe_camera_pwd_cb(int count, const void *payload)
{
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", status);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
    cgi_callback_done(1);
}

void on_notify_poe_camera_pwd(char *)
{
    // Unlike the password change above, this does not wait for a status, so OK means only that the
    // notice was handed over.
    cgi_core_notify(on_system_ipc_callback, REQ_POE_CAMERA_PWD_NOTICE, nullptr, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

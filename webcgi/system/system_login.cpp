// Login ("/1000"), logout ("/1014") and the login from an e-mail link ("/1018"). A login
// opens a session in the session store and hands its id to the browser as an HttpOnly
// cookie; guessing is slowed down by locking a name (and an address) after failures.

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/paths.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_system.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/frontend/multipart.h"
#include "webcgi/system/system.h"
#include "webcgi/system/system_handlers.h"
#include "webcgi/system/system_records.h"
#include "webcgi/system/login_guard.h"

namespace {

// The user of a mail-link login: no row, live view and playback only, for ten minutes.
constexpr const char kMailUser[] = "temp";
constexpr int kMailUserType = 2;
constexpr int kMailSeconds = 600;
constexpr const char kHomePage[] = "../../html/home.html";
constexpr const char kIndexPage[] = "../../html/index.html";
// The cookie domain is the host part of HTTP_HOST, cut to this many characters.
constexpr size_t kCookieHostMax = 49;

// The text of the link the running "/1018" request carries, for its decoder.
mail_link_request g_mail_link;

bool https_on(void)
{
    static const char *https = "";
    cgiGetEnvString(&https, "HTTPS");
    return cgiStrEqualNoCase(https, "on");
}

// The session cookie: never readable by scripts nor sent by other sites' pages. A
// lifetime of 0 leaves it to the browser session; -1 clears it.
void put_session_cookie(const char *id, int max_age)
{
    FILE *o = cgi_out();
    std::fprintf(o, "Set-Cookie: sessionId=%s; Path=/", id);
    if (max_age != 0)
        std::fprintf(o, "; Max-Age=%d", max_age < 0 ? 0 : max_age);
    std::fprintf(o, "; HttpOnly; SameSite=Strict%s\r\n", https_on() ? "; Secure" : "");
}

void answer_too_many(int64_t seconds, const char *body)
{
    FILE *o = cgi_out();
    flockfile(o);
    std::fprintf(o, "Status: 429 Too Many Requests\r\nRetry-After: %" PRId64 "\r\n", seconds);
    funlockfile(o);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, body);
}

std::string pair_key(const char *name) { return std::string(cgiRemoteAddr) + "\n" + name; }

int64_t login_lock_left(const char *name)
{
    int64_t a = login_guard_locked(nullptr, login_guard_kind::address, cgiRemoteAddr, 0);
    int64_t p = login_guard_locked(nullptr, login_guard_kind::name_at_address, pair_key(name).c_str(), 0);
    return a > p ? a : p;
}

void count_login_failure(const char *name)
{
    login_guard_fail(nullptr, login_guard_kind::name_at_address, pair_key(name).c_str(), LOGIN_GUARD_NAME_LIMIT, 0);
    login_guard_fail(nullptr, login_guard_kind::address, cgiRemoteAddr, LOGIN_GUARD_ADDRESS_LIMIT, 0);
}

// The answer's "type": -1 for an unknown user or a digest that is not the stored one
// (either not 32 hex digits counts as a mismatch); -2 for a user who may not log in
// here, told only to whom knows its password; else the user type.
int login_type(const user_info &row, bool known, const char *md5)
{
    if (!known || !user_digest_equal(md5, row.password))
        return -1;
    return row.type == QV_USER_NO_LOGIN ? -2 : row.type;
}

void put_login_answer(json_object *o, const user_info &u, const char *sid)
{
    const char *db = qvpath::kDatabase;
    cgi_put_text(o, "userName", u.name);
    cgi_put_int(o, "permission", u.permission);
    user_put_rights(o, kUserLocalRightKeys, u.local_rights);
    cgi_put_text(o, "localliveview", u.localliveview);
    cgi_put_text(o, "localplayback", u.localplayback);
    // The pages read this key as it is spelled here.
    cgi_put_int(o, "remotePermisson", u.remote_permission);
    user_put_rights(o, kUserRemoteRightKeys, u.remote_rights);
    cgi_put_text(o, "remoteliveview", u.remoteliveview);
    cgi_put_text(o, "remoteplayback", u.remoteplayback);
    cgi_put_str(o, "sessionId", sid);
    cgi_put_int(o, "failoverMode", get_param_int(db, "failover_mode", 0));
    cgi_put_int(o, "sameChannel", get_param_int(db, "same_channel_exist", 0) == 2 ? 1 : 0);
    char hw[32], sw[256], model[256];
    get_param_value(db, "hardware_version", hw, sizeof hw, "V1.1");
    get_param_value(db, "software_version", sw, sizeof sw, "7x.7.0.9");
    get_param_value(db, "model", model, sizeof model, "");
    cgi_put_str(o, "hardwareVersion", hw);
    cgi_put_str(o, "softwareVersion", sw);
    cgi_put_str(o, "model", model);
}

// One cookie of the mail-link login for the host part of HTTP_HOST; a host part that is
// not a plain name or address (a hostile Host) gives a cookie without domain instead.
void put_mail_cookie(const char *name, const char *value, const char *host)
{
    if (cgiHeaderCookieSetString(name, value, kMailSeconds, "/", host) < 0)
        std::fprintf(cgi_out(), "Set-Cookie: %s=%s; Max-Age=%d; Path=/\r\n", name, value, kMailSeconds);
}

void mail_link_refused(void)
{
    login_guard_fail(nullptr, login_guard_kind::mail_address, cgiRemoteAddr, LOGIN_GUARD_MAIL_LIMIT, 0);
    cgiHeaderLocation(kHomePage);
}

} // namespace

int config_ssl_params(void)
{
    int rc = 0;
    for (const char *dir : {qvpath::kSslDir, qvpath::kSslTmpDir}) {
        std::string path = qv_path(dir);
        if (::access(path.c_str(), F_OK) != 0 && ::mkdir(path.c_str(), 0700) != 0)
            rc = -1;
    }
    return rc;
}

void on_user_login(char *data)
{
    JsonPtr req = cgi_web_json(data);
    if (!req)
        return;
    char name[QV_USER_NAME_MAX + 1];
    cgi_web_get_text(req.get(), "userName", name);
    const char *md5 = qv_json_get_string(req.get(), "md5");

    // Locked out: not even the right password opens it.
    if (int64_t left = login_lock_left(name); left > 0) {
        char body[64];
        std::snprintf(body, sizeof body, "{\"type\":-3,\"retryAfter\":%" PRId64 "}", left);
        answer_too_many(left, body);
        return;
    }
    config_ssl_params();

    user_info row;
    std::memset(&row, 0, sizeof row);
    row.id = -1;
    read_user_by_name(qvpath::kDatabase, &row, name);
    bool known = name[0] && row.id != -1 && row.enable != 0;
    int type = login_type(row, known, md5);

    JsonPtr answer(json_object_new_object());
    if (!answer)
        return;
    cgi_put_int(answer.get(), "type", type);
    if (type < 0) {
        if (type == -1)
            count_login_failure(name);
        cgi_writeback_webserver(CGI_ANSWER_TEXT, json_object_to_json_string_ext(answer.get(), JSON_C_TO_STRING_PLAIN));
        return;
    }

    char sid[CGI_SESSION_ID_LEN + 1];
    if (cgi_session_create(nullptr, row.name, row.id, row.type, 0, sid) != 0) {
        cgi_error_to_webserver(CGI_ANSWER_TEXT);
        return;
    }
    login_guard_clear(nullptr, login_guard_kind::name_at_address, pair_key(name).c_str());
    put_login_answer(answer.get(), row, sid);

    op_log_info rec;
    if (cgi_op_log_prepare(&rec, OP_LOG_SUB_LOGIN, OP_LOG_PARAM_LOGIN, -1) == 0) {
        qv_copy_text(rec.user, row.name);
        cgi_op_log_send(on_system_ipc_callback, &rec);
    }
    put_session_cookie(sid, 0);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, json_object_to_json_string_ext(answer.get(), JSON_C_TO_STRING_PLAIN));
}

void on_user_logout(char *)
{
    op_log_info rec;
    if (cgi_op_log_prepare(&rec, OP_LOG_SUB_LOGOUT, OP_LOG_PARAM_LOGIN, -1) == 0)
        cgi_op_log_send(on_system_ipc_callback, &rec);
    char sid[CGI_SESSION_ID_LEN + 2];
    if (cgi_cookie_value(cgiCookie, "sessionId", sid, sizeof sid) == 0)
        cgi_session_delete(nullptr, sid);
    cgi_clear_current_session();
    put_session_cookie("", -1);
    cgi_writeback_webserver(CGI_ANSWER_TEXT, "OK");
}

void on_user_login_from_mail(char *data)
{
    if (!data || !*data)
        return;
    if (int64_t left = login_guard_locked(nullptr, login_guard_kind::mail_address, cgiRemoteAddr, 0); left > 0) {
        answer_too_many(left, "Too Many Requests");
        return;
    }
    std::memset(&g_mail_link, 0, sizeof g_mail_link);
    qv_copy_text(g_mail_link.text, data);
    // A link works once: a repeat goes home without asking the core service again.
    if (login_guard_link_seen(nullptr, g_mail_link.text, 0)) {
        mail_link_refused();
        return;
    }
    cgi_core_call(on_system_ipc_callback, REQ_MAIL_LINK_LOGIN, &g_mail_link, static_cast<int>(sizeof g_mail_link),
                  CGI_ANSWER_TEXT);
}

void on_user_login_from_mail_cb(int count, const void *payload)
{
    int32_t status;
    if (!cgi_first_record(count, payload, &status))
        return;
    char sid[CGI_SESSION_ID_LEN + 1];
    if (status != 0 || login_guard_link_use(nullptr, g_mail_link.text, 0) != 0 ||
        cgi_session_create_for(nullptr, kMailUser, CGI_SESSION_NO_ROW, kMailUserType, 0, kMailSeconds, sid) != 0) {
        mail_link_refused();
        cgi_callback_done(1);
        return;
    }
    char host[kCookieHostMax + 1];
    size_t n = std::strcspn(cgiServerAddr, ":");
    qv_copy_text(host, sizeof host, std::string(cgiServerAddr, n).c_str());
    FILE *o = cgi_out();
    flockfile(o);
    put_mail_cookie("userName", kMailUser, host);
    put_mail_cookie("userType", "2", host);
    put_mail_cookie("permission", "0", host);
    put_session_cookie(sid, kMailSeconds);
    put_mail_cookie("language", "en-US", host);
    cgiHeaderLocation(kIndexPage);
    funlockfile(o);
    cgi_callback_done(1);
}

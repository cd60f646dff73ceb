#include "webcgi/frontend/gate.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_system.h"
#include "platform/qvstd/qvstd_mask.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/multipart.h"

namespace {

enum class user_kind { none, row, no_row };

cgi_session g_session;
int g_session_live;
cgi_user_grant g_user;
user_kind g_user_kind = user_kind::none;

cgi_user_grant grant_of(const user_info &row, const qvdb_stamp &stamp)
{
    cgi_user_grant g{};
    g.stamp = stamp;
    g.known = 1;
    g.type = row.type;
    for (size_t w = 0; w < QV_USER_RIGHTS; w++)
        if (row.remote_rights[w] != 0)
            g.rights |= 1u << w;
    g.live_view = get_channel_mask(row.remoteliveview);
    g.playback = get_channel_mask(row.remoteplayback);
    return g;
}

// The mail-link login's user has no row: it views live and recorded video only.
constexpr web_right kNoRowRights[] = {web_right::live_view, web_right::playback, web_right::any_session};

// Arrives from a link in an e-mail, so from another site's page by design: it only turns a
// one-time link that the core service accepts into a short session.
constexpr const char kMailLinkPath[] = "/1018";

} // namespace

const cgi_session *cgi_current_session(void) { return g_session_live ? &g_session : nullptr; }

void cgi_clear_current_session(void)
{
    g_session = cgi_session{};
    g_session_live = 0;
    std::memset(&g_user, 0, sizeof g_user);
    g_user_kind = user_kind::none;
}

int cgi_path_is_open(const char *path)
{
    const WebResEntry *e = FindWebRes(path);
    return e && e->right == web_right::open;
}

int cgi_user_has_right(web_right right)
{
    if (right == web_right::open)
        return 1;
    switch (g_user_kind) {
    case user_kind::none:
        return 0;
    case user_kind::no_row:
        for (web_right r : kNoRowRights)
            if (r == right)
                return 1;
        return 0;
    case user_kind::row:
        break;
    }
    if (g_user.type == QV_USER_ADMIN || right == web_right::any_session)
        return 1;
    if (right == web_right::administrator)
        return 0;
    size_t word = static_cast<size_t>(right);
    return word < QV_USER_RIGHTS && (g_user.rights >> word & 1) != 0;
}

int cgi_user_may_channel(cgi_channel_use kind, int chn)
{
    if (chn < 0 || chn >= 64 || g_user_kind == user_kind::none)
        return 0;
    if (g_user_kind == user_kind::no_row || g_user.type == QV_USER_ADMIN)
        return 1;
    uint64_t bits = kind == cgi_channel_use::live_view ? g_user.live_view : g_user.playback;
    return (bits >> chn & 1) != 0;
}

int cgi_cookie_value(const char *cookies, const char *name, char *out, int size)
{
    if (!cookies || !name || !out || size <= 0)
        return -1;
    size_t nl = std::strlen(name);
    const char *p = cookies;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        size_t len = std::strcspn(p, ";");
        if (len > nl && std::strncmp(p, name, nl) == 0 && p[nl] == '=') {
            size_t vl = len - nl - 1;
            while (vl && (p[nl + 1 + vl - 1] == ' ' || p[nl + 1 + vl - 1] == '\t'))
                --vl;
            qv_copy_text_len(out, static_cast<size_t>(size), p + nl + 1, vl);
            return 0;
        }
        p += len;
        if (*p == ';')
            ++p;
    }
    return -1;
}

int cgi_same_host(const char *url, const char *host)
{
    if (!url || !host || !host[0])
        return 0;
    const char *p = std::strstr(url, "://");
    if (!p)
        return 0;  // "null" and relative texts name no host we could trust
    p += 3;
    size_t len = std::strcspn(p, "/?#");
    if (std::memchr(p, '@', len))
        return 0;
    return std::strlen(host) == len && strncasecmp(p, host, len) == 0;
}

static void refuse(const char *status, const char *text)
{
    FILE *o = cgi_out();
    std::fprintf(o, "Status: %s\r\nContent-type: text/plain\r\n\r\n%s", status, text);
    std::fflush(o);
}

// A page of another site must not make the browser act here, by any method: a GET carries
// its JSON in the query as well. Requests that name no origin (tools, same-origin pages
// of old browsers) pass.
static bool from_another_site(void)
{
    static const char *fetch_site = "";
    cgiGetEnvString(&fetch_site, "HTTP_SEC_FETCH_SITE");
    if (cgiStrEqualNoCase(fetch_site, "cross-site"))
        return true;
    if (cgiOrigin[0] && !cgi_same_host(cgiOrigin, cgiServerAddr))
        return true;  // "null" included
    return cgiReferrer[0] && !cgi_same_host(cgiReferrer, cgiServerAddr);
}

// The session's user as its row says now. A session whose row is gone, free, renamed or
// typed so that it cannot log in ends here. The row is read again only when the database
// has changed since the session's last read: its stamp is taken first, so a change that
// lands during the read leaves a stale stamp, never a stale grant.
static bool load_user(const char *id)
{
    if (g_session.user_id == CGI_SESSION_NO_ROW) {
        g_user_kind = user_kind::no_row;
        g_user.type = g_session.user_type;
        return true;
    }
    qvdb_stamp stamp{};
    bool stamped = qvdb_read_stamp(qvpath::kDatabase, &stamp) == 0;
    const cgi_user_grant &kept = g_session.grant;
    if (stamped && kept.known && std::memcmp(&kept.stamp, &stamp, sizeof stamp) == 0) {
        g_user = kept;
        g_user_kind = user_kind::row;
        return true;
    }
    user_info row;
    std::memset(&row, 0, sizeof row);
    if (read_user(qvpath::kDatabase, &row, g_session.user_id) == 0 && row.enable != 0 &&
        row.type >= 0 && row.type < QV_USER_NO_LOGIN &&
        std::strncmp(row.name, g_session.user_name, sizeof row.name) == 0) {
        g_user = grant_of(row, stamp);
        g_user_kind = user_kind::row;
        if (stamped)
            cgi_session_set_grant(nullptr, id, g_user);
        return true;
    }
    cgi_session_delete(nullptr, id);
    cgi_clear_current_session();
    return false;
}

int cgi_access_gate(const char *path, int post)
{
    (void)post;
    cgi_clear_current_session();
    // An unknown resource answers nothing, as before; nothing of the request is read.
    const WebResEntry *entry = path && path[0] ? FindWebRes(path) : nullptr;
    if (!entry)
        return CGI_GATE_SILENT;

    if (std::strcmp(path, kMailLinkPath) != 0 && from_another_site()) {
        refuse("403 Forbidden", "Forbidden");
        return CGI_GATE_REFUSED;
    }

    char id[CGI_SESSION_ID_LEN + 2];
    if (cgi_cookie_value(cgiCookie, "sessionId", id, sizeof id) == 0 && cgi_session_id_valid(id) &&
        cgi_session_touch(nullptr, id, 0, &g_session) == 0) {
        g_session_live = 1;
        load_user(id);
    }

    if (entry->right == web_right::open)
        return CGI_GATE_PASS;
    if (!g_session_live) {
        refuse("401 Unauthorized", "Unauthorized");
        return CGI_GATE_REFUSED;
    }
    if (!cgi_user_has_right(entry->right)) {
        refuse("403 Forbidden", "Forbidden");
        return CGI_GATE_REFUSED;
    }
    return CGI_GATE_PASS;
}

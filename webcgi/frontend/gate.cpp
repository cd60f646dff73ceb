#include "webcgi/frontend/gate.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/webres.h"

// Resources that answer without a session: the login and what the login page needs before
// it. Any addition needs its reason beside it.
static const char *const kOpenPaths[] = {
    "/1000", // login
    "/1018", // login by the link of an e-mail
};

static cgi_session g_session;
static int g_session_live;

const cgi_session *cgi_current_session(void) { return g_session_live ? &g_session : nullptr; }

void cgi_clear_current_session(void)
{
    g_session = cgi_session{};
    g_session_live = 0;
}

int cgi_path_is_open(const char *path)
{
    for (const char *open : kOpenPaths)
        if (path && std::strcmp(path, open) == 0)
            return 1;
    return 0;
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
            if (vl > static_cast<size_t>(size - 1))
                vl = static_cast<size_t>(size - 1);
            std::memcpy(out, p + nl + 1, vl);
            out[vl] = '\0';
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

int cgi_access_gate(const char *path, int post)
{
    cgi_clear_current_session();
    // An unknown resource answers nothing, as before; nothing of the request is read.
    if (!path || !path[0] || !FindWebRes(path))
        return CGI_GATE_SILENT;

    // A page of another site must not make the browser change settings here.
    if (post) {
        const char *from = cgiOrigin[0] ? cgiOrigin : cgiReferrer;
        if (from[0] && !cgi_same_host(from, cgiServerAddr)) {
            refuse("403 Forbidden", "Forbidden");
            return CGI_GATE_REFUSED;
        }
    }

    char id[CGI_SESSION_ID_LEN + 2];
    if (cgi_cookie_value(cgiCookie, "sessionId", id, sizeof id) == 0 && cgi_session_id_valid(id) &&
        cgi_session_touch(nullptr, id, 0, &g_session) == 0)
        g_session_live = 1;

    if (!g_session_live && !cgi_path_is_open(path)) {
        refuse("401 Unauthorized", "Unauthorized");
        return CGI_GATE_REFUSED;
    }
    return CGI_GATE_PASS;
}

/*
 * Finds the user acting in this request, from the live session or else from the cookie text, and
 * puts that name and the remote address into a freshly cleared operation-log record.
 */
#include "webcgi/frontend/acting_user.h"

#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/gate.h"

int get_current_username(char *buf)
{
    if (!buf)
        return -1;
    // A live session knows who acts; the cookie is only the client's word.
    if (const cgi_session *s = cgi_current_session()) {
        qv_copy_text(buf, 64, s->user_name);
        return 0;
    }
    const char *at = std::strstr(cgiCookie, "userName");
    if (!at)
        return -1;
    size_t skip = std::strlen("userName") + 1;
    const char *v = std::strlen(at) >= skip ? at + skip : at + std::strlen(at);
    char name[64];
    qv_copy_text_len(name, sizeof name, v, std::strcspn(v, ";"));
    const char *eq = std::strchr(name, '=');
    qv_copy_text(buf, 64, eq ? eq + 1 : name);
    return 0;
}

int cgi_init_log_info(op_log_info *rec)
{
    if (!rec)
        return -1;
    std::memset(rec, 0, sizeof *rec);
    rec->main_type = 4;
    rec->remote = 1;
    // The result can be ignored: when no user is found the buffer is untouched, so the name stays
    // empty from the memset.
    get_current_username(rec->user);
    qv_copy_text(rec->ip, cgiRemoteAddr);
    return 0;
}

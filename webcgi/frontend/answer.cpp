#include "webcgi/frontend/answer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/gate.h"

namespace {

enum class answer_state : int { no_request, open, answered };

// Decoders run on the socket thread while the handler may still answer its own error: the
// first writer to claim the answer writes it.
std::atomic<answer_state> g_answer{answer_state::no_request};

} // namespace

void cgi_answer_begin(void) { g_answer.store(answer_state::open); }

int cgi_writeback_webserver(int kind, const char *text)
{
    if (!text)
        return -1;
    answer_state open = answer_state::open;
    if (!g_answer.compare_exchange_strong(open, answer_state::answered) && open == answer_state::answered) {
        // Not the text: an answer may carry what the log must not keep.
        CGI_LOG("second answer dropped (kind %d, %zu bytes)", kind, std::strlen(text));
        return -1;
    }
    FILE *o = cgi_out();
    // Decoders write from the socket thread: header and text go out as one piece.
    flockfile(o);
    if (kind == CGI_ANSWER_TEXT)
        std::fputs("Content-type: text/plain\r\n\r\n", o);
    else if (kind == CGI_ANSWER_JSON)
        std::fputs("Content-type: application/json\r\n\r\n", o);
    std::fputs(text, o);
    std::fflush(o);
    funlockfile(o);
    return 0;
}

int cgi_error_to_webserver(int kind)
{
    if (kind == CGI_ANSWER_TEXT)
        cgi_writeback_webserver(kind, "CGI ERROR");
    else if (kind == CGI_ANSWER_JSON)
        cgi_writeback_webserver(kind, "{status:\"CGI ERROR\"}");
    return 0;
}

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
    size_t n = std::strcspn(v, ";");
    if (n > sizeof name - 1)
        n = sizeof name - 1;
    std::memcpy(name, v, n);
    name[n] = '\0';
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
    get_current_username(rec->user);
    qv_copy_text(rec->ip, cgiRemoteAddr);
    return 0;
}

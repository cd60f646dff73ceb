#include "webcgi/frontend/answer.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/cgi_log.h"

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

// Header texts come partly from the client (HTTP_HOST); a control byte would let it add
// headers of its own.
static int header_text_ok(const char *s, const char *also_refused)
{
    if (!s)
        return 0;
    for (; *s; ++s) {
        unsigned char c = static_cast<unsigned char>(*s);
        if (c < 0x20 || c == 0x7f || (also_refused && std::strchr(also_refused, c)))
            return 0;
    }
    return 1;
}

int cgiHeaderCookieSetStringAt(const char *name, const char *value, int seconds, const char *path,
                               const char *domain, time_t now)
{
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!header_text_ok(name, ";,") || !header_text_ok(value, ";,") || !header_text_ok(path, ";,") ||
        !domain)
        return -1;
    char host[256];
    size_t hl = std::strcspn(domain, ":");
    if (hl >= sizeof host)
        return -1;
    std::memcpy(host, domain, hl);
    host[hl] = '\0';
    for (const char *p = host; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '.' && *p != '-')
            return -1;
    time_t when = now + seconds;
    struct tm t;
    if (!gmtime_r(&when, &t))
        return -1;
    int n = std::fprintf(cgi_out(),
                         "Set-Cookie: %s=%s; domain=%s; expires=%s, %02d-%s-%04d %02d:%02d:%02d GMT; path=%s\r\n",
                         name, value, host, kDays[t.tm_wday], t.tm_mday, kMonths[t.tm_mon],
                         t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, path);
    return n;
}

int cgiHeaderCookieSetString(const char *name, const char *value, int seconds, const char *path,
                             const char *domain)
{
    return cgiHeaderCookieSetStringAt(name, value, seconds, path, domain, time(nullptr));
}

int cgiHeaderLocation(const char *url)
{
    if (!header_text_ok(url, nullptr))
        return -1;
    return std::fprintf(cgi_out(), "Location: %s\r\n\r\n", url);
}

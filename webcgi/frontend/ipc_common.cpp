// Answer decoders shared by the modules for answers that carry only a status.

#include <cstdio>

#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_log.h"
#include "webcgi/frontend/ipc.h"

void on_cgi_common_json_cb(int count, const int32_t *data)
{
    if (count < 1 || !data)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "{\"status\":%d}", static_cast<int>(data[0]));
    cgi_writeback_webserver(CGI_ANSWER_JSON, text);
    cgi_callback_done(1);
}

int on_cgi_common_text_cb(int, int status, const char *data)
{
    // 255 characters at most, the rest cut.
    char text[256];
    int n = std::snprintf(text, sizeof text, status < 0 ? "CGI ERROR status:[%d]" : "CGI OK status:[%d]", status);
    if (data && n >= 0 && static_cast<size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", data:[%s]", data);
    int ret = cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
    cgi_callback_done(1);
    return ret;
}

// Answer decoders shared by the modules for answers that carry only a status.

#include <cstdio>

#include "common/text.h"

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
    const char *word = status < 0 ? "CGI ERROR" : "CGI OK";
    if (data)
        qv_format(text, sizeof text, "%s status:[%d], data:[%s]", word, status, data);
    else
        qv_format(text, sizeof text, "%s status:[%d]", word, status);
    int ret = cgi_writeback_webserver(CGI_ANSWER_TEXT, text);
    cgi_callback_done(1);
    return ret;
}

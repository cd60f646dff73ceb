// Request entry: routing by method and media type, the GET and form/JSON readers.

#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/answer.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/gate.h"
#include "webcgi/frontend/multipart.h"
#include "webcgi/frontend/upload.h"
#include "webcgi/frontend/webres.h"

void cgiDealGet(void)
{
    char path[CGI_PATH_SIZE];
    qv_copy_text(path, cgiPathInfo);
    if (!path[0])
        return;
    char query[CGI_QUERY_SIZE], data[CGI_QUERY_SIZE];
    qv_copy_text(query, cgiQueryString);
    strrpl(data, query, "%22", "\"");
    DispatchWebReq(path, data);
}

// Appends one line (at most room - 1 bytes, its "\n" included) like fgets, without reading
// past the body's length when it is known (*left >= 0). Returns the bytes read.
static size_t read_body_line(char *out, size_t room, long *left)
{
    size_t n = 0;
    while (n + 1 < room && *left != 0) {
        int c = std::getc(cgiIn);
        if (c == EOF)
            break;
        if (*left > 0)
            --*left;
        out[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    out[n] = '\0';
    return n;
}

void cgiDealPost(void)
{
    char path[CGI_PATH_SIZE];
    qv_copy_text(path, cgiPathInfo);
    if (!path[0])
        return;
    char *body = static_cast<char *>(std::calloc(CGI_POST_SIZE, 1));
    if (!body)
        return;
    // With a length the body ends there: the web server need not close the input.
    long left = cgiContentLengthSet ? cgiContentLength : -1;
    size_t len = 0;
    for (int i = 0; i < CGI_POST_LINES && cgiIn; ++i) {
        size_t room = CGI_POST_SIZE - len;
        if (room <= 1 || read_body_line(body + len, room, &left) == 0)
            break;
        len = std::strlen(body);  // a NUL cuts its line: the next one goes where it stood
    }
    DispatchWebReq(path, body);
    std::free(body);
}

namespace {

enum Route { ROUTE_NONE, ROUTE_GET, ROUTE_POST, ROUTE_UPLOAD };

Route pick_route(void)
{
    if (cgiStrEqualNoCase(cgiRequestMethod, "get"))
        return ROUTE_GET;
    if (!cgiStrEqualNoCase(cgiRequestMethod, "post"))
        return ROUTE_NONE;
    if (cgiStrEqualNoCase(cgiContentType, "application/x-www-form-urlencoded") ||
        cgiStrEqualNoCase(cgiContentType, "application/json"))
        return ROUTE_POST;
    if (cgiStrEqualNoCase(cgiContentType, "multipart/form-data"))
        return ROUTE_UPLOAD;
    return ROUTE_NONE;
}

// An upload to a resource that takes none would only leave its file in "/tmp".
bool upload_refused(const char *path)
{
    const WebResEntry *res = FindWebRes(path);
    if (res && res->upload == web_upload::stored)
        return false;
    std::fputs("Status: 415 Unsupported Media Type\r\nContent-type: text/plain\r\n\r\nUnsupported Media Type",
               cgi_out());
    return true;
}

} // namespace

int cgi_process_request(FILE *in, FILE *out)
{
    cgiIn = in;
    cgiOut = out;
    cgi_clear_current_session();
    cgi_answer_begin();
    cgiReadEnvironment();
    Route route = pick_route();
    if (route == ROUTE_NONE)
        return 0;

    char path[CGI_PATH_SIZE];
    qv_copy_text(path, cgiPathInfo);
    if (cgi_access_gate(path, route != ROUTE_GET) != CGI_GATE_PASS)
        return 0;

    int rc = 0;
    switch (route) {
    case ROUTE_GET:
        cgiDealGet();
        break;
    case ROUTE_POST:
        cgiDealPost();
        break;
    case ROUTE_UPLOAD:
        // Refused before the body is read. The web server stores the image of "/1010"
        // itself; its body is not read either.
        if (upload_refused(path))
            break;
        if (std::strcmp(cgiPathInfo, "/1010") != 0 && cgiParseMultipartBody() != cgiParseSuccess)
            rc = -1;
        else
            cgiDealUpload();
        break;
    case ROUTE_NONE:
        break;
    }
    cgiReleaseResources();
    std::fflush(cgi_out());
    return rc;
}

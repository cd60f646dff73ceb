// Request entry: routing by method and media type, the GET and form/JSON readers.

#include "webcgi/frontend/request.h"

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

namespace {

// A NUL ends its line: the rest of that line is dropped and the next line follows the text
// before the NUL, so a handler sees every line whole. Returns the new length.
size_t drop_after_nuls(char *body, size_t len)
{
    size_t out = 0;
    for (size_t i = 0; i < len; ++i) {
        if (body[i] == '\0') {
            while (i < len && body[i] != '\n')
                ++i;
            continue;
        }
        body[out++] = body[i];
    }
    body[out] = '\0';
    return out;
}

// Why a body was not read.
enum body_fault : long {
    BODY_TOO_LARGE = -1,  // longer than CGI_BODY_MAX (413)
    BODY_NO_MEMORY = -2,
    BODY_MALFORMED = -3,  // CONTENT_LENGTH is no count, or the input ends before it (400)
};

// Reads the body whole: up to CONTENT_LENGTH when it is given (the web server need not close
// the input), else to the end of the input. A body_fault when it cannot be taken, nothing of
// it kept: a body cut short would otherwise reach its handler as a complete request. *body
// is malloc'ed and NUL-terminated otherwise.
long read_body(char **body)
{
    *body = nullptr;
    if (cgiContentLengthInvalid)
        return BODY_MALFORMED;
    if (cgiContentLengthSet && cgiContentLength > CGI_BODY_MAX)
        return BODY_TOO_LARGE;
    size_t cap = cgiContentLengthSet ? static_cast<size_t>(cgiContentLength) : 4096;
    size_t len = 0;
    char *buf = static_cast<char *>(std::malloc(cap + 1));
    if (!buf)
        return BODY_NO_MEMORY;
    while (cgiIn && (!cgiContentLengthSet || len < cap)) {
        if (len == cap) {
            // No length given: grow up to one byte past the cap to see a longer body.
            if (cap > CGI_BODY_MAX) {
                std::free(buf);
                return BODY_TOO_LARGE;
            }
            size_t next = cap * 2 > CGI_BODY_MAX + 1 ? CGI_BODY_MAX + 1 : cap * 2;
            char *grown = static_cast<char *>(std::realloc(buf, next + 1));
            if (!grown) {
                std::free(buf);
                return BODY_NO_MEMORY;
            }
            buf = grown;
            cap = next;
        }
        size_t n = std::fread(buf + len, 1, cap - len, cgiIn);
        len += n;
        if (n == 0)
            break;
    }
    if (len > CGI_BODY_MAX) {
        std::free(buf);
        return BODY_TOO_LARGE;
    }
    if (cgiContentLengthSet && len < cap) {
        std::free(buf);
        return BODY_MALFORMED;
    }
    buf[len] = '\0';
    *body = buf;
    return static_cast<long>(drop_after_nuls(buf, len));
}

} // namespace

void cgiDealPost(void)
{
    char path[CGI_PATH_SIZE];
    qv_copy_text(path, cgiPathInfo);
    if (!path[0])
        return;
    char *body = nullptr;
    long len = read_body(&body);
    if (len == BODY_TOO_LARGE) {
        std::fputs("Status: 413 Payload Too Large\r\nContent-type: text/plain\r\n\r\n", cgi_out());
        return;
    }
    if (len == BODY_MALFORMED) {
        std::fputs("Status: 400 Bad Request\r\nContent-type: text/plain\r\n\r\n", cgi_out());
        return;
    }
    if (len < 0)
        return;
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
    // Uploads a previous request in this process left behind are released first.
    cgiReleaseResources();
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
        if (std::strcmp(cgiPathInfo, "/1010") != 0 &&
            cgiParseMultipartBody(cgiIn, cgiContentLength, cgiMultipartBoundary) != cgiParseSuccess)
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

#include "webcgi/frontend/cgi_env.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/text.h"

const char *cgiServerSoftware = "";
const char *cgiServerName = "";
const char *cgiGatewayInterface = "";
const char *cgiServerProtocol = "";
const char *cgiServerPort = "";
const char *cgiRequestMethod = "";
const char *cgiPathInfo = "";
const char *cgiPathTranslated = "";
const char *cgiScriptName = "";
const char *cgiQueryString = "";
const char *cgiRemoteHost = "";
const char *cgiRemoteAddr = "";
const char *cgiAuthType = "";
const char *cgiRemoteUser = "";
const char *cgiRemoteIdent = "";
const char *cgiServerAddr = "";
const char *cgiAccept = "";
const char *cgiUserAgent = "";
const char *cgiReferrer = "";
const char *cgiCookie = "";
const char *cgiOrigin = "";

char cgiContentTypeData[CGI_CONTENT_TYPE_SIZE];
const char *cgiContentType = cgiContentTypeData;
const char *cgiMultipartBoundary = "";
int cgiContentLength;
int cgiContentLengthSet;
int cgiContentLengthInvalid;

FILE *cgiIn;
FILE *cgiOut;

FILE *cgi_out(void) { return cgiOut ? cgiOut : stdout; }

void cgiGetEnvString(const char **slot, const char *name)
{
    const char *v = std::getenv(name);
    *slot = v ? v : "";
}

// A length the reader may trust: decimal digits only (blanks around them allowed), within
// int. An unset or blank value is no length at all (the body runs to the end of input); any
// other text, a negative or too large value included, sets *invalid: such a request is
// refused rather than read as if it gave no length.
static int parse_content_length(const char *text, int *out, int *invalid)
{
    *out = 0;
    *invalid = 0;
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (!*text)
        return 0;
    *invalid = 1;
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return 0;
    long long v = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        v = v * 10 + (*text++ - '0');
        if (v > INT_MAX)
            return 0;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text)
        return 0;
    *out = static_cast<int>(v);
    *invalid = 0;
    return 1;
}

// Splits off the parameters of the content type so that routing sees the bare media type;
// only "boundary=" is kept.
static void split_content_type(void)
{
    cgiMultipartBoundary = "";
    char *p = cgiContentTypeData;
    while ((p = std::strchr(p, ';')) != nullptr) {
        *p++ = '\0';
        while (*p == ' ')
            ++p;
        if (strncasecmp(p, "boundary=", 9) != 0)
            continue;
        char *b = p + 9;
        if (*b == '"') {
            // RFC 2046 allows a quoted boundary; the quotes are not part of it.
            char *end = std::strchr(b + 1, '"');
            if (end) {
                *end = '\0';
                cgiMultipartBoundary = b + 1;
                break;
            }
        }
        char *e = b;
        while (*e && !std::isspace(static_cast<unsigned char>(*e)))
            ++e;
        *e = '\0';
        cgiMultipartBoundary = b;
        break;
    }
}

void cgiReadEnvironment(void)
{
    cgiGetEnvString(&cgiServerSoftware, "SERVER_SOFTWARE");
    cgiGetEnvString(&cgiServerName, "SERVER_NAME");
    cgiGetEnvString(&cgiGatewayInterface, "GATEWAY_INTERFACE");
    cgiGetEnvString(&cgiServerProtocol, "SERVER_PROTOCOL");
    cgiGetEnvString(&cgiServerPort, "SERVER_PORT");
    cgiGetEnvString(&cgiRequestMethod, "REQUEST_METHOD");
    cgiGetEnvString(&cgiPathInfo, "PATH_INFO");
    cgiGetEnvString(&cgiPathTranslated, "PATH_TRANSLATED");
    cgiGetEnvString(&cgiScriptName, "SCRIPT_NAME");
    cgiGetEnvString(&cgiQueryString, "QUERY_STRING");
    cgiGetEnvString(&cgiRemoteHost, "REMOTE_HOST");
    cgiGetEnvString(&cgiRemoteAddr, "REMOTE_ADDR");
    cgiGetEnvString(&cgiAuthType, "AUTH_TYPE");
    cgiGetEnvString(&cgiRemoteUser, "REMOTE_USER");
    cgiGetEnvString(&cgiRemoteIdent, "REMOTE_IDENT");
    cgiGetEnvString(&cgiServerAddr, "HTTP_HOST");

    const char *type = nullptr;
    cgiGetEnvString(&type, "CONTENT_TYPE");
    qv_copy_text(cgiContentTypeData, type);
    cgiContentType = cgiContentTypeData;
    split_content_type();

    const char *length = nullptr;
    cgiGetEnvString(&length, "CONTENT_LENGTH");
    cgiContentLengthSet = parse_content_length(length, &cgiContentLength, &cgiContentLengthInvalid);

    cgiGetEnvString(&cgiAccept, "HTTP_ACCEPT");
    cgiGetEnvString(&cgiUserAgent, "HTTP_USER_AGENT");
    cgiGetEnvString(&cgiReferrer, "HTTP_REFERER");
    cgiGetEnvString(&cgiCookie, "HTTP_COOKIE");
    cgiGetEnvString(&cgiOrigin, "HTTP_ORIGIN");
}

void strrpl(char *out, const char *text, const char *pattern, const char *replacement)
{
    size_t pl = std::strlen(pattern), rl = std::strlen(replacement);
    if (pl == 0) {
        std::strcpy(out, text);
        return;
    }
    while (*text) {
        if (std::strncmp(text, pattern, pl) == 0) {
            std::memcpy(out, replacement, rl);
            out += rl;
            text += pl;
        } else {
            *out++ = *text++;
        }
    }
    *out = '\0';
}

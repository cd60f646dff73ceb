#pragma once
// The CGI environment of one request, read once at start.

#include <cstdio>

// Each points to the variable's value, or to "" when it is not set.
extern const char *cgiServerSoftware;
extern const char *cgiServerName;
extern const char *cgiGatewayInterface;
extern const char *cgiServerProtocol;
extern const char *cgiServerPort;
extern const char *cgiRequestMethod;
extern const char *cgiPathInfo;
extern const char *cgiPathTranslated;
extern const char *cgiScriptName;
extern const char *cgiQueryString;
extern const char *cgiRemoteHost;
extern const char *cgiRemoteAddr;
extern const char *cgiAuthType;
extern const char *cgiRemoteUser;
extern const char *cgiRemoteIdent;
extern const char *cgiServerAddr;   // HTTP_HOST
extern const char *cgiAccept;
extern const char *cgiUserAgent;
extern const char *cgiReferrer;     // HTTP_REFERER
extern const char *cgiCookie;       // HTTP_COOKIE
extern const char *cgiOrigin;       // HTTP_ORIGIN, read by the access gate

#define CGI_CONTENT_TYPE_SIZE 1024
extern char cgiContentTypeData[CGI_CONTENT_TYPE_SIZE];
extern const char *cgiContentType;        // the bare media type, in cgiContentTypeData
extern const char *cgiMultipartBoundary;  // "" when the content type names none

// CONTENT_LENGTH; 0 when it is unset or not a valid length (then cgiContentLengthSet is 0).
// cgiContentLengthInvalid is 1 when it is set but is no decimal count within int (negative,
// other text, too large): a form or JSON body is then refused (400).
extern int cgiContentLength;
extern int cgiContentLengthSet;
extern int cgiContentLengthInvalid;

extern FILE *cgiIn;
extern FILE *cgiOut;

#define CGI_PATH_SIZE 128
#define CGI_QUERY_SIZE 1024
// A form or JSON body is read whole up to this size; a longer one is refused (413), and so is
// one that ends before its CONTENT_LENGTH (400).
#define CGI_BODY_MAX (4 * 1024 * 1024)

void cgiGetEnvString(const char **slot, const char *name);

// Reads every variable above and splits the content type (the start of main).
void cgiReadEnvironment(void);

// Copies text to out with every non-overlapping occurrence of pattern replaced.
void strrpl(char *out, const char *text, const char *pattern, const char *replacement);

// The stream answers go to (cgiOut, or standard output before a request set it).
FILE *cgi_out(void);

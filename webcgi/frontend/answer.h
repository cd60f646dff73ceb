#pragma once
// Answer writers: one header and its text, the error answers, and the cookie and redirect
// header writers.

#include <ctime>

// Answer kinds.
#define CGI_ANSWER_TEXT 0
#define CGI_ANSWER_JSON 1
// No answer (where a handler may answer nothing).
#define CGI_ANSWER_NONE (-1)

// A request has one answer: once cgi_answer_begin opened it, the first writer call writes
// and every later one (a second answer of the core service, a notice under another
// decoder's code) writes nothing, returns -1 and leaves a debug-log line. Outside a request
// (decoders driven directly) each call writes.
int cgi_writeback_webserver(int kind, const char *text);
int cgi_error_to_webserver(int kind);
// Opens the request whose one answer the writers give (the request entry calls it).
void cgi_answer_begin(void);

// Header writers. Both refuse (-1, nothing written) texts with control bytes, and the
// cookie writer also ";" and "," in its fields; the cookie domain is reduced to the host
// part of a host[:port] text and must be letters, digits, "." and "-".
int cgiHeaderCookieSetString(const char *name, const char *value, int seconds, const char *path,
                             const char *domain);
int cgiHeaderCookieSetStringAt(const char *name, const char *value, int seconds, const char *path,
                               const char *domain, time_t now);
int cgiHeaderLocation(const char *url);

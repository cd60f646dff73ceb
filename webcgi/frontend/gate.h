#pragma once
// Access gate: what a request must show before a registered resource runs.

#include "webcgi/frontend/session.h"

#define CGI_GATE_PASS 0     // go on
#define CGI_GATE_SILENT 1   // no such resource: end without output
#define CGI_GATE_REFUSED 2  // the refusal has been written

// Checks the request for path (post: a POST). Sets the current session when the
// "sessionId" cookie names a live one.
int cgi_access_gate(const char *path, int post);
// True for the resources that answer without a session (the login resources).
int cgi_path_is_open(const char *path);
// True when url (an Origin or Referer) names the host:port text host.
int cgi_same_host(const char *url, const char *host);
// The value of cookie name in a cookie text into out (cut). 0, or -1 when absent.
int cgi_cookie_value(const char *cookies, const char *name, char *out, int size);
// The live session of this request, or null.
const cgi_session *cgi_current_session(void);
void cgi_clear_current_session(void);

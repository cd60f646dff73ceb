#pragma once
// Access gate: what a request must show before a registered resource runs.

#include "webcgi/frontend/session.h"
#include "webcgi/frontend/webres.h"

#define CGI_GATE_PASS 0     // go on
#define CGI_GATE_SILENT 1   // no such resource: end without output
#define CGI_GATE_REFUSED 2  // the refusal has been written

// Checks the request for path before any of its body is read: another site's page (403),
// a live session whose user row is still in use (401, and a stale session ends) and the
// right the resource's row names (403). Sets the current session and user. post is kept
// for callers; the checks do not depend on the method.
int cgi_access_gate(const char *path, int post);
// True for the registered resources that answer without a session.
int cgi_path_is_open(const char *path);
// True when url (an Origin or Referer) names the host:port text host.
int cgi_same_host(const char *url, const char *host);
// The value of cookie name in a cookie text into out (cut). 0, or -1 when absent.
int cgi_cookie_value(const char *cookies, const char *name, char *out, int size);
// The live session of this request, or null.
const cgi_session *cgi_current_session(void);
void cgi_clear_current_session(void);

// Whether the current user holds right (type 0 holds every right; types 1 and 2 the
// remote rights whose word is not 0; the mail-link user live view and playback).
int cgi_user_has_right(web_right right);

enum class cgi_channel_use { live_view, playback };
// Whether the current user may use channel chn (0..63) remotely for kind: the user row's
// remote live-view or playback channel text; every channel for type 0 and the mail-link user.
int cgi_user_may_channel(cgi_channel_use kind, int chn);

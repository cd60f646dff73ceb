#pragma once
// Sessions of logged-in users, kept in a runtime store under "/var/run" (mapped). Only the
// SHA-256 of a session id is stored; the id itself exists in the client's cookie alone.

#include <cstdint>

#include "common/record.h"
#include "platform/qvdb/qvdb.h"

#define CGI_SESSION_ID_LEN 32
// Idle time after which a session is no longer live.
#define CGI_SESSION_IDLE_SECONDS (30 * 60)

// What the access gate last read of a session user's row, with the database's stamp at
// that read: while the stamp holds, the row is the same and is not read again.
struct cgi_user_grant {
    qvdb_stamp stamp;
    int32_t known;         // 0: nothing read yet
    int32_t type;          // the row's user type
    uint32_t rights;       // bit w: remote right word w granted
    uint32_t reserved;
    uint64_t live_view;    // bit c: channel c may be watched live remotely
    uint64_t playback;     // bit c: channel c may be played back remotely
};
QV_RECORD(cgi_user_grant, 64);
QV_OFFSET(cgi_user_grant, known, 32);
QV_OFFSET(cgi_user_grant, live_view, 48);

struct cgi_session {
    uint8_t hash[32];     // SHA-256 of the id text
    int32_t user_id;
    int32_t user_type;
    int64_t last_use;     // seconds since the epoch
    char user_name[64];
    int64_t expires;      // 0, or the second from which the session is gone whatever its use
    cgi_user_grant grant;
};
QV_RECORD(cgi_session, 184);
QV_OFFSET(cgi_session, user_id, 32);
QV_OFFSET(cgi_session, user_type, 36);
QV_OFFSET(cgi_session, last_use, 40);
QV_OFFSET(cgi_session, user_name, 48);
QV_OFFSET(cgi_session, expires, 112);
QV_OFFSET(cgi_session, grant, 120);

// The user id of a session that has no user row (the mail-link login).
#define CGI_SESSION_NO_ROW (-1)

// In every call store is the real path of the store (null: the mapped default) and now the
// current time in seconds (0: the clock's).

// Creates a session and writes its id (32 decimal digits and a NUL) into id. 0 or -1.
int cgi_session_create(const char *store, const char *user_name, int user_id, int user_type,
                       int64_t now, char id[CGI_SESSION_ID_LEN + 1]);
// As create, for a session that ends lifetime seconds after now however it is used.
int cgi_session_create_for(const char *store, const char *user_name, int user_id, int user_type,
                           int64_t now, int64_t lifetime, char id[CGI_SESSION_ID_LEN + 1]);
// 0 with *out filled (out may be null) when id names a live session, else -1.
int cgi_session_validate(const char *store, const char *id, int64_t now, cgi_session *out);
// As validate, and records now as the session's last use.
int cgi_session_touch(const char *store, const char *id, int64_t now, cgi_session *out);
// Keeps grant with the session named by id. 0, or -1 when there is none or the store
// cannot be written.
int cgi_session_set_grant(const char *store, const char *id, const cgi_user_grant &grant);
// Removes the session. 0 when it was there, else -1.
int cgi_session_delete(const char *store, const char *id);
// Removes every session of user_id but the one named by keep_id (null: none kept).
// 0, or -1 when the store cannot be written.
int cgi_session_delete_user(const char *store, int user_id, const char *keep_id);
// True when id has the form of a session id.
int cgi_session_id_valid(const char *id);

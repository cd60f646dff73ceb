#pragma once
// Failed logins and used mail links, kept in a runtime store under "/var/run" (mapped) by
// the SHA-256 of their key text, so that guessing is slowed down and a mail link works once.

#include <cstdint>

#include "common/record.h"

enum class login_guard_kind : int32_t {
    name_at_address = 1, // login failures of one name from one address
    address = 2,         // login failures from one address
    mail_address = 3,    // refused mail links from one address
    used_link = 4,       // a mail link the core service accepted
};

// Failures counted within this window lock the key for as long.
#define LOGIN_GUARD_WINDOW_SECONDS (15 * 60)
#define LOGIN_GUARD_NAME_LIMIT 5
#define LOGIN_GUARD_ADDRESS_LIMIT 20
#define LOGIN_GUARD_MAIL_LIMIT 10
// How long an accepted mail link is remembered.
#define LOGIN_GUARD_LINK_SECONDS (24 * 60 * 60)

struct login_guard_row {
    uint8_t hash[32];     // SHA-256 of the kind's key text
    int32_t kind;
    int32_t count;        // failures in the current window
    int64_t window_start; // second the window began
    int64_t until;        // locked (or remembered) until this second; 0 none
};
QV_RECORD(login_guard_row, 56);
QV_OFFSET(login_guard_row, kind, 32);
QV_OFFSET(login_guard_row, window_start, 40);
QV_OFFSET(login_guard_row, until, 48);

// In every call store is the real path of the store (null: the mapped default) and now the
// current time in seconds (0: the clock's).

// Seconds the key stays locked, 0 when it is not (or the store cannot be read).
int64_t login_guard_locked(const char *store, login_guard_kind kind, const char *key, int64_t now);
// Counts a failure of key; the limit-th failure within the window locks it for a window.
int login_guard_fail(const char *store, login_guard_kind kind, const char *key, int limit, int64_t now);
// Forgets the failures of key.
int login_guard_clear(const char *store, login_guard_kind kind, const char *key);
// Remembers a used mail link; true when it was used before (and is still remembered).
int login_guard_link_seen(const char *store, const char *link, int64_t now);
int login_guard_link_use(const char *store, const char *link, int64_t now);

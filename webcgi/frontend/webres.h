#pragma once
// Registry of web resources: each module adds its static table before main.

#include <cstddef>
#include <cstdint>

#define MAX_WEBREQ_COUNT 512

typedef void (*WebResHandler)(char *data);

// Who may call a resource. The first ten are the index of the user's remote right word
// that the resource needs (the user row keeps them in this order).
enum class web_right : uint8_t {
    live_view,
    playback,
    retrieve,
    smart_analysis,
    event,
    camera,
    storage,
    settings,
    status,
    shutdown,
    any_session,   // any logged-in user
    administrator, // user type 0 only
    open,          // no session needed (the login resources)
};

// Whether a resource takes a multipart upload; a body for any other resource is not stored.
enum class web_upload : uint8_t { refused, stored };

struct cgi_relay;

struct WebResEntry {
    char path[8]; // at most seven characters
    WebResHandler handler;
    web_right right;
    web_upload upload;
    const cgi_relay *relay; // set on rows made by CGI_RELAY (for checks and tests)

    constexpr WebResEntry() : path{}, handler(nullptr), right(web_right::administrator), upload(web_upload::refused), relay(nullptr) {}

    // Every row names its right: a row without one does not compile.
    template <size_t N>
    constexpr WebResEntry(const char (&p)[N], WebResHandler h, web_right r, web_upload u = web_upload::refused,
                          const cgi_relay *rel = nullptr)
        : path{}, handler(h), right(r), upload(u), relay(rel)
    {
        static_assert(N <= sizeof path, "a resource path has at most seven characters");
        for (size_t i = 0; i < N; ++i)
            path[i] = p[i];
    }
};

int WebResRegister(const WebResEntry *table, int count);
int WebResUnregister(const WebResEntry *table, int count);
const WebResEntry *FindWebRes(const char *path);
int DispatchWebReq(const char *path, char *data);

// Number of used slots (for tests and checks).
int WebResCount(void);

#pragma once
// What the request client calls outside itself: the socket library and the sleeper. Unit
// tests put their own in place to count tries and waits without sleeping.

#include <cstdint>

#include "platform/qvsocket/qvsocket.h"

struct cgi_ipc_ops {
    int (*sock_init)(qv_sock_callback cb, int a, int b, const char *path);
    int (*sock_send_msg)(int arg, int code, const void *payload, int len, uint64_t arg64);
    int (*sock_uninit)(void);
    void (*sleep_ms)(int ms);
};

// Replaces the operations (null restores the socket library and qv_sleep_ms). Returns the
// ones in force before.
cgi_ipc_ops cgi_ipc_set_ops(const cgi_ipc_ops *ops);

#pragma once
// Client of the core service's local socket. Frames, requests and answers alike, are a
// 32-byte little-endian header followed by the payload.

#include <cstdint>

#include "common/record.h"

#define QV_SOCK_MAGIC 0x4B535651u
#define QV_SOCK_VERSION 1
#define QV_SOCK_FLAG_ANSWER 0x1
#define QV_SOCK_MAX_PAYLOAD (16u * 1024 * 1024)

struct sock_msg_head {
    uint32_t magic;
    uint16_t version;
    uint16_t flags;    // bit 0 on answers
    uint32_t seq;      // counted from 1 on each connection; an answer echoes its request's
    int32_t code;      // request code, or request code + 5000 on answers
    int32_t arg;       // first argument of qv_sock_send_msg
    uint32_t len;      // payload bytes
    uint8_t arg64[8];  // 64-bit argument of qv_sock_send_msg
};
QV_RECORD(sock_msg_head, 32);
QV_OFFSET(sock_msg_head, seq, 8);
QV_OFFSET(sock_msg_head, code, 12);
QV_OFFSET(sock_msg_head, arg, 16);
QV_OFFSET(sock_msg_head, len, 20);
QV_OFFSET(sock_msg_head, arg64, 24);

// Called on the library's receiver thread, one answer at a time, in arrival order. The
// payload is never null (a zero-length answer still gets a buffer).
typedef void (*qv_sock_callback)(int, const sock_msg_head *head, const void *payload);

// Opens the client on the socket at path (a device path, mapped here) and registers cb.
// Called again while open (from a decoder, say), it only swaps the callback.
int qv_sock_init(qv_sock_callback cb, int a, int b, const char *path);
// Sends one request. 0: the frame is on the wire; anything else: not sent.
int qv_sock_send_msg(int arg, int code, const void *payload, int len, uint64_t arg64);
// Closes the client; after it returns no callback runs. Asked from inside a callback, the
// close is deferred until the callback returns.
int qv_sock_uninit(void);

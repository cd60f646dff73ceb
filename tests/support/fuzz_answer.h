#pragma once
// Hands fuzz bytes to a module's dispatcher as the core service's answer of one code, in a
// buffer of exactly their size, so that a sanitizer sees any over-read.

#include <cstdint>
#include <cstring>
#include <vector>

#include "webcgi/frontend/ipc.h"

inline void fuzz_answer(ipc_callback dispatcher, int32_t code, const uint8_t *data, size_t size)
{
    sock_msg_head head;
    std::memset(&head, 0, sizeof head);
    head.code = code;
    std::vector<uint8_t> payload(data, data + size);
    head.len = static_cast<uint32_t>(payload.size());
    dispatcher(0, &head, payload.empty() ? static_cast<const void *>("") : payload.data());
}

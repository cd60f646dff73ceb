#pragma once
// Hands fuzz bytes to a module's dispatcher as the core service's answer, in a buffer of
// exactly their size, so that a sanitizer sees any over-read.

#include <cstdint>
#include <cstring>
#include <vector>

#include "webcgi/frontend/ipc.h"

// The answer of one code.
inline void fuzz_answer(ipc_callback dispatcher, int32_t code, const uint8_t *data, size_t size)
{
    sock_msg_head head;
    std::memset(&head, 0, sizeof head);
    head.code = code;
    std::vector<uint8_t> payload(data, data + size);
    head.len = static_cast<uint32_t>(payload.size());
    dispatcher(0, &head, payload.empty() ? static_cast<const void *>("") : payload.data());
}

// The first two bytes pick the code from the target's list, the rest is the payload.
template <size_t N>
void fuzz_answer(ipc_callback dispatcher, const int32_t (&codes)[N], const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
    uint16_t pick;
    std::memcpy(&pick, data, 2);
    g_callback_done.store(0);
    fuzz_answer(dispatcher, codes[pick % N], data + 2, size - 2);
}

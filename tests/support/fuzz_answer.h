#pragma once
// Hands a fuzz input to a module's dispatcher as a core-service answer: the first two bytes
// pick the code from the target's list, the rest is the payload.

#include <cstdint>
#include <cstring>
#include <vector>

#include "webcgi/frontend/ipc.h"

template <size_t N>
void fuzz_answer(ipc_callback dispatch, const int32_t (&codes)[N], const uint8_t *data, size_t size)
{
    if (size < 2)
        return;
    uint16_t pick;
    std::memcpy(&pick, data, 2);
    // The payload in a buffer of exactly its size, so that a sanitizer sees any over-read.
    std::vector<uint8_t> payload(data + 2, data + size);
    sock_msg_head head;
    std::memset(&head, 0, sizeof head);
    head.code = codes[pick % N];
    head.len = static_cast<uint32_t>(payload.size());
    g_callback_done.store(0);
    dispatch(0, &head, payload.empty() ? data : payload.data());
}

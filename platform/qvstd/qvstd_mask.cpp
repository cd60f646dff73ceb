// Channel-set utilities.

#include "platform/qvstd/qvstd_mask.h"

// Position 0 is the lowest bit, so "0101" gives 0xA. The bound is tested before the character, so
// a full 64-character field needs no NUL.
uint64_t get_channel_mask(const char *text)
{
    uint64_t mask = 0;
    for (int n = 0; text && n < 64 && text[n]; n++)
        if (text[n] == '1')
            mask |= 1ULL << n;
    return mask;
}

void qv_set_bit(uint64_t *mask, int bit, int value)
{
    if (!mask || bit < 0 || bit > 63)
        return;
    if (value)
        *mask |= 1ULL << bit;
    else
        *mask &= ~(1ULL << bit);
}

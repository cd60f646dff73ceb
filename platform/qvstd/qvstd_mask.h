#pragma once
// Channel-set utilities: a chn_mask is a 64-bit set, bit n for channel n.

#include <cstdint>

// Bit n set for every position n (0..63) of text that holds '1'; the text ends at its NUL
// or after 64 characters. 0 for a null text.
uint64_t get_channel_mask(const char *text);

// Sets (value != 0) or clears bit of *mask. A bit outside 0..63 or a null mask changes nothing.
void qv_set_bit(uint64_t *mask, int bit, int value);

#pragma once
// Small helpers the storage handlers share.

#include <cstdint>

struct disk_format_detail;

// A decimal number given as text, within [lo, hi]: 0 and *out set, else -1 (no text, no
// digits, out of range).
int storage_number_text(const char *data, int32_t lo, int32_t hi, int32_t *out);

// Sends a disk operation-log record; its channel field carries the port itself. A format
// detail, when given, is packed as detail type 102.
void storage_send_disk_log(int sub_type, int param_type, int32_t port, const disk_format_detail *detail);

// Decoders whose answer is one result word: "OK" for 0, else "Error" (text).
void storage_answer_ok_or_error(int count, const void *payload);

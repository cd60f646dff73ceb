#pragma once
// Translated texts by number, for one language at a time: a file "<language>.txt" of
// "key=text" lines in the translation folder. Missing keys give the empty text.

#include <cstddef>
#include <cstdint>

// Loads the language (letters, digits, "_" and "-", 1..31 characters). 0, or -1 when the
// name is refused or has no file (every text is then empty).
int trans_init(const char *language);
// The text of key into buf (cut to size - 1); "" when there is none. Returns buf.
const char *trans_get_value(int64_t key, char *buf, size_t size);
void trans_deinit(void);

// True when the name may select a translation file.
bool trans_language_valid(const char *language);

// 1 when a log record's channel field names a disk (by its main and sub type), else 0.
int log_channo_is_disk(int32_t main_type, int64_t sub_type);

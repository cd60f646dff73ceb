#pragma once
// Inside the configuration database library: shared between its source files only.

#include <cstdint>

#include "platform/qvdb/qvdb.h"

// The kind of a kind name (not a table name); null when unknown.
const qvdb_kind *qvdb_kind_by_name(const char *name);

// The {kind, byte offset} of a whitelisted integer column; 0, or -1 when not listed.
int qvdb_column_find(const char *table, const char *column, const qvdb_kind **kind,
                     uint32_t *offset);

// Writes the keys into the row's key fields (keys given only by the caller have none).
void qvdb_set_keys(const qvdb_kind *kind, void *row, int32_t k1, int32_t k2);

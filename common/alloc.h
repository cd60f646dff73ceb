#pragma once
// The maker's tagged allocator: allocations carry the source file and line that asked for
// them. Memory from __qv_malloc is released with __qv_free only.

#include <cstddef>

void *__qv_malloc(size_t size, const char *file, int line);
void __qv_free(void *ptr, const char *file, int line);

#define QV_MALLOC(size) __qv_malloc((size), __FILE__, __LINE__)
#define QV_FREE(ptr) __qv_free((ptr), __FILE__, __LINE__)

#include "common/alloc.h"

#include <cstdlib>

// The tags serve the maker's leak tracing; plain malloc and free do the work here.
void *__qv_malloc(size_t size, const char *file, int line)
{
    (void)file;
    (void)line;
    return std::malloc(size ? size : 1);
}

void __qv_free(void *ptr, const char *file, int line)
{
    (void)file;
    (void)line;
    std::free(ptr);
}

// Small readers shared by the maintenance resources.

#include "webcgi/system/maintenance/maint_handlers.h"
#include "webcgi/frontend/json.h"

// Small text helpers for masks and host names; in the mask "1011" gives 13.
uint64_t maint_mask_from_bits(const char *text)
{
    uint64_t mask = 0;
    for (int n = 0; text && n < 64 && (text[n] == '0' || text[n] == '1'); n++)
        if (text[n] == '1')
            mask |= uint64_t{1} << n;
    return mask;
}

bool maint_host_name_ok(const char *name)
{
    // Null and empty names pass, as no character fails; callers needing a name must test that
    // themselves.
    for (; name && *name; name++) {
        char c = *name;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
            return false;
    }
    return true;
}

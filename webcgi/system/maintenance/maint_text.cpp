/*
 * Tests C strings byte by byte, for control characters or against a permitted set.
 */
#include <cstring>

#include "webcgi/frontend/fields.h"
#include "webcgi/frontend/json.h"

#include "webcgi/system/system_maint.h"

bool maint_has_control(const char *s)
{
    // Read as unsigned, so bytes from 0x80 up are not mistaken for values below 0x20.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

bool maint_name_of(const char *s, const char *extra)
{
    if (!s || !s[0])
        return false;
    // The loop ends before the terminator, which strchr would otherwise find in extra.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
              std::strchr(extra, *p)))
            return false;
    return true;
}


/*
 * Puts the hook's root in front of absolute device paths, into a caller's buffer or a string;
 * relative paths pass unchanged.
 */
#include "common/paths.h"

#include <cstring>

#include "common/hooks.h"

const char *qv_root(void) { return qv_hook_root(); }

int qv_map_path(const char *device_path, char *out, size_t size)
{
    if (!out || size == 0)
        return -1;
    out[0] = '\0';
    if (!device_path)
        return -1;
    const char *root = device_path[0] == '/' ? qv_hook_root() : "";
    size_t rl = std::strlen(root), pl = std::strlen(device_path);
    // The 1 is for the NUL: with an empty root, "/tmp" needs a size of 5.
    if (rl + pl + 1 > size)
        return -1;
    std::memcpy(out, root, rl);
    std::memcpy(out + rl, device_path, pl + 1);
    return 0;
}

std::string qv_path(const char *device_path)
{
    if (!device_path)
        return {};
    if (device_path[0] != '/')
        return device_path;
    return std::string(qv_hook_root()) + device_path;
}

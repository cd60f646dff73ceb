#pragma once
// Fixed device paths of the update tool beside those in common/paths.h. Mapped to a real
// path with qv_path() at the file-system boundary only.

namespace updpath {
inline constexpr const char kEnvDevice[] = "/dev/mtd1";
inline constexpr const char kDevDir[] = "/dev/";
inline constexpr const char kI2cBus[] = "/dev/i2c-0";
inline constexpr const char kPhysMem[] = "/dev/mem";
inline constexpr const char kShmDir[] = "/dev/shm";
inline constexpr const char kExtractedTool[] = "/dev/shm/update";
inline constexpr const char kSpecialOem[] = "/opt/app/bin/special_oem.cfg";
inline constexpr const char kFlashErase[] = "/usr/sbin/flash_erase";
inline constexpr const char kDropCaches[] = "/proc/sys/vm/drop_caches";
} // namespace updpath

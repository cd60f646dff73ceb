#pragma once
// The boot loader's environment, kept twice on "/dev/mtd1". One environment is loaded per
// process; every change is saved to both copies.

#include <cstdint>

#include "common/record.h"

inline constexpr uint32_t ENV_COPY_SIZE = 0x10000;
inline constexpr uint32_t ENV_COPY1_OFFSET = 0x10000;
inline constexpr uint32_t ENV_TEXT_START = 4;
inline constexpr uint32_t ENV_FLAG_OFFSET = ENV_COPY_SIZE - 1;

struct env_device {
    char path[16];
    uint32_t offset;
    uint32_t copy_size;
    uint32_t erase_size;
    uint32_t erase_blocks;
    uint8_t flash_type;
    uint8_t reserved[3];
};
QV_RECORD(env_device, 36);
QV_OFFSET(env_device, offset, 16);
QV_OFFSET(env_device, flash_type, 32);

int env_init(void);
int env_deinit(void);
char *hs_getenv(const char *name);
int hs_printenv(void);
int hs_setenv(const char *name, const char *value);

const char *fw_getenv(const char *name);
int fw_printenv(int argc, char **argv);
int fw_setenv(int argc, char **argv);

int qv_env_init(void);
int qv_env_deinit(void);
char *qv_getenv(const char *name);
int qv_setenv(const char *name, const char *value);

// Changes one variable in the loaded image without saving (a null value deletes it). When
// the entry does not fit the image is left as it was. Returns 0, or -1 with the store's
// messages (overflow, not terminated, nothing loaded). Several changes can then go to flash
// in one env_save(), so that they reach flash together.
int env_put(const char *name, const char *value);

// Writes the loaded image to both copies. Returns 0 or -1.
int env_save(void);

// The copy that a load takes, given each copy's validity and flag byte: 0 or 1, or -1 when
// neither is valid.
int env_pick_copy(int valid0, uint8_t flag0, int valid1, uint8_t flag1);

// The loaded image (ENV_COPY_SIZE bytes) and the index of its copy, or null / -1 when no
// environment is loaded.
const uint8_t *env_image(void);
int env_current(void);

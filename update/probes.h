#pragma once
// Hardware and model probes used by the version rules, the update procedure and the boot
// switch.

#include <cstdint>

int check_is_3A10(void);
int check_is_32ch_model(void);
int check_is_3A_series(void);
int check_is_2B00_ir808ar(void);
int check_pse_is_ir808ar(void);
int check_is_usart_power(void);
int read_hw_id(void);
int i2c_read(int device, unsigned first_register, unsigned count, uint8_t *buf);
int check_is_oem(void);
int check_is_special_oem(void);

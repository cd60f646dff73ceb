#pragma once
// Pauses of the update tool (the wait before a reboot).

void upd_sleep_ms(int ms);

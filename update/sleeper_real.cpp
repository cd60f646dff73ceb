/*
 * Passes the pause straight on to the common clock's qv_sleep_ms.
 */
#include "update/sleeper.h"

#include "common/clock.h"

void upd_sleep_ms(int ms) { qv_sleep_ms(ms); }

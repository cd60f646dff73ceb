/*
 * Records the pause in the simulation log, then calls qv_sleep_ms.
 */
#include "update/sleeper.h"

#include <string>

#include "common/clock.h"
#include "update/sim_log.h"

void upd_sleep_ms(int ms)
{
    upd_sim_log("sleep " + std::to_string(ms));
    qv_sleep_ms(ms);
}

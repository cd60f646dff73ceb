#pragma once
// The simulation flavour's record of what it faked: lines appended to
// "<root>/sim/commands.log" when the folder "<root>/sim" exists.

#include <string>

void upd_sim_log(const std::string &line);

#pragma once
// The alarm module: the recorder's own alarm inputs and outputs and the cameras' alarm
// inputs and outputs, their names and their manual switches.

#include <json-c/json.h>

#include "platform/qvdb/qvdb_alarm.h"
#include "platform/qvsocket/qvsocket.h"
#include "webcgi/alarm/alarm_records.h"
#include "webcgi/frontend/module.h"

CGI_MODULE_DECLARE(alarm, on_alarm_ipc_callback)

// Accepts the "alarm" object of the input editors: "id" 0..15, "enable" 0..2, "type" 0 or
// 1, "triChannels" a text, "triAlarms" and "interval" integers not below 0. 0 or -1.
int check_alarm_input_info(json_object *alarm);

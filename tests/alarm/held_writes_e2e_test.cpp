// Every page of the alarm module that stores rows, run while another connection holds the
// database's write lock: no success answer, no change notice, rows and files as they were.
//
// Left out, as they store nothing: "/6023" and "/6033" (output states, sent to the core
// service only).

#include <string>
#include <vector>

#include "tests/alarm/alarm_e2e.h"
#include "tests/support/held_write.h"

namespace {

const std::string kText = "CGI ERROR";
const std::string kSched = R"([[["01:00", "02:00", 1]]])";

std::string dialog(const char *source)
{
    return std::string("{") + source + R"("triAlarms": 3, "interval": 30, "effective": )" + kSched + "}";
}

const std::vector<held_write_case> kAlarmWrites = {
    {"/6022", R"({"alarmId": 0, "name": "Hall", "enable": 1, "type": 1, "durationTime": 20, "copyCnt": 1,
        "copyChn": [1]})", kText},
    {"/6062", R"({"alarm": {"id": 4, "enable": 1, "name": "Back door", "type": 1, "triChannels": "1010",
        "triAlarms": 3, "interval": 15}, "schedule": [[["00:00", "12:00"]]]})", kText},
    {"/6063", R"({"alarm": {"camId": 2, "name": "x", "type": 0, "enable": 2}})", kText},
    {"/6064", R"({"alarm": {"id": 2, "enable": 0, "name": "Lobby", "type": 1, "triChannels": "01", "triAlarms": 2,
        "interval": 5}})", kText},
    {"/6025", R"({"chnid": 2, "alarmCnt": 1, "alarm": [{"alarmEnable": 1, "alarmType": 1, "alarmName": "Door"}],
        "dialog": [)" + dialog(R"("alarmId": 0, )") + "]}", kJsonErrorAnswer},
    {"/6027", R"({"alarmId": 3, "alarmType": 1, "name": "Gate", "enable": 0, "dialog": )" + dialog("") + "}",
     kJsonErrorAnswer},
    {"/6029", R"({"chnid": 7, "alarmCnt": 1, "alarm": [{"alarmType": 1, "delayTime": 3, "alarmName": "X"}],
        "dialog": [{"alarmId": 0, "effective": )" + kSched + "}]}", kJsonErrorAnswer},
};

QV_HELD_WRITE_TESTS(Alarm, WebE2E, kAlarmWrites)

} // namespace

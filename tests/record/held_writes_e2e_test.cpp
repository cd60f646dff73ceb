// Every record page that stores rows, with the database held by another writer: no success
// answer, no notice or log record, rows unchanged.

#include "tests/record/record_e2e.h"
#include "tests/support/held_write.h"
#include "webcgi/record/record_records.h"

namespace {

const held_write_case kRecordWrites[] = {
    {"/6031", R"({"id": 4, "enable": 1, "name": "New Year", "type": 2, "startYear": 2027, "startMon": 1})",
     "CGI ERROR"},
    {"/6041",
     R"({"cnt": 2, "chnid": [2, 5], "recordplanmode": 2,
        "schedule": [{"wholedayEnable": 1, "wholedayActionType": 2, "plans": [["00:00", "12:00", 1]]}]})",
     "CGI ERROR"},
    {"/6043", R"({"records": [{"id": 0, "mode": 2}, {"id": 1, "mode": 2}]})", "ERROR"},
    {"/6045",
     R"({"cnt": 2, "chnid": [1, 2], "camAnr": 0, "prevRecordOn": 1, "prevRecordDuration": 10, "postRecordOn": 1,
        "postRecordDuration": 20, "audioEnable": 1, "recordStreamType": 1, "recordExpDate": 30})",
     kJsonErrorAnswer},
};

QV_HELD_WRITE_TESTS(Record, RecordE2E, kRecordWrites)

} // namespace

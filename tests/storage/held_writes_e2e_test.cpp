// Every storage page that stores a disk row or a parameter, with the database held by
// another writer: no success answer, no notice or log record, rows and files unchanged.
//
// Pages that write nothing themselves are not listed: "/6200" (the core drops the network
// disks) and the pages that only relay to the core. "/6210" writes only the group mode, so
// its case starts with groups off; the group rows are the core's to change.

#include <cstring>

#include "tests/storage/storage_e2e.h"
#include "tests/support/held_write.h"
#include "webcgi/storage/storage_backup.h"
#include "webcgi/storage/storage_nas.h"

namespace {


std::string word(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }

// A local disk on port 3 that belongs to group 4: its removal resets the row.
void local_disk(WebE2E &t)
{
    disk_info r;
    std::memset(&r, 0, sizeof r);
    r.id = 3;
    r.enable = 1;
    r.type = 1;
    r.group = 4;
    ASSERT_EQ(write_disk(qvpath::kDatabase, &r), 0);
    t.answer(REQ_DISK_REMOVE, word(0));
}

const held_write_case kStorageWrites[] = {
    {"/6101", R"({"portId": 36, "property": 1, "group": 4, "private": 9})", "CGI ERROR"},
    {"/6109", "1", "CGI ERROR"},
    {"/6201",
     R"({"num": 2, "type": 10, "port": [4, 6], "address": ["10.0.0.4", "10.0.0.6"], "userName": ["u", "v"],
        "password": ["p%21w", "q"]})",
     "CGI ERROR", {}, [](WebE2E &t) { t.answer(REQ_NAS_ADD, word(0)); }},
    {"/6203", R"({"port": 6, "type": 3, "address": "10.0.0.6", "userName": "a%40b", "password": "p%21w"})",
     "CGI ERROR", {}, [](WebE2E &t) { t.answer(REQ_NAS_EDIT, word(0)); }},
    // The core removes the disk first; the row reset that follows is the write.
    {"/6207", R"({"port": 3, "hddType": 1})", "CGI ERROR", {REQ_DISK_REMOVE}, local_disk},
    {"/6210", R"({"group_enable": 1, "channel": ["1,2", "3"]})", "CGI ERROR"},
    {"/6221", R"({"stopBackup": 0, "enable": 1, "streamType": 2, "channel": "0101", "port": 2})", kJsonErrorAnswer, {},
     [](WebE2E &t) { t.answer(REQ_ESATA_BACKUP_SET, word(0)); }},
};

QV_HELD_WRITE_TESTS(Storage, StorageE2E, kStorageWrites)

} // namespace

// The storage module's frame in process: its table of resources against the module's full
// path list, its answer table, the disk-list merge and the URL encoder it answers with.

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/qvstd/qvstd_url.h"
#include "webcgi/frontend/webres.h"
#include "webcgi/storage/storage.h"
#include "webcgi/storage/storage_handlers.h"
#include "webcgi/storage/storage_records.h"

namespace {

// Every path of the module, in the order of its table; later work adds its rows in place.
const char *const kAllStoragePaths[] = {
    "/6100", "/6101", "/6102", "/6103", "/6104", "/6105", "/6106", "/6107", "/6108", "/6109",
    "/6200", "/6201", "/6202", "/6203", "/6204", "/6205", "/6206", "/6207", "/6208", "/6209",
    "/6210", "/6222", "/6220", "/6221", "/6223", "/6224", "/6225", "/6226", "/6227",
};
// Taken from the array itself, so the assert below stops the build when a path is added or dropped
// without its number being changed too.
constexpr size_t kAllCount = sizeof kAllStoragePaths / sizeof kAllStoragePaths[0];
static_assert(kAllCount == 29);
// Rows the module's table must hold. They are expected to be the first kBuilt of the list; at 29
// that is the whole list, while 28 would require "/6227" to be missing from the registry.
constexpr int kBuilt = 29;

// Walks the module's table with a cursor into the path list that moves forward and never back. A
// table may skip listed paths, but a repeated or misplaced one is not found ahead of the cursor: a
// second "/6100" after "/6101" would be sought from index 2 on, run to the end and stop the test.
TEST(StorageTable, RegistersEachBuiltPathOnceInTableOrder)
{
    ASSERT_EQ(storage_module.resource_count, kBuilt);
    size_t pos = 0;
    for (int i = 0; i < storage_module.resource_count; i++) {
        const WebResEntry &e = storage_module.resources[i];
        while (pos < kAllCount && std::strcmp(kAllStoragePaths[pos], e.path) != 0)
            pos++;
        ASSERT_LT(pos, kAllCount) << e.path << " out of order, twice or not a path of the module";
        // Steps past the match; without this, the same path twice in a row would match the same
        // entry again.
        pos++;
        EXPECT_NE(e.handler, nullptr) << e.path;
        EXPECT_EQ(e.right, web_right::storage) << e.path;
    }
    // The registry may already hold other rows in this process, so counts are compared with the
    // number found here and not with zero.
    int before = WebResCount();
    ASSERT_EQ(storage_webres_register(), 0);
    EXPECT_EQ(WebResCount(), before + kBuilt);
    for (size_t i = 0; i < kAllCount; i++)
        EXPECT_EQ(FindWebRes(kAllStoragePaths[i]) != nullptr, i < static_cast<size_t>(kBuilt)) << kAllStoragePaths[i];
    // Takes the rows out again, so that registering here does not change what other tests in the
    // same process find.
    ASSERT_EQ(storage_webres_unregister(), 0);
    EXPECT_EQ(WebResCount(), before);
}

// Compares the codes by position, so a row added to the answer table must go in at the same place
// in this list.
TEST(StorageTable, AnswerTableHoldsAllCodesAndSharedDecoders)
{
    const int codes[] = {6316, 6317, 8402, 8403, 8420, 8421, 8423, 8424, 8425, 8431, 8433, 8434, 8439,
                         8440, 8457, 8475, 8496, 8507, 8508, 8529, 8530, 8535, 8536, 8537, 8540};
    // Stops the test on a wrong count, because the loop below reads 25 rows by index and would run
    // past the end of a shorter table.
    ASSERT_EQ(storage_module.answer_count, 25);
    for (int i = 0; i < 25; i++)
        EXPECT_EQ(storage_module.answers[i].code, codes[i]);
    // Looks a row up by its code. The rows dereferenced below have codes from the list above; 3433
    // is not in it and has to come back null.
    auto row = [](int code) { return cgi_module_answer(storage_module, code); };
    EXPECT_EQ(row(8402)->decoder, on_format_disk_cb);
    EXPECT_EQ(row(8434)->decoder, on_format_disk_cb);
    EXPECT_EQ(row(8421)->decoder, on_remove_raid_cb);
    EXPECT_EQ(row(8496)->decoder, on_remove_raid_cb);
    // The size is written out as a number, so a change to the record's layout shows up here
    // instead of passing unnoticed.
    EXPECT_EQ(row(8433)->record_size, 464u);
    EXPECT_EQ(row(8433)->decoder, on_get_storage_info_cb);
    EXPECT_EQ(row(8434)->wait_rounds, 15000);
    EXPECT_EQ(row(8420)->wait_rounds, 6000);
    EXPECT_EQ(row(8425)->decoder, on_rebuild_raid_cb);
    EXPECT_EQ(row(8423)->decoder, on_create_space_cb);
    EXPECT_EQ(row(8424)->decoder, on_remove_space_cb);
    EXPECT_EQ(row(3433), nullptr);
}

// A disk as the core reports it. Its texts start with "core-" and those of row() do not, so a
// merged entry shows which side a text came from. The password is filled in so that its absence
// from the answer proves something.
disk_port_info port(int32_t id, int32_t type)
{
    disk_port_info d;
    std::memset(&d, 0, sizeof d);
    d.port = id;
    d.type = type;
    d.state = 1;
    std::strcpy(d.vendor, "core-vendor");
    std::strcpy(d.address, "core-addr");
    std::strcpy(d.password, "core-secret");
    return d;
}

// A disk as configured in the database. Group 3 and property 1 differ from the zeros port()
// leaves, and the user name holds a space and an '@' so that its encoding can be seen.
disk_info row(int32_t id, int32_t type)
{
    disk_info r;
    std::memset(&r, 0, sizeof r);
    r.id = id;
    r.enable = 1;
    r.type = type;
    r.group = 3;
    r.property = 1;
    std::strcpy(r.vendor, "row-vendor");
    std::strcpy(r.address, "10.0.0.9");
    std::strcpy(r.directory, "/share");
    std::strcpy(r.userName, "nas user@x");
    std::strcpy(r.password, "row-secret");
    return r;
}

struct MergeCase {
    const char *name;
    std::vector<disk_port_info> core;
    std::vector<disk_info> rows;
    const char *result;              // "resultString"
    std::vector<int> ports;          // listed, in order
    std::function<void(json_object *first)> check; // on the first listed port
};

// A missing key reads as 0 here, since json-c returns 0 for a null object. PortKeysInOrder is what
// proves that the keys exist.
int64_t get(json_object *o, const char *key)
{
    return json_object_get_int64(json_object_object_get(o, key));
}
// The key has to be present: json-c returns a null pointer for a missing one, and a std::string
// cannot be built from that.
std::string text(json_object *o, const char *key)
{
    return json_object_get_string(json_object_object_get(o, key));
}

TEST(DiskList, MergesCorePortsWithConfiguredRows)
{
    disk_port_info big = port(1, 1);
    // 4 TiB is 4 * 1024 * 1024 = 4194304 MiB.
    big.total_size = 4ULL << 40;
    // Three MiB and five bytes; the odd bytes are dropped, so 3 is listed.
    big.used_size = (1ULL << 20) * 3 + 5;
    // 2^62 bytes are 2^42 MiB, whose low 32 bits are all zero.
    big.free_size = 1ULL << 62;
    disk_port_info raid = port(2, QV_DISK_TYPE_RAID);
    raid.raid_sata_cnt = 2;
    // The mask uses the port number itself as the bit: ports 2 and 3 give 4 + 8 = 12.
    raid.raid_sata_port[0] = 2;
    raid.raid_sata_port[1] = 3;
    raid.raid_progress = 40;
    disk_port_info wide = port(3, QV_DISK_TYPE_RAID);
    // The count claims 40 members but 16 are filled in, ports 21 to 36. The answer must report 16
    // and set bits 21 to 36, which needs a mask wider than 32 bits.
    wide.raid_sata_cnt = 40;
    for (int i = 0; i < 16; i++)
        wide.raid_sata_port[i] = 21 + i;
    std::strcpy(wide.userName, "x");
    disk_port_info nfs = port(6, QV_DISK_TYPE_NFS);
    disk_info off = row(5, QV_DISK_TYPE_NFS);
    off.enable = 0;

    std::vector<MergeCase> cases = {
        {"core only, sizes in MiB", {big}, {}, "OK", {1},
         [](json_object *o) {
             EXPECT_EQ(get(o, "totalSize"), 4194304);
             EXPECT_EQ(get(o, "usedSize"), 3);
             EXPECT_EQ(get(o, "freeSize"), 0) << "cut to 32 bits";
             EXPECT_EQ(text(o, "vendorName"), "core-vendor");
             EXPECT_EQ(text(o, "password"), "");
             EXPECT_EQ(get(o, "state"), 1);
         }},
        {"RAID members as a mask", {raid}, {}, "OK", {2},
         [](json_object *o) {
             EXPECT_EQ(get(o, "raid_sata_port"), 12);
             EXPECT_EQ(get(o, "raid_id"), 2);
             EXPECT_EQ(get(o, "raid_task"), 40);
             EXPECT_EQ(get(o, "raid_progress"), 40);
         }},
        {"members past 31 and a count past 16", {wide}, {}, "OK", {3},
         [](json_object *o) {
             EXPECT_EQ(get(o, "raid_sata_cnt"), 16);
             EXPECT_EQ(get(o, "raid_sata_port"), static_cast<int64_t>(0xFFFFULL << 21));
         }},
        {"database-only network disk", {}, {row(5, QV_DISK_TYPE_NFS)}, "OK", {5},
         [](json_object *o) {
             // A row the core did not report is listed with state 2, where the core's own disks in
             // these cases carry 1.
             EXPECT_EQ(get(o, "state"), 2);
             EXPECT_EQ(get(o, "hddType"), 3);
             EXPECT_EQ(get(o, "group"), 3);
             EXPECT_EQ(get(o, "property"), 1);
             EXPECT_EQ(text(o, "address"), "10.0.0.9");
             EXPECT_EQ(text(o, "userName"), "nas%20user%40x");
             EXPECT_EQ(text(o, "password"), "");
         }},
        {"NFS slot takes the row's texts", {nfs}, {row(6, QV_DISK_TYPE_NFS)}, "OK", {6},
         [](json_object *o) {
             EXPECT_EQ(text(o, "vendorName"), "row-vendor");
             EXPECT_EQ(text(o, "directory"), "/share");
             EXPECT_EQ(get(o, "state"), 1) << "the rest as the core reported";
             EXPECT_EQ(get(o, "group"), 0);
         }},
        {"local slot keeps the core's texts", {port(7, 1)}, {row(7, 1)}, "OK", {7},
         [](json_object *o) { EXPECT_EQ(text(o, "vendorName"), "core-vendor"); }},
        {"ports 0 and 37 dropped", {port(0, 1), port(37, 1), port(36, 1)}, {}, "OK", {36}, nullptr},
        {"only dropped ports", {port(37, 1)}, {}, "OK", {}, nullptr},
        {"nothing: NO", {}, {off}, "NO", {}, nullptr},
        {"later record of a port wins, port order", {port(9, 1), port(4, 1), port(9, 5)}, {}, "OK", {4, 9},
         [](json_object *o) { EXPECT_EQ(get(o, "portId"), 4); }},
    };
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Left uninitialised, and the JSON writer is not told how many slots are used, so the
        // merge has to mark the unused ones itself.
        disk_port_info slots[QV_DISK_PORTS];
        int used = storage_merge_disks(c.core.data(), static_cast<int>(c.core.size()), c.rows.data(),
                                       static_cast<int>(c.rows.size()), slots);
        // Counts filled slots and not input records: ports 9, 4 and 9 again give 2.
        EXPECT_EQ(used, static_cast<int>(c.ports.size()));
        // The writer gets the core's record count. With one record for port 37 the list is empty
        // but the result is still "OK"; with no records and nothing listed it is "NO".
        json_object *o = storage_disk_list_json(slots, static_cast<int>(c.core.size()), 4);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(text(o, "resultString"), c.result);
        EXPECT_EQ(get(o, "esataType"), 4);
        EXPECT_EQ(get(o, "maxDiskNum"), 36);
        json_object *hdd = json_object_object_get(o, "HDD");
        ASSERT_EQ(json_object_array_length(hdd), c.ports.size());
        for (size_t i = 0; i < c.ports.size(); i++)
            EXPECT_EQ(get(json_object_array_get_idx(hdd, i), "portId"), c.ports[i]);
        if (c.check && !c.ports.empty())
            c.check(json_object_array_get_idx(hdd, 0));
        // Frees the whole tree, including the array and the entries borrowed from it above, so it
        // has to come after the last check.
        json_object_put(o);
    }
}

// json-c walks an object in the order its keys were added, so this comparison pins both the set of
// keys and their order.
TEST(DiskList, PortKeysInOrder)
{
    disk_port_info slots[QV_DISK_PORTS];
    disk_port_info one = port(1, 1);
    storage_merge_disks(&one, 1, nullptr, 0, slots);
    json_object *o = storage_disk_list_json(slots, 1, 0);
    std::vector<std::string> keys;
    json_object_object_foreach(json_object_array_get_idx(json_object_object_get(o, "HDD"), 0), k, v)
    {
        (void)v;
        keys.push_back(k);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"portId", "vendorName", "address", "directory", "totalSize",
                                              "usedSize", "freeSize", "hddType", "state", "group", "property",
                                              "bUsable", "raid_id", "raid_level", "raid_state", "raid_progress",
                                              "raid_sata_cnt", "raid_task", "userName", "password",
                                              "raid_sata_port"}));
    json_object_put(o);
}

TEST(UrlEncode, EscapesAllButUnreservedAndCutsBetweenEscapes)
{
    struct {
        const char *in;
        // Size handed to the encoder, with room for the NUL counted in. "ab%20" needs 6 bytes;
        // with 5 the encoder stops after "ab" and writes no part of the escape.
        size_t size;
        const char *out;
    } cases[] = {
        {"AZaz09-._~", 64, "AZaz09-._~"},
        {"a b/c?d&e=f%", 64, "a%20b%2Fc%3Fd%26e%3Df%25"},
        {"\xC3\xA9+", 64, "%C3%A9%2B"},
        {"ab c", 5, "ab"},    // "%20" does not fit whole
        {"ab c", 6, "ab%20"},
        {"", 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        char out[64];
        // Filled with a visible character, so a missing NUL cannot pass by finding a zero that
        // happened to be there.
        std::memset(out, 'x', sizeof out);
        int n = get_url_encode(c.in, out, c.size);
        EXPECT_STREQ(out, c.out);
        // The return value is the length actually written, without the NUL: 2 for the cut "ab",
        // not the 6 of the full encoding.
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.out)));
    }
    char out[4];
    EXPECT_EQ(get_url_encode(nullptr, out, sizeof out), -1);
    EXPECT_EQ(get_url_encode("a", out, 0), -1);
}

} // namespace

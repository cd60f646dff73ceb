// The record and storage modules' readers of outside input: core-service answers through
// both dispatchers (the disk list merging stored disk rows), request JSON through the input
// checks, and the URL encoder and decoder (whole, and as a credential cut to 32 characters). Input: one selector byte, then the payload (selector below
// the record table's rows: an answer of that row; then the storage table's rows; otherwise
// the JSON text).

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "platform/qvdb/qvdb_storage.h"
#include "platform/qvstd/qvstd_url.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/json.h"
#include "webcgi/storage/storage.h"
#include "webcgi/storage/storage_handlers.h"
#include "webcgi/record/record.h"
#include "webcgi/record/record_handlers.h"

namespace {

// Stored rows for the disk list to merge: a network disk, a local one and one not in use.
void seed_disks()
{
    qvdb_init_file(qvpath::kDatabase);
    const int32_t ports[] = {2, 5, 36};
    const int32_t types[] = {QV_DISK_TYPE_NFS, 1, QV_DISK_TYPE_SMB};
    for (int i = 0; i < 3; i++) {
        disk_info row;
        std::memset(&row, 0x41, sizeof row);
        row.id = ports[i];
        row.enable = i < 2;
        row.type = types[i];
        write_disk(qvpath::kDatabase, &row);
    }
}

void deliver(ipc_callback cb, int32_t code, const std::vector<char> &payload)
{
    sock_msg_head head;
    std::memset(&head, 0, sizeof head);
    head.code = code;
    head.len = static_cast<uint32_t>(payload.size());
    g_callback_done.store(0);
    cb(0, &head, payload.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_root();
    static bool ready = [] {
        cgiOut = fuzz_null_out();
        seed_disks();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;
    // The payload in a buffer of exactly its size (one spare byte for an empty one).
    std::vector<char> payload(data + 1, data + size);
    if (payload.empty())
        payload.reserve(1);
    int sel = data[0];
    int nrec = record_module.answer_count;
    int nsto = storage_module.answer_count;
    if (sel < nrec) {
        deliver(on_record_ipc_callback, record_module.answers[sel].code, payload);
        return 0;
    }
    if (sel < nrec + nsto) {
        deliver(on_storage_ipc_callback, storage_module.answers[sel - nrec].code, payload);
        return 0;
    }
    std::string text(payload.begin(), payload.end());
    JsonPtr req(json_tokener_parse(text.c_str()));
    json_object *o = req.get();
    check_record_mode_info(o);
    check_record_advanced_info(o);
    check_holiday_info(o);
    check_record_info(o);
    check_disk_info(o);
    check_raid_info(o);
    char encoded[128];
    get_url_encode(text.c_str(), encoded, sizeof encoded);
    char credential[33];
    qv_copy_text(credential, text.c_str());
    get_url_decode(credential);
    get_url_decode(text.data());
    return 0;
}

// The storage module's frame: its table of web resources and its answer table.

#include "webcgi/storage/disk/Storage.h"

#include "webcgi/frontend/relay.h"
#include "webcgi/storage/disk/StorageHandlers.h"
#include "webcgi/storage/disk/StorageRecords.h"

namespace {

constexpr cgi_field kRebuildFieldList[] = {
    CGI_FIELD(raid_rebuild_request, diskport, "diskport", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(raid_rebuild_request, raidport, "raidport", 0, INT32_MIN, INT32_MAX),
};
constexpr cgi_field_map kRebuildFields = cgi_fields(kRebuildFieldList, sizeof(raid_rebuild_request));

// The module's paths in table order: /6100../6109, /6200../6210, /6222, /6220, /6221,
// /6223../6227. Rows are added in that order as their handlers are built.
const WebResEntry kStorageWebRes[] = {
    {"/6100", on_get_disk_info, web_right::storage},
    {"/6101", on_set_disk_info, web_right::storage},
    {"/6102", on_format_disk, web_right::storage},
    {"/6103", on_get_format_progress, web_right::storage},
    {"/6104", on_create_raid, web_right::storage},
    {"/6105", on_remove_raid, web_right::storage},
    {"/6106", on_set_hot_space, web_right::storage},
    CGI_RELAY("/6107", web_right::storage, on_storage_ipc_callback, .code = REQ_RAID_REBUILD,
              .input = relay_input::record, .fields = &kRebuildFields, .silence = CGI_ANSWER_TEXT),
    {"/6108", on_get_raid_mode, web_right::storage},
    {"/6109", on_set_raid_mode, web_right::storage},
};

// A null decoder marks an answer whose decoder is not built yet; it is dropped like an
// unknown code.
const cgi_answer kStorageAnswers[] = {
    {6316, 4, nullptr, 0},       // on_set_esata_auto_backup_info_cb
    {6317, 48, nullptr, 0},      // on_get_esata_auto_backup_status_cb
    {8402, 4, on_format_disk_cb, 6000},
    {8403, 40, nullptr, 0},      // on_get_smart_attr_cb
    {8420, 4, on_create_raid_cb, 6000},
    {8421, 4, on_remove_raid_cb, 0},
    {8423, 4, on_create_space_cb, 0},
    {8424, 4, on_remove_space_cb, 0},
    {8425, 4, on_rebuild_raid_cb, 0},
    {8431, 8, nullptr, 0},       // on_get_recycle_mode_cb
    {8433, sizeof(disk_port_info), on_get_storage_info_cb, 0},
    {8434, 4, on_format_disk_cb, 15000},
    {8439, 4, nullptr, 0},       // on_update_disk_nas_cb
    {8440, 16388, nullptr, 6000}, // on_search_disk_nas_cb
    {8457, 184, nullptr, 0},     // on_get_export_disk_info_cb
    {8475, 4, nullptr, 0},       // on_set_recycle_cb
    {8496, 4, on_remove_raid_cb, 0},
    {8507, 4, nullptr, 0},       // on_update_disk_nas_cb
    {8508, 4, nullptr, 0},       // on_del_disk_nas_cb
    {8529, 20, nullptr, 0},      // on_get_quota_info_cb
    {8530, 4, nullptr, 0},       // on_set_quota_info_cb
    {8535, 4, nullptr, 3000},    // on_format_esata_disk_web_cb
    {8536, 4, nullptr, 0},       // on_cgi_get_auto_backup_status_cb
    {8537, 4, nullptr, 0},       // on_cgi_set_auto_backup_stop_cb
    {8540, 12, nullptr, 0},      // on_cgi_get_format_info_cb
};
static_assert(cgi_count_of(kStorageAnswers) == 25, "storage answer codes");

} // namespace

CGI_MODULE(storage, on_storage_ipc_callback, kStorageWebRes, kStorageAnswers)

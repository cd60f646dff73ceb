// The storage module serves the disks ("/6100" to "/6227"): local disks and their
// formatting, RAID, network disks, quotas, storage groups, S.M.A.R.T. and the eSATA
// automatic backup. This file is its frame: its table of web resources and its answer
// table.

#include "webcgi/storage/storage.h"

#include "webcgi/frontend/relay.h"
#include "webcgi/storage/storage_backup.h"
#include "webcgi/storage/storage_handlers.h"
#include "webcgi/storage/storage_nas.h"
#include "webcgi/storage/storage_records.h"

namespace {

// Both keys take the whole int32 range, so no port number is refused at this point. The list has
// no handler of its own: the "/6107" row reaches it through kRebuildFields, and the relay builds
// the request record from it. A new member of raid_rebuild_request that the page should set needs
// its line here.
constexpr cgi_field kRebuildFieldList[] = {
    CGI_FIELD(raid_rebuild_request, diskport, "diskport", 0, INT32_MIN, INT32_MAX),
    CGI_FIELD(raid_rebuild_request, raidport, "raidport", 0, INT32_MIN, INT32_MAX),
};
// The record size given here must be that of the struct whose members the list names, since both
// describe the one record sent with REQ_RAID_REBUILD. The map stands above the web table because
// the "/6107" row takes its address. The recycle and eSATA format maps are not built here but come
// from the headers.
constexpr cgi_field_map kRebuildFields = cgi_fields(kRebuildFieldList, sizeof(raid_rebuild_request));

// The module's paths in table order: /6100../6109, /6200../6210, /6222, /6220, /6221,
// /6223../6227.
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
    {"/6200", on_del_disk_nas, web_right::storage},
    {"/6201", on_add_disk_nas, web_right::storage},
    {"/6202", on_search_disk_nas, web_right::storage},
    {"/6203", on_update_disk_nas, web_right::storage},
    CGI_RELAY("/6204", web_right::storage, on_storage_ipc_callback, .code = REQ_RECYCLE_MODE_SET,
              .input = relay_input::record, .fields = &kRecycleModeFields, .silence = CGI_ANSWER_JSON),
    {"/6205", on_get_recycle_mode, web_right::storage},
    {"/6206", on_get_smart_attr, web_right::storage},
    {"/6207", on_remove_disk, web_right::storage},
    CGI_RELAY("/6208", web_right::storage, on_storage_ipc_callback, .code = REQ_QUOTA_GET,
              .silence = CGI_ANSWER_JSON),
    {"/6209", on_set_quota_info, web_right::storage},
    {"/6210", on_set_storage_group_info, web_right::storage},
    CGI_RELAY("/6222", web_right::storage, on_storage_ipc_callback, .code = REQ_ESATA_BACKUP_STATUS_GET,
              .silence = CGI_ANSWER_JSON),
    {"/6220", on_get_esata_auto_backup_info, web_right::storage},
    {"/6221", on_set_esata_auto_backup_info, web_right::storage},
    CGI_RELAY("/6223", web_right::storage, on_storage_ipc_callback, .code = REQ_EXPORT_DISK_GET,
              .silence = CGI_ANSWER_JSON),
    CGI_RELAY("/6224", web_right::storage, on_storage_ipc_callback, .code = REQ_ESATA_FORMAT,
              .input = relay_input::record, .fields = &kEsataFormatFields, .silence = CGI_ANSWER_JSON,
              .refusal = CGI_ANSWER_JSON, .unparsed = CGI_ANSWER_JSON),
    CGI_RELAY("/6225", web_right::storage, on_storage_ipc_callback, .code = REQ_AUTO_BACKUP_STATUS_GET,
              .silence = CGI_ANSWER_JSON),
    CGI_RELAY("/6226", web_right::storage, on_storage_ipc_callback, .code = REQ_AUTO_BACKUP_STOP,
              .silence = CGI_ANSWER_JSON),
    CGI_RELAY("/6227", web_right::storage, on_storage_ipc_callback, .code = REQ_FORMAT_INFO_GET,
              .silence = CGI_ANSWER_JSON),
};

// The quota answer is one whole record: a shorter one is no answer.
const cgi_answer kStorageAnswers[] = {
    {6316, 4, on_set_esata_auto_backup_info_cb, 0},
    {6317, sizeof(esata_backup_status), on_get_esata_auto_backup_status_cb, 0},
    {8402, 4, on_format_disk_cb, 6000},
    {8403, sizeof(disk_smart_info), on_get_smart_attr_cb, 0},
    {8420, 4, on_create_raid_cb, 6000},
    {8421, 4, on_remove_raid_cb, 0},
    {8423, 4, on_create_space_cb, 0},
    {8424, 4, on_remove_space_cb, 0},
    {8425, 4, on_rebuild_raid_cb, 0},
    {8431, sizeof(recycle_mode_info), on_get_recycle_mode_cb, 0},
    {8433, sizeof(disk_port_info), on_get_storage_info_cb, 0},
    {8434, 4, on_format_disk_cb, 15000},
    {8439, 4, on_update_disk_nas_cb, 0},
    {8440, sizeof(nas_search_result), on_search_disk_nas_cb, 6000},
    {8457, sizeof(export_disk_info), on_get_export_disk_info_cb, 0},
    {8475, 4, on_set_recycle_cb, 0},
    {8496, 4, on_remove_raid_cb, 0},
    {8507, 4, on_update_disk_nas_cb, 0},
    {8508, 4, on_del_disk_nas_cb, 0},
    {8529, sizeof(quota_info), on_get_quota_info_cb, 0},
    {8530, 4, on_set_quota_info_cb, 0},
    {8535, 4, on_format_esata_disk_web_cb, 3000},
    {8536, 4, on_cgi_get_auto_backup_status_cb, 0},
    {8537, 4, on_cgi_set_auto_backup_stop_cb, 0},
    {8540, sizeof(disk_format_info), on_cgi_get_format_info_cb, 0},
};
// A row added to or dropped from the answer table stops the build until this number is changed
// too. It checks the count alone, not the codes. For the requests of storage_nas.h the answer code
// is the request code plus 5000: 3403 comes back as 8403, 3508 as 8508. Several codes may share a
// decoder: 8421 and 8496 both end in on_remove_raid_cb, 8439 and 8507 in on_update_disk_nas_cb,
// 8402 and 8434 in on_format_disk_cb. A change to one of these decoders therefore changes the
// answer to two requests.
static_assert(cgi_count_of(kStorageAnswers) == 25, "storage answer codes");

} // namespace

// Joins the module's name, its client callback and the two tables. The callback must be the one
// that the relay rows above and the handlers' cgi_core_call use, so that a core answer is looked
// up in this module's answer table. The tables have internal linkage, so this line has to stay in
// the same source file and below them.
CGI_MODULE(storage, on_storage_ipc_callback, kStorageWebRes, kStorageAnswers)

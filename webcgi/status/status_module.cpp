// The status module serves the status pages ("/8000" to "/8011"): network status and
// traffic, camera and event status, packet capture, usage, channel support, storage
// groups and online users. This file holds its resource table and answer table.

#include "webcgi/status/status.h"

#include "webcgi/status/status_records.h"

namespace {

constexpr web_right kStatus = web_right::status;

const WebResEntry kStatusWebRes[] = {
    {"/8000", on_get_network_status, kStatus},
    {"/8001", on_get_network_traffic, kStatus},
    {"/8002", on_get_camera_status, kStatus},
    {"/8003", on_get_event_status, kStatus},
    {"/8004", on_status_noop, kStatus},
    {"/8005", on_start_packet_capture, web_right::administrator},
    {"/8006", on_stop_packet_capture, web_right::administrator},
    {"/8007", on_download_packet_capture, web_right::administrator},
    {"/8008", on_get_usage_summary, kStatus},
    {"/8009", on_get_channel_support_info, kStatus},
    {"/8010", on_get_storage_group_info, kStatus},
    {"/8011", on_cgi_get_online_user_status, web_right::administrator},
};

const cgi_answer kStatusAnswers[] = {
    {REQ_ONLINE_USERS_GET + 5000, sizeof(online_user), on_cgi_get_online_user_status_cb, 0},
    {REQ_CHANNEL_SUPPORT_GET + 5000, sizeof(channel_support_info), on_get_channel_support_info_cb, 3000},
    {REQ_CAMERA_STATUS_GET + 5000, sizeof(camera_stream_status), on_get_camera_status_cb, 0},
    {REQ_NETIF_STATUS_GET + 5000, sizeof(netif_status), on_get_network_status_cb, 0},
    {REQ_NETIF_TRAFFIC_GET + 5000, sizeof(netif_traffic), on_get_network_traffic_cb, 0},
    {REQ_EVENT_STATUS_GET + 5000, sizeof(event_status), on_get_event_status_cb, 0},
    {REQ_USAGE_SUMMARY_GET + 5000, sizeof(usage_summary), on_get_usage_summary_cb, 0},
};

} // namespace

CGI_MODULE(status, on_status_ipc_callback, kStatusWebRes, kStatusAnswers)

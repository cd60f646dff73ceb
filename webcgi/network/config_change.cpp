/*
 * Sends the core service a fixed 32-byte notice naming the changed settings group, zeroed first so
 * no stack bytes go out.
 */
#include "webcgi/network/config_change.h"

#include <cstring>

#include "common/text.h"
#include "webcgi/frontend/handler.h"
#include "webcgi/network/network_records.h"

void cgi_core_notify_config_change(ipc_callback cb, const char *group)
{
    config_change_notice n;
    std::memset(&n, 0, sizeof n);
    qv_copy_text(n.name, group);
    cgi_core_notify(cb, REQ_CONFIG_CHANGED, &n, static_cast<int>(sizeof n));
}

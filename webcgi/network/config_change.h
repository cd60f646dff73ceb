#pragma once
// The settings-changed notice of the administration pages: request 1702, never waited for,
// carrying the name of the settings group that changed.

#include "common/record.h"
#include "webcgi/frontend/ipc.h"

struct config_change_notice {
    char name[32];
};
QV_RECORD(config_change_notice, 32);

// The groups the core service knows.
inline constexpr const char kConfigMore[] = "more";
inline constexpr const char kConfigPppoe[] = "pppoe";
inline constexpr const char kConfigDdns[] = "ddns";
inline constexpr const char kConfigMail[] = "mail";
inline constexpr const char kConfigNetwork[] = "network";
inline constexpr const char kConfigSnmp[] = "snmp";
inline constexpr const char kConfigHostname[] = "hostname";

// Sends the notice for group (cleared, the name copied in) without waiting.
void cgi_core_notify_config_change(ipc_callback cb, const char *group);

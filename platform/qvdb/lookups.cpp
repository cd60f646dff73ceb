// Static name lookups of the database library.

#include <cstdio>

#include "platform/qvdb/qvdb_lookup.h"

namespace {

// Analytics kind k's tables are "smart_event<k>_" and the suffix of the action.
int vca_table_name(const char *sched, const char *rows, int which, int kind, char *out, int size)
{
    if (!out || size <= 0)
        return -1;
    out[0] = '\0';
    // The range 0 to 8 matches the "smart_event%d" entries of kTables; widening one without the
    // other gives names the whitelist refuses.
    if ((which != 0 && which != 1) || kind < 0 || kind > 8)
        return -1;
    // With which 0 the schedule suffix is used, with 1 the parameter rows: which 0 and kind 3
    // through get_vca_white_table_name give "smart_event3_whiteled_esche".
    int n = std::snprintf(out, static_cast<size_t>(size), "smart_event%d_%s", kind,
                          which == 0 ? sched : rows);
    // A name that does not fit is cleared, not left cut.
    if (n < 0 || n >= size) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

} // namespace

int get_vca_white_table_name(int which, int kind, char *out, int size)
{
    return vca_table_name("whiteled_esche", "white_led_params", which, kind, out, size);
}

int get_vca_warning_light_table_name(int which, int kind, char *out, int size)
{
    return vca_table_name("warning_light_esche", "warning_light_params", which, kind, out, size);
}

int get_vca_http_table_name(int which, int kind, char *out, int size)
{
    return vca_table_name("http_notification_sche", "http_notification_params", which, kind, out,
                          size);
}

int converse_chn_alarmid_to_event_in(int alarm_index)
{
    // Indexes 0 to 3 map to 27 to 30 in order.
    return alarm_index >= 0 && alarm_index <= 3 ? 27 + alarm_index : -1;
}

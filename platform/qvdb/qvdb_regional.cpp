// Readers and writers of the regional people-counting actions.

#include "platform/qvdb/qvdb_regional.h"

#include <cstdio>

#include "platform/qvdb/qvdb.h"

namespace {

// Builds the table name of a region's action schedule and forwards event rows and week schedules
// to the shared database calls. The kind number picks the name's suffix and the region number its
// prefix. Each schedule read, write or copy first builds that name in a local buffer and stops
// with -1 when it cannot. Event rows need no table name and are keyed by channel and region.
const char *schedule_suffix(int kind)
{
    switch (kind) {
    case REGIONAL_PCNT_AUDIBLE: return "audible";
    case REGIONAL_PCNT_EMAIL: return "email";
    case REGIONAL_PCNT_PTZ: return "ptz";
    case REGIONAL_PCNT_WHITE_LED: return "whiteled";
    case REGIONAL_PCNT_HTTP: return "http_notification";
    case REGIONAL_PCNT_WARNING_LIGHT: return "warning_light";
    default: return nullptr;
    }
}

bool region_ok(int region) { return region >= 0 && region < QVDB_REGIONAL_PCNT_REGIONS; }

} // namespace

int regional_pcnt_schedule_table(int kind, int region, char (&out)[64])
{
    // Cleared first so that a rejected kind or region leaves an empty string, not stale text.
    out[0] = '\0';
    const char *suffix = schedule_suffix(kind);
    if (!suffix || !region_ok(region))
        return -1;
    // The email kind gives regional_pcnt_email_sche for region 0 and regional_pcnt2_email_sche for
    // region 2. Only the second pattern holds a %d, so only that call passes region.
    if (region == 0)
        std::snprintf(out, sizeof out, QVDB_REGIONAL_PCNT_PREFIX0 "_%s_sche", suffix);
    else
        std::snprintf(out, sizeof out, QVDB_REGIONAL_PCNT_PREFIX "_%s_sche", region, suffix);
    return 0;
}

int read_regional_pcnt_event(const char *db, event_action_info *row, int chn, int region)
{
    return qvdb_read(db, QVDB_KIND_REGIONAL_PCNT, row, sizeof *row, chn, region);
}

int write_regional_pcnt_event(const char *db, const event_action_info *row, int region)
{
    // The channel key comes from the row itself, the region key from the argument.
    return qvdb_write_key(db, QVDB_KIND_REGIONAL_PCNT, row, sizeof *row, row->chnid, region);
}

int copy_regional_pcnt_event(const char *db, const event_action_info *row, int region, uint64_t mask)
{
    return qvdb_copy(db, QVDB_KIND_REGIONAL_PCNT, row, sizeof *row, mask, region);
}

int read_regional_pcnt_schedule(const char *db, int kind, week_schedule *s, int chn, int region)
{
    char table[64];
    return regional_pcnt_schedule_table(kind, region, table) == 0 ? read_event_table_schedule(db, s, table, chn)
                                                                   : -1;
}

int write_regional_pcnt_schedule(const char *db, int kind, const week_schedule *s, int chn, int region)
{
    char table[64];
    return regional_pcnt_schedule_table(kind, region, table) == 0 ? write_event_table_schedule(db, s, table, chn)
                                                                   : -1;
}

int copy_regional_pcnt_schedule(const char *db, int kind, const week_schedule *s, uint64_t mask, int region)
{
    char table[64];
    return regional_pcnt_schedule_table(kind, region, table) == 0 ? copy_event_table_schedules(db, s, table, mask)
                                                                   : -1;
}

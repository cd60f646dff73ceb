// Typed readers and writers of the configuration database's rows.

#include "platform/qvdb/qvdb_rows.h"

int read_alarm_audio_file(const char *db, audio_file_item rows[QVDB_AUDIO_FILES])
{
    return qvdb_read_many(db, "alarm_audio_file", rows, sizeof rows[0], QVDB_AUDIO_FILES,
                          nullptr, 0);
}

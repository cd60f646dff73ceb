/*
 * Reads and writes the P2P row and the two certificate rows, turning a null row into -1 before the
 * database is reached.
 */
#include "platform/qvdb/qvdb_status.h"

#include "platform/qvdb/qvdb.h"

int read_p2p_info(const char *db, p2p_info *row)
{
    return row ? qvdb_read(db, "p2p_info", row, sizeof *row, 0, 0) : -1;
}

int write_p2p_info(const char *db, const p2p_info *row)
{
    return row ? qvdb_write(db, "p2p_info", row, sizeof *row) : -1;
}

int read_ssl_params(const char *db, ssl_params *row, ssl_row type)
{
    return row ? qvdb_read(db, "ssl_params", row, sizeof *row, static_cast<int32_t>(type), 0) : -1;
}

int write_ssl_params(const char *db, const ssl_params *row)
{
    if (!row)
        return -1;
    // InstallType 1 is stored under key 2, not 1, so the key is passed explicitly.
    ssl_row key = row->InstallType == 0 ? ssl_row::certificate : ssl_row::request;
    return qvdb_write_key(db, "ssl_params", row, sizeof *row, static_cast<int32_t>(key), 0);
}

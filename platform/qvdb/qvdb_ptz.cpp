// Readers and writers of the PTZ rows.

#include "platform/qvdb/qvdb_ptz.h"

#include <cstring>

#include "platform/qvdb/qvdb.h"

// Keeps three kinds of PTZ rows per channel: tours, serial port and speeds. Whole-row calls check
// their arguments and pass the struct to the qvdb functions. A channel's eight tours share one
// row, so changing a single tour goes through a transaction that reads the row, edits the tour in
// memory and writes the row back. Merging points and clearing presets use the same callback, told
// apart by whether a points pointer is given.
#define QVDB_KIND_PTZ_TOUR "ptz_tour"
#define QVDB_KIND_PTZ_PORT "ptz_port"
#define QVDB_KIND_PTZ_SPEED "ptz_speed"

namespace {

bool valid_channel(int chn) { return chn >= 0 && chn < 64; }

bool valid_tour(int t) { return t >= 0 && t < PTZ_TOUR_COUNT; }

// A change of one tour: read the channel's tours, apply, write them back.
struct tour_change {
    const char *db;
    int chn;
    int tour;
    const ptz_tour_point *points; // null: clear the presets
    // Number of points to replace; not used when points is null.
    int n;
};

int change_tour_txn(void *ctx)
{
    const auto *c = static_cast<const tour_change *>(ctx);
    ptz_tour_info info;
    std::memset(&info, 0, sizeof info);
    // The other seven tours come from this read, so a failure ends the change before the write.
    if (read_ptz_tour(c->db, &info, c->chn) != 0)
        return -1;
    ptz_tour_point *tour = info.tour[c->tour];
    if (c->points) {
        // Overwrites the first n points in place. For tour index 2 and n = 3 that is bytes 1152 to
        // 1187 of the row; the rest of the tour stays.
        std::memcpy(tour, c->points, sizeof *tour * static_cast<size_t>(c->n));
    } else {
        for (int i = 0; i < PTZ_TOUR_POINTS; i++)
            tour[i].preset = 0;
    }
    return write_ptz_tour(c->db, &info, c->chn);
}

} // namespace

int read_ptz_tour(const char *db, ptz_tour_info *out, int chn)
{
    if (!out || !valid_channel(chn))
        return -1;
    return qvdb_read(db, QVDB_KIND_PTZ_TOUR, out, sizeof *out, chn, 0);
}

int write_ptz_tour(const char *db, const ptz_tour_info *in, int chn)
{
    if (!in || !valid_channel(chn))
        return -1;
    // The tour row has no channel field, so the key is passed separately, unlike the port and
    // speed rows.
    return qvdb_write_key(db, QVDB_KIND_PTZ_TOUR, in, sizeof *in, chn, 0);
}

int merge_ptz_tour_points(const char *db, int chn, int t, const ptz_tour_point *points, int n)
{
    if (!valid_channel(chn) || !valid_tour(t) || n < 0 || n > PTZ_TOUR_POINTS || (n > 0 && !points))
        return -1;
    // A null points pointer means clear in change_tour_txn, so a merge of zero points must pass
    // something else. This placeholder selects the copy branch, which then copies 0 bytes and
    // leaves the presets alone.
    static const ptz_tour_point kNone = {0, 0, 0};
    tour_change c = {db, chn, t, n > 0 ? points : &kNone, n};
    return qvdb_transaction(db, change_tour_txn, &c);
}

int clear_ptz_tour_presets(const char *db, int chn, int t)
{
    if (!valid_channel(chn) || !valid_tour(t))
        return -1;
    tour_change c = {db, chn, t, nullptr, 0};
    return qvdb_transaction(db, change_tour_txn, &c);
}

int read_ptz_port(const char *db, ptz_port_info *row, int chn)
{
    if (!row || !valid_channel(chn))
        return -1;
    return qvdb_read(db, QVDB_KIND_PTZ_PORT, row, sizeof *row, chn, 0);
}

int write_ptz_port(const char *db, const ptz_port_info *row)
{
    // The row's own channel is its key, so it is checked here in place of an argument.
    if (!row || !valid_channel(row->channel))
        return -1;
    return qvdb_write(db, QVDB_KIND_PTZ_PORT, row, sizeof *row);
}

int copy_ptz_port(const char *db, const ptz_port_info *row, uint64_t mask)
{
    if (!row)
        return -1;
    // The target channels come from the 64 bits of mask, which cannot name one outside 0..63, so
    // row->channel is not checked.
    return qvdb_copy(db, QVDB_KIND_PTZ_PORT, row, sizeof *row, mask, 0);
}

int read_ptz_speed(const char *db, ptz_speed_info *row, int chn)
{
    if (!row || !valid_channel(chn))
        return -1;
    return qvdb_read(db, QVDB_KIND_PTZ_SPEED, row, sizeof *row, chn, 0);
}

int write_ptz_speed(const char *db, const ptz_speed_info *row)
{
    if (!row || !valid_channel(row->channel))
        return -1;
    return qvdb_write(db, QVDB_KIND_PTZ_SPEED, row, sizeof *row);
}

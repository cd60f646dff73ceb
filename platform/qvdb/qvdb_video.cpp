// Readers and writers of the video settings rows.

#include "platform/qvdb/qvdb_video.h"

#include <cstring>

#include "common/text.h"
#include "platform/qvdb/qvdb.h"

// Moves typed settings rows to and from the generic row store as raw bytes, with the struct's size
// and a kind string that tells the settings apart. Most functions only forward. The name reader
// loads a whole OSD row to extract one text, and clearing privacy areas reads, edits and rewrites
// a row inside one transaction.
#define QVDB_KIND_OSD "osd"
#define QVDB_KIND_PRIVACY_MASK "privacy_mask"
#define QVDB_KIND_CAMERAIO "cameraio"
#define QVDB_KIND_VOLUMEDETECT "volumedetect"

int read_osd(const char *db, osd_info *row, int chn)
{
    return qvdb_read(db, QVDB_KIND_OSD, row, sizeof *row, chn, 0);
}

int write_osd(const char *db, const osd_info *row)
{
    return qvdb_write(db, QVDB_KIND_OSD, row, sizeof *row);
}

int read_osd_name(const char *db, char *buf, int size, int chn)
{
    if (!buf || size <= 0)
        return -1;
    osd_info row;
    std::memset(&row, 0, sizeof row);
    if (read_osd(db, &row, chn) != 0)
        return -1;
    size_t len = qv_field_len(row.name, sizeof row.name);
    // Leaves room for the NUL: a 20-byte name with size 16 is cut to 15 bytes, and the NUL lands
    // in buf[15].
    if (len >= static_cast<size_t>(size))
        len = static_cast<size_t>(size) - 1;
    std::memcpy(buf, row.name, len);
    buf[len] = '\0';
    return 0;
}

int read_privacy_mask(const char *db, privacy_mask *row, int chn)
{
    return qvdb_read(db, QVDB_KIND_PRIVACY_MASK, row, sizeof *row, chn, 0);
}

int read_privacy_masks(const char *db, privacy_mask *rows, int *count, int max)
{
    return qvdb_read_many(db, QVDB_KIND_PRIVACY_MASK, rows, sizeof *rows, max, count, 0);
}

int write_privacy_mask(const char *db, const privacy_mask *row)
{
    return qvdb_write(db, QVDB_KIND_PRIVACY_MASK, row, sizeof *row);
}

namespace {

struct privacy_clear {
    const char *db;
    int chn;
};

int clear_privacy_areas_txn(void *ctx)
{
    const auto *c = static_cast<const privacy_clear *>(ctx);
    privacy_mask row;
    std::memset(&row, 0, sizeof row);
    // A channel that never had privacy areas has nothing to clear.
    if (read_privacy_mask(c->db, &row, c->chn) != 0 || row.id != c->chn)
        return 0;
    // The write below replaces the whole row, so the fields not reset here must come from the read
    // above.
    for (privacy_area &a : row.area) {
        a.enable = 0;
        a.start_x = 0;
        a.start_y = 0;
        a.area_width = 0;
        a.area_height = 0;
    }
    return write_privacy_mask(c->db, &row);
}

} // namespace

int clear_privacy_mask_areas(const char *db, int chn)
{
    if (chn < 0 || chn >= QV_MAX_CHANNELS)
        return -1;
    // Lives on this stack frame and borrows db; the transaction callback receives it as its void
    // pointer.
    privacy_clear ctx = {db, chn};
    return qvdb_transaction(db, clear_privacy_areas_txn, &ctx);
}

int write_cameraio(const char *db, const cameraio_info *row)
{
    return qvdb_write(db, QVDB_KIND_CAMERAIO, row, sizeof *row);
}

// volumedetect_info is a typedef of cameraio_info, so the compiler accepts either row here; only
// the kind string keeps the two settings apart.
int write_volumedetect(const char *db, const volumedetect_info *row)
{
    return qvdb_write(db, QVDB_KIND_VOLUMEDETECT, row, sizeof *row);
}

int read_cameraio(const char *db, cameraio_info *row, int chn)
{
    return qvdb_read(db, QVDB_KIND_CAMERAIO, row, sizeof *row, chn, 0);
}

int read_volumedetect(const char *db, volumedetect_info *row, int chn)
{
    return qvdb_read(db, QVDB_KIND_VOLUMEDETECT, row, sizeof *row, chn, 0);
}

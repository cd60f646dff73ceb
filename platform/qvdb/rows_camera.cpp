// Typed readers and writers of the camera rows.

#include <cstdlib>
#include <cstring>

#include "common/text.h"
#include "platform/qvdb/qvdb_camera.h"

namespace {

// Upper bounds of the lists the pages read at once.
constexpr int kMaxProtocols = 64;
// Caps models of all protocols together, because the protocol filter runs only after the list has
// been read.
constexpr int kMaxModels = 64;

// The stored rows of a kind keyed by id, in a list of max rows the caller frees; null on
// failure.
void *read_list(const char *db, const char *kind, size_t size, int max, int *n)
{
    // Sized for max rows whatever the number stored, so an empty result is still a non-null list
    // and null can only mean failure.
    void *all = std::calloc(static_cast<size_t>(max), size);
    if (all && qvdb_read_many(db, kind, all, size, max, n, 0) != 0) {
        std::free(all);
        all = nullptr;
    }
    return all;
}

} // namespace

int read_camera(const char *db, camera_param *row, int chn)
{
    return qvdb_read(db, "camera", row, sizeof *row, chn, 0);
}

int write_camera(const char *db, const camera_param *row)
{
    return qvdb_write(db, "camera", row, sizeof *row);
}

int read_cameras(const char *db, camera_param *rows, int *count)
{
    return qvdb_read_many(db, "camera", rows, sizeof rows[0], QV_CAMERA_CHANNELS, count, 0);
}

int write_camera_ip(const char *db, int chn, const char *ip)
{
    // Carries the arguments through the transaction's void pointer, since the callback lambda
    // captures nothing.
    struct ctx_t {
        const char *db;
        int chn;
        const char *ip;
    } ctx{db, chn, ip};
    if (!ip)
        return -1;
    return qvdb_transaction(
        db,
        [](void *p) {
            ctx_t *c = static_cast<ctx_t *>(p);
            camera_param row;
            // The full row is loaded first because the write stores all of it; reading and writing
            // in one transaction keeps the other camera fields consistent. A failed read returns
            // before anything is written.
            if (qvdb_read(c->db, "camera", &row, sizeof row, c->chn, 0) != 0)
                return -1;
            qv_copy_text(row.ipAddr, c->ip);
            return qvdb_write(c->db, "camera", &row, sizeof row);
        },
        &ctx);
}

int read_ipc_model(const char *db, ipc_model_info *row, int id)
{
    return qvdb_read(db, "ipc_model", row, sizeof *row, id, 0);
}

int write_ipc_model(const char *db, const ipc_model_info *row)
{
    return qvdb_write(db, "ipc_model", row, sizeof *row);
}

int read_ipc_models_by_protocol(const char *db, ipc_model_info **rows, int protocol, int *count)
{
    if (!rows || !count)
        return -1;
    *rows = nullptr;
    *count = 0;
    int n = 0;
    // sizeof **rows is not evaluated, so it is fine that *rows was just set to null.
    auto *all =
        static_cast<ipc_model_info *>(read_list(db, "ipc_model", sizeof **rows, kMaxModels, &n));
    if (!all)
        return -1;
    int kept = 0;
    // Compacts matches to the front in place; kept never exceeds i, so no unread row is
    // overwritten. For protocols 2, 5, 2 and a wanted 2, rows 0 and 2 end up at 0 and 1. Entries
    // past kept are leftovers.
    for (int i = 0; i < n; i++)
        if (all[i].protocol == protocol)
            all[kept++] = all[i];
    // No match is a success with a null list and a count of 0, so the buffer must be freed here.
    if (kept == 0) {
        std::free(all);
        return 0;
    }
    *rows = all;
    *count = kept;
    return 0;
}

void ipc_destroy(ipc_model_info *rows) { std::free(rows); }

// Unlike the model reader, an empty result still hands out an allocated list, so the caller has to
// release it even when the count is 0.
int read_ipc_protocols(const char *db, ipc_protocol_info **rows, int *count)
{
    if (!rows || !count)
        return -1;
    *rows = nullptr;
    *count = 0;
    int n = 0;
    auto *all = static_cast<ipc_protocol_info *>(
        read_list(db, "ipc_protocol", sizeof **rows, kMaxProtocols, &n));
    if (!all)
        return -1;
    *rows = all;
    *count = n;
    return 0;
}

// Nulls the caller's pointer after freeing, which makes a repeated call harmless.
void release_ipc_protocol(ipc_protocol_info **rows)
{
    if (rows) {
        std::free(*rows);
        *rows = nullptr;
    }
}

int write_ipc_protocol(const char *db, const ipc_protocol_info *row)
{
    return qvdb_write(db, "ipc_protocol", row, sizeof *row);
}

int qvdb_camera_defaults(const char *db)
{
    // The shipped default PoE camera password, kept as a setting rather than in code.
    char buf[64];
    // buf is inspected only after a successful read, as it is uninitialised before that. A
    // non-empty setting is kept, so running this again does not overwrite it.
    if (get_param_value(db, QV_PARAM_POE_PASSWORD_DEFAULT, buf, sizeof buf, nullptr) == 0 &&
        buf[0] != '\0')
        return 0;
    return set_param_value(db, QV_PARAM_POE_PASSWORD_DEFAULT, "kt5870");
}

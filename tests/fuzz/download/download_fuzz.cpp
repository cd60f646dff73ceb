// The download path fed with anything: chunk answers of any length and content through the
// playback module's dispatcher into the writer and its queue (first byte even), or frame
// headers and data straight into the AVI writer (first byte odd).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/avifile/avifile.h"
#include "tests/support/fuzz_root.h"
#include "webcgi/frontend/cgi_env.h"
#include "webcgi/frontend/ipc.h"
#include "webcgi/playback/playback.h"
#include "webcgi/playback/playback_live.h"
#include "webcgi/playback/remote_backup.h"

extern std::atomic<qv_avi *> g_download_avi;

namespace {

int discard(qv_avi *, const void *, int)
{
    return 0;
}

// Chunks: each a 96-byte head (piece index and length taken from the input, the data size
// at byte 40 too) and up to 255 piece bytes, in a record of the full size.
void feed_chunks(const uint8_t *data, size_t size)
{
    remote_backup_set_avi_write(discard);
    qv_avi *avi = nullptr;
    if (remote_backup_qvfs_open(fuzz_null_out(), &avi) != 0)
        return;
    g_download_avi.store(avi);
    static std::vector<uint8_t> rec(DOWNLOAD_CHUNK_SIZE);
    while (size >= 13) {
        std::memset(rec.data(), 0, 96);
        int32_t data_size, index, len;
        std::memcpy(&data_size, data, 4);
        std::memcpy(&index, data + 4, 4);
        std::memcpy(&len, data + 8, 4);
        // Sizes folded into a range that completes frames now and then.
        data_size %= 4096;
        size_t piece = data[12];
        data += 13;
        size -= 13;
        if (piece > size)
            piece = size;
        std::memcpy(rec.data() + 40, &data_size, 4);
        std::memcpy(rec.data() + 88, &index, 4);
        std::memcpy(rec.data() + 92, &len, 4);
        std::memcpy(rec.data() + 96, data, piece);
        data += piece;
        size -= piece;
        sock_msg_head head;
        std::memset(&head, 0, sizeof head);
        head.code = ANS_RECORD_DOWNLOAD;
        // Now and then an answer shorter than one record.
        head.len = (index & 0x100) ? 95 : DOWNLOAD_CHUNK_SIZE;
        on_stream_callback(0, &head, rec.data());
    }
    g_download_avi.store(nullptr);
    remote_backup_qvfs_close(avi);
    remote_backup_set_avi_write(nullptr);
}

void feed_avi(const uint8_t *data, size_t size)
{
    qv_avi *avi = qv_avi_open_fp(fuzz_null_out());
    while (size > 0) {
        size_t n = size >= QV_AVI_FRAME_HEADER ? QV_AVI_FRAME_HEADER : size;
        // A buffer of exactly the length passed, so that a sanitizer sees any over-read.
        std::vector<uint8_t> buf(data, data + n);
        qv_avi_write_fp_ex(avi, buf.data(), static_cast<int>(n));
        data += n;
        size -= n;
        if (n == QV_AVI_FRAME_HEADER && size > 0) {
            size_t d = data[0];
            data++;
            size--;
            if (d > size)
                d = size;
            std::vector<uint8_t> body(data, data + d);
            qv_avi_write_fp_ex(avi, body.data(), static_cast<int>(d));
            data += d;
            size -= d;
        }
    }
    qv_avi_close_fp(avi);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Waits of a full queue pass quickly.
    static const int divisor = setenv("QV_SIM_TIME_DIVISOR", "10000", 1);
    (void)divisor;
    cgiOut = fuzz_null_out();
    if (size < 1)
        return 0;
    if (data[0] & 1)
        feed_avi(data + 1, size - 1);
    else
        feed_chunks(data + 1, size - 1);
    return 0;
}

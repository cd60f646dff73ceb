// Streamed AVI: RIFF('AVI ' LIST('hdrl' avih LIST('strl' strh strf) LIST('strl' strh strf))
// LIST('movi' 00dc|01wb ...)). The RIFF and movi sizes are 0, the "unknown" a pipe forces.

#include "platform/avifile/avifile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

enum class expect { header, data };

void put32(std::string &s, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void put16(std::string &s, uint16_t v)
{
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

void put_tag(std::string &s, const char tag[5])
{
    s.append(tag, 4);
}

// A chunk: tag, size, body, pad byte to an even size.
void put_chunk(std::string &s, const char tag[5], const std::string &body)
{
    put_tag(s, tag);
    put32(s, static_cast<uint32_t>(body.size()));
    s += body;
    if (body.size() & 1)
        s.push_back('\0');
}

void put_list(std::string &s, const char type[5], const std::string &body)
{
    put_tag(s, "LIST");
    put32(s, static_cast<uint32_t>(body.size() + 4));
    put_tag(s, type);
    s += body;
}

const char *video_fourcc(int32_t codec)
{
    switch (codec) {
    case QV_AVI_H265:
        return "HEVC";
    case QV_AVI_MJPEG:
        return "MJPG";
    default:
        return "H264";
    }
}

// A stream header: type, handler, time base (scale / rate), sample size (0: one frame per
// chunk), picture size; start, length and buffer size unknown (0).
std::string stream_header(const char type[5], const char handler[5], uint32_t rate, uint32_t sample_size,
                          uint16_t width, uint16_t height)
{
    std::string strh;
    put_tag(strh, type);
    put_tag(strh, handler);
    for (int i = 0; i < 3; i++)
        put32(strh, 0);   // flags, priority and language, initial frames
    put32(strh, 1);       // scale
    put32(strh, rate);
    for (int i = 0; i < 3; i++)
        put32(strh, 0);   // start, length, suggested buffer size
    put32(strh, 0xffffffffu); // quality
    put32(strh, sample_size);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, width);
    put16(strh, height);
    return strh;
}

std::string stream_list(const std::string &strh, const std::string &strf)
{
    std::string body;
    put_chunk(body, "strh", strh);
    put_chunk(body, "strf", strf);
    std::string out;
    put_list(out, "strl", body);
    return out;
}

std::string stream_list_video(const qv_avi_frame &f, uint32_t rate)
{
    uint16_t w = static_cast<uint16_t>(f.width), h = static_cast<uint16_t>(f.height);
    std::string strf;     // BITMAPINFOHEADER
    put32(strf, 40);
    put32(strf, w);
    put32(strf, h);
    put16(strf, 1);
    put16(strf, 24);
    put_tag(strf, video_fourcc(f.codec));
    put32(strf, static_cast<uint32_t>(w) * h * 3);
    for (int i = 0; i < 4; i++)
        put32(strf, 0);
    return stream_list(stream_header("vids", video_fourcc(f.codec), rate, 0, w, h), strf);
}

// G.711 A-law, 8 kHz mono, one byte per sample.
std::string stream_list_audio(void)
{
    std::string strf;     // WAVEFORMATEX
    put16(strf, 6);       // A-law
    put16(strf, 1);
    put32(strf, 8000);
    put32(strf, 8000);
    put16(strf, 1);
    put16(strf, 8);
    put16(strf, 0);
    std::string none(4, '\0');
    return stream_list(stream_header("auds", none.c_str(), 8000, 1, 0, 0), strf);
}

} // namespace

struct qv_avi {
    FILE *fp;
    bool started;
    expect next;
    qv_avi_frame frame;
};

namespace {

int write_all(qv_avi *avi, const void *p, size_t n)
{
    return n == 0 || std::fwrite(p, 1, n, avi->fp) == n ? 0 : -1;
}

// The file's headers, from the first frame: its size and rate when it is video, else a
// video stream of unknown size at 25 frames per second.
int write_headers(qv_avi *avi, const qv_avi_frame *first)
{
    qv_avi_frame v;
    std::memset(&v, 0, sizeof v);
    v.codec = QV_AVI_H264;
    if (first && first->kind != QV_AVI_AUDIO)
        v = *first;
    if (v.width < 0 || v.width > 65535)
        v.width = 0;
    if (v.height < 0 || v.height > 65535)
        v.height = 0;
    uint32_t rate = v.frame_rate > 0 && v.frame_rate <= 1000 ? static_cast<uint32_t>(v.frame_rate) : 25;
    std::string avih;
    put32(avih, 1000000 / rate); // microseconds per frame
    put32(avih, 0);
    put32(avih, 0);
    put32(avih, 0x100);          // interleaved
    put32(avih, 0);              // total frames: unknown
    put32(avih, 0);
    put32(avih, 2);              // streams
    put32(avih, 0);
    put32(avih, static_cast<uint32_t>(v.width));
    put32(avih, static_cast<uint32_t>(v.height));
    for (int i = 0; i < 4; i++)
        put32(avih, 0);
    std::string hdrl;
    put_chunk(hdrl, "avih", avih);
    hdrl += stream_list_video(v, rate);
    hdrl += stream_list_audio();
    std::string out;
    put_tag(out, "RIFF");
    put32(out, 0);
    put_tag(out, "AVI ");
    put_list(out, "hdrl", hdrl);
    put_tag(out, "LIST");
    put32(out, 0);
    put_tag(out, "movi");
    avi->started = true;
    return write_all(avi, out.data(), out.size());
}

} // namespace

qv_avi *qv_avi_open_fp(FILE *fp)
{
    if (!fp)
        return nullptr;
    qv_avi *avi = new (std::nothrow) qv_avi;
    if (!avi)
        return nullptr;
    avi->fp = fp;
    avi->started = false;
    avi->next = expect::header;
    std::memset(&avi->frame, 0, sizeof avi->frame);
    return avi;
}

int qv_avi_write_fp_ex(qv_avi *avi, const void *buf, int len)
{
    if (!avi || !buf || len < 0)
        return -1;
    if (avi->next == expect::header) {
        if (len != QV_AVI_FRAME_HEADER)
            return -1;
        std::memcpy(&avi->frame, buf, sizeof avi->frame);
        if (avi->frame.data_size < 0)
            return -1;
        avi->next = expect::data;
        if (!avi->started && write_headers(avi, &avi->frame) != 0)
            return -1;
        return 0;
    }
    avi->next = expect::header;
    if (len != avi->frame.data_size)
        return -1;
    char chunk[8];
    std::memcpy(chunk, avi->frame.kind == QV_AVI_AUDIO ? "01wb" : "00dc", 4);
    uint32_t n = static_cast<uint32_t>(len);
    for (int i = 0; i < 4; i++)
        chunk[4 + i] = static_cast<char>((n >> (8 * i)) & 0xff);
    static const char pad = 0;
    if (write_all(avi, chunk, sizeof chunk) != 0 || write_all(avi, buf, n) != 0 ||
        ((n & 1) && write_all(avi, &pad, 1) != 0))
        return -1;
    return 0;
}

int qv_avi_close_fp(qv_avi *avi)
{
    if (!avi)
        return -1;
    int rc = 0;
    if (!avi->started)
        rc = write_headers(avi, nullptr);
    if (std::fflush(avi->fp) != 0)
        rc = -1;
    delete avi;
    return rc;
}

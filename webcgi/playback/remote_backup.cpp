// The remote-backup frame queue and its writer thread. One lock guards the list, the queued
// count and bytes; it is never held across a write or a wait. The flags shared between the
// socket thread, the writer thread and the handler are atomics.

#include "webcgi/playback/remote_backup.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/alloc.h"
#include "common/clock.h"

namespace {

// A frame: its header (data pointer bytes zeroed; a 64-bit pointer does not fit them) and
// its own copy of the data. It is put together from its pieces and then queued as it stands.
struct backup_frame {
    unsigned char header[REMOTE_BACKUP_HEADER];
    unsigned char *data;
    int32_t size;
    backup_frame *next;
};

constexpr int kPollMs = 40;
constexpr int kFullWaits = 25;
constexpr int kIdlePolls = 1500;
constexpr int kDataSizeAt = 40;
constexpr int kDataPtrAt = 72;

struct remote_backup_state {
    qv_avi *avi = nullptr;
    std::atomic<int> running{0};
    std::atomic<int> stop{0};
    std::thread task;
    std::mutex lock;
    backup_frame *head = nullptr;
    backup_frame *tail = nullptr;
    int count = 0;
    int64_t bytes = 0;
    // Touched by the producer only, and by stop once the producer has been stopped.
    backup_frame *assembling = nullptr;
    int32_t filled = 0;
};

remote_backup_state g_rb;
std::atomic<remote_backup_write_fn> g_avi_write{nullptr};

int avi_write(qv_avi *avi, const void *buf, int len)
{
    remote_backup_write_fn fn = g_avi_write.load();
    return fn ? fn(avi, buf, len) : qv_avi_write_fp_ex(avi, buf, len);
}

int32_t header_size(const void *header)
{
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char *>(header) + kDataSizeAt, sizeof v);
    return v;
}

void frame_free(backup_frame *f)
{
    if (!f)
        return;
    __qv_free(f->data, "remote_backup", __LINE__);
    __qv_free(f, "remote_backup", __LINE__);
}

backup_frame *frame_alloc(const void *header)
{
    int32_t size = header_size(header);
    if (size <= 0 || size > REMOTE_BACKUP_FRAME_MAX)
        return nullptr;
    auto *f = static_cast<backup_frame *>(__qv_malloc(sizeof(backup_frame), "remote_backup", __LINE__));
    if (!f)
        return nullptr;
    std::memcpy(f->header, header, REMOTE_BACKUP_HEADER);
    std::memset(f->header + kDataPtrAt, 0, 4);
    f->size = size;
    f->next = nullptr;
    f->data = static_cast<unsigned char *>(__qv_malloc(static_cast<size_t>(size), "remote_backup", __LINE__));
    if (!f->data) {
        __qv_free(f, "remote_backup", __LINE__);
        return nullptr;
    }
    return f;
}

int64_t queued_bytes(void)
{
    std::lock_guard<std::mutex> hold(g_rb.lock);
    return g_rb.bytes;
}

// Hands frame n to the queue; -1 when it is dropped, and then the caller still owns it.
int frame_enqueue(backup_frame *n)
{
    // While the queue is full the socket thread waits here; after the 25th wait the frame is
    // dropped and the download goes on with the next one.
    int waits = 0;
    while (queued_bytes() >= REMOTE_BACKUP_QUEUE_BYTES) {
        qv_sleep_ms(kPollMs);
        if (++waits >= kFullWaits)
            return -1;
    }
    std::lock_guard<std::mutex> hold(g_rb.lock);
    if (g_rb.tail)
        g_rb.tail->next = n;
    else
        g_rb.head = n;
    g_rb.tail = n;
    g_rb.count++;
    g_rb.bytes += n->size;
    return 0;
}

backup_frame *frame_dequeue(void)
{
    std::lock_guard<std::mutex> hold(g_rb.lock);
    backup_frame *n = g_rb.head;
    if (!n)
        return nullptr;
    g_rb.head = n->next;
    if (!g_rb.head)
        g_rb.tail = nullptr;
    g_rb.count--;
    g_rb.bytes -= n->size;
    return n;
}

void frame_flush(void)
{
    backup_frame *n;
    while ((n = frame_dequeue()) != nullptr)
        frame_free(n);
    g_rb.running.store(0);
}

void remote_backup_task(void)
{
    pthread_setname_np(pthread_self(), "remote_backup");
    int idle = 0;
    while (g_rb.running.load()) {
        backup_frame *n = frame_dequeue();
        if (n) {
            idle = 0;
            avi_write(g_rb.avi, n->header, REMOTE_BACKUP_HEADER);
            avi_write(g_rb.avi, n->data, n->size);
            frame_free(n);
            continue;
        }
        if (g_rb.stop.load() && remote_backup_frame_count() == 0)
            break;
        qv_sleep_ms(kPollMs);
        if (++idle > kIdlePolls)
            break;
    }
    frame_flush();
}

} // namespace

void remote_backup_set_avi_write(remote_backup_write_fn fn)
{
    g_avi_write.store(fn);
}

int remote_backup_frame_count(void)
{
    std::lock_guard<std::mutex> hold(g_rb.lock);
    return g_rb.count;
}

void remote_backup_task_start(qv_avi *avi)
{
    remote_backup_task_stop();
    g_rb.avi = avi;
    g_rb.stop.store(0);
    g_rb.running.store(1);
    g_rb.task = std::thread(remote_backup_task);
}

int remote_backup_qvfs_open(FILE *stream, qv_avi **handle)
{
    if (!stream || !handle)
        return -1;
    *handle = qv_avi_open_fp(stream);
    if (!*handle)
        return -1;
    remote_backup_task_start(*handle);
    return 0;
}

int remote_backup_qvfs_write(const void *header, const void *piece, int index, int len)
{
    if (!header)
        return -1;
    if (index == 0) {
        frame_free(g_rb.assembling);
        g_rb.assembling = nullptr;
        g_rb.filled = 0;
        int32_t size = header_size(header);
        // A frame of no data or beyond the limit is dropped with its pieces.
        if (size <= 0 || size > REMOTE_BACKUP_FRAME_MAX)
            return 0;
        g_rb.assembling = frame_alloc(header);
        if (!g_rb.assembling)
            return -1;
    }
    backup_frame *f = g_rb.assembling;
    if (!f || len < 0 || (len > 0 && !piece))
        return 0;
    int32_t room = f->size - g_rb.filled;
    if (len > room)
        len = room;
    std::memcpy(f->data + g_rb.filled, piece, static_cast<size_t>(len));
    g_rb.filled += len;
    if (g_rb.filled < f->size)
        return 0;
    // Once queued the frame belongs to the writer thread.
    g_rb.assembling = nullptr;
    int rc = frame_enqueue(f);
    if (rc != 0)
        frame_free(f);
    g_rb.filled = 0;
    return rc;
}

void remote_backup_qvfs_interrup(void)
{
    g_rb.running.store(0);
}

int remote_backup_task_run_status(void)
{
    return g_rb.running.load();
}

void remote_backup_task_stop(void)
{
    g_rb.stop.store(1);
    if (g_rb.task.joinable())
        g_rb.task.join();
    // The thread drops what it leaves; a queue never run (or a stopped writer) is emptied here.
    backup_frame *n;
    while ((n = frame_dequeue()) != nullptr)
        frame_free(n);
    frame_free(g_rb.assembling);
    g_rb.assembling = nullptr;
    g_rb.filled = 0;
}

void remote_backup_qvfs_close(qv_avi *avi)
{
    remote_backup_task_stop();
    qv_avi_close_fp(avi);
}

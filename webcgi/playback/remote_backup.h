#pragma once
// The recording download's writer: frames arrive in pieces on the socket library's thread,
// are put together, queued (at most about 10 MiB of data) and written by a thread of their
// own into the AVI writer, so the socket thread never writes the output.

#include <cstdint>
#include <cstdio>

#include "platform/avifile/avifile.h"

// Bytes of the frame header that travels with each frame and on to the AVI writer.
#define REMOTE_BACKUP_HEADER 88
// The queue takes a frame while fewer data bytes than this are queued.
#define REMOTE_BACKUP_QUEUE_BYTES 10485760
// A frame larger than this is dropped with its pieces.
#define REMOTE_BACKUP_FRAME_MAX 10485760

// Opens the AVI writer on stream and starts the writer thread. -1 when an argument is null
// or the writer cannot be opened.
int remote_backup_qvfs_open(FILE *stream, qv_avi **handle);
// Starts the writer thread on an open AVI writer (state cleared first).
void remote_backup_task_start(qv_avi *avi);
// One piece of a frame: header (88 bytes; its int at byte 40 is the whole frame's data
// size), the piece's bytes, the piece index (0 starts a frame) and its length. -1 for a
// null header, no memory, or a frame the queue refused; 0 otherwise (also for a piece that
// is ignored).
int remote_backup_qvfs_write(const void *header, const void *piece, int index, int len);
// Stops the thread at its next check; frames still queued are dropped.
void remote_backup_qvfs_interrup(void);
// 1 while the writer thread runs.
int remote_backup_task_run_status(void);
// Lets the thread write what is queued, joins it, then closes the AVI writer.
void remote_backup_qvfs_close(qv_avi *avi);
void remote_backup_task_stop(void);
int remote_backup_frame_count(void);

// Tests: a recorder in place of the AVI writer's write call (null restores it).
using remote_backup_write_fn = int (*)(qv_avi *, const void *, int);
void remote_backup_set_avi_write(remote_backup_write_fn fn);

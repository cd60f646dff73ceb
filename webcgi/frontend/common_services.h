#pragma once
// Small services that handlers of several modules share. Paths here are real paths
// (already mapped with qv_path).

// Runs a fixed shell command line and waits for it: 0 when it exited with status 0, -1
// when the shell could not run, it ended by a signal or exited non-zero. Only for command
// lines that carry no request or peer text; those go through qv_run (common/spawn.h),
// which takes an argument vector and no shell.
int web_system(const char *cmd);

// Opens path (created with mode 0600 when missing, never through a symbolic link) and
// takes an exclusive lock on the whole file, waiting while another process holds it.
// Returns the descriptor, or -1 when path is null or the file cannot be opened or locked.
int file_lock(const char *path);

// Releases the lock and closes fd; a negative fd is returned unchanged.
int file_unlock(int fd);

// MAC addresses of "eth0" and "eth1" as "%02X:..:%02X"; an interface whose address cannot
// be read gets the fixed text "02:5A:7E:41:D3:10" (eth0) or "02:5A:7E:41:D3:11" (eth1).
int get_mac_addr(char mac0[18], char mac1[18]);

// The 6-byte hardware address of an interface: 0, or -1.
int get_if_hwaddr(const char *ifname, unsigned char mac[6]);

// The whole file in a buffer of exactly its size (no NUL added) from __qv_malloc; the
// caller frees it with __qv_free. *len is the size. Null and *len 0 when path is null, the
// file cannot be opened, seeked or read whole, or memory is short.
char *qv_get_file_data(const char *path, int *len);

// Creates or truncates path and writes len bytes: 0, or -1 when it cannot be opened or
// not every byte was written.
int qv_wirte_file_data(const char *path, const void *data, int len);

// 1 for the licence-plate recognition camera model types (11 to 14), else 0.
int on_cgi_is_qv_lpr(int camera_type);
